-- The suite's tables that the re-post job reads and writes, for MariaDB: the same tables,
-- columns and indexes as the SQLite schema.
-- Types: codes, numbers, units, flags and dates are varchar(255), a width every key of three
-- columns can be indexed by whole in utf8mb4; quantities, prices, amounts, rates and costs double
-- precision; decimals and the monthly costing method integer. Every column of the ledger JSKKCA is
-- text: the ledger insert writes all 32 values as text literals, empty ones included, and '' is
-- no number.
-- Text is utf8mb4 (four-byte characters included) and compares byte by byte without padding
-- (utf8mb4_nopad_bin), as SQLite does: the server's usual collations ignore letter case, or
-- trailing blanks as char(n) does, and the job compares values exactly as stored.
-- Table names are upper case, as the job writes them: a server that keeps names as given
-- (lower_case_table_names = 0) finds them only so, one that folds them finds them anyway.
-- Read with the session's sql_mode ANSI_QUOTES, PIPES_AS_CONCAT and NO_BACKSLASH_ESCAPES.

-- loan-out movement ledger: one row per re-posted source line (per lot row for sales)
-- varnex_row: a row's address for repair, which SQLite (rowid) and PostgreSQL (ctid) have of
-- their own; invisible, so the suite's "select *" and column-less inserts never meet it.
create table if not exists JSKKCA (
  varnex_row bigint unsigned not null auto_increment invisible primary key,
  KCA001 varchar(255),
  KCA002 varchar(255),
  KCA003 varchar(255),
  KCA004 varchar(255),
  KCA005 varchar(255),
  KCA006 varchar(255),
  KCA007 varchar(255),
  KCA008 varchar(255),
  KCA009 varchar(255),
  KCA010 varchar(255),
  KCA011 varchar(255),
  KCA012 varchar(255),
  KCA013 varchar(255),
  KCA014 varchar(255),
  KCA015 varchar(255),
  KCA016 varchar(255),
  KCA017 varchar(255),
  KCA018 varchar(255),
  KCA019 varchar(255),
  KCA020 varchar(255),
  KCA021 varchar(255),
  KCA022 varchar(255),
  KCA023 varchar(255),
  KCA024 varchar(255),
  KCA025 varchar(255),
  KCA026 varchar(255),
  KCA027 varchar(255),
  KCA028 varchar(255),
  KCA029 varchar(255),
  KCA030 varchar(255),
  KCA901 varchar(255),
  KCA043 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- loan-out slip header
create table if not exists JSKKAA (
  KAA001 varchar(255),
  KAA002 varchar(255),
  KAA003 varchar(255),
  KAA004 varchar(255),
  KAA005 varchar(255),
  KAA006 varchar(255),
  KAA007 varchar(255),
  KAA008 varchar(255),
  KAA009 double precision,
  KAA010 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- loan-out slip line
create table if not exists JSKKAB (
  KAB001 varchar(255),
  KAB002 varchar(255),
  KAB003 varchar(255),
  KAB005 varchar(255),
  KAB006 varchar(255),
  KAB007 double precision,
  KAB008 double precision,
  KAB009 double precision,
  KAB010 double precision,
  KAB017 varchar(255),
  KAB018 varchar(255),
  KAB019 varchar(255),
  KAB023 varchar(255),
  KAB035 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- loan-out return slip header
create table if not exists JSKKBA (
  KBA001 varchar(255),
  KBA002 varchar(255),
  KBA003 varchar(255),
  KBA004 varchar(255),
  KBA005 varchar(255),
  KBA006 varchar(255),
  KBA007 varchar(255),
  KBA008 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- loan-out return slip line
create table if not exists JSKKBB (
  KBB001 varchar(255),
  KBB002 varchar(255),
  KBB003 varchar(255),
  KBB005 varchar(255),
  KBB006 varchar(255),
  KBB007 double precision,
  KBB008 varchar(255),
  KBB009 varchar(255),
  KBB010 varchar(255),
  KBB011 varchar(255),
  KBB023 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- sales slip header
create table if not exists JSKKEA (
  KEA001 varchar(255),
  KEA002 varchar(255),
  KEA003 varchar(255),
  KEA004 varchar(255),
  KEA005 varchar(255),
  KEA006 varchar(255),
  KEA007 varchar(255),
  KEA008 varchar(255),
  KEA009 double precision,
  KEA010 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- sales slip line
create table if not exists JSKKEB (
  KEB001 varchar(255),
  KEB002 varchar(255),
  KEB003 varchar(255),
  KEB005 varchar(255),
  KEB006 varchar(255),
  KEB007 double precision,
  KEB010 double precision,
  KEB011 double precision,
  KEB012 double precision,
  KEB015 varchar(255),
  KEB016 varchar(255),
  KEB017 varchar(255),
  KEB021 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- sales slip lot row
create table if not exists JSKKEC (
  KEC001 varchar(255),
  KEC002 varchar(255),
  KEC003 varchar(255),
  KEC004 double precision
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- warehouses
create table if not exists QZLDDA (
  DDA001 varchar(255),
  DDA002 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- items
create table if not exists QZLDEA (
  DEA001 varchar(255),
  DEA003 varchar(255),
  DEA022 double precision,
  DEA056 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- unit conversions of items
create table if not exists QZLDEC (
  DEC001 varchar(255),
  DEC002 varchar(255),
  DEC003 double precision,
  DEC004 double precision
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- company parameters, one row
create table if not exists QZLCAA (
  CAA002 varchar(255),
  CAA003 varchar(255),
  CAA011 integer,
  CAA013 integer
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- closing control, one row
create table if not exists QZLCBA (
  CBA002 varchar(255),
  CBA003 varchar(255),
  CBA004 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- item costs by month
create table if not exists JSKLPA (
  LPA001 varchar(255),
  LPA002 varchar(255),
  LPA005 double precision,
  LPA006 integer,
  LPA007 varchar(255),
  LPA017 varchar(255)
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- item costs by date
create table if not exists JSKLQA (
  LQA001 varchar(255),
  LQA002 varchar(255),
  LQA003 double precision
) engine = InnoDB default character set utf8mb4 collate utf8mb4_nopad_bin;

-- The keys the job looks rows up by.
create index if not exists ix_JSKKCA_KCA001_KCA002_KCA003 on JSKKCA (KCA001, KCA002, KCA003);
create index if not exists ix_JSKKCA_KCA005_KCA001 on JSKKCA (KCA005, KCA001);
create index if not exists ix_QZLDDA_DDA001 on QZLDDA (DDA001);
create index if not exists ix_QZLDEA_DEA001 on QZLDEA (DEA001);
create index if not exists ix_QZLDEC_DEC001_DEC002 on QZLDEC (DEC001, DEC002);
create index if not exists ix_JSKLPA_LPA001_LPA002 on JSKLPA (LPA001, LPA002);
create index if not exists ix_JSKLQA_LQA001_LQA002 on JSKLQA (LQA001, LQA002);
create index if not exists ix_JSKKAA_KAA001 on JSKKAA (KAA001);
create index if not exists ix_JSKKAA_KAA003 on JSKKAA (KAA003);
create index if not exists ix_JSKKAB_KAB001_KAB002 on JSKKAB (KAB001, KAB002);
create index if not exists ix_JSKKBA_KBA003 on JSKKBA (KBA003);
create index if not exists ix_JSKKBB_KBB001 on JSKKBB (KBB001);
create index if not exists ix_JSKKEA_KEA003 on JSKKEA (KEA003);
create index if not exists ix_JSKKEB_KEB001 on JSKKEB (KEB001);
create index if not exists ix_JSKKEC_KEC001_KEC002 on JSKKEC (KEC001, KEC002);
