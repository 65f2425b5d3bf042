-- The suite's tables that the re-post job reads and writes, for PostgreSQL: the same tables,
-- columns and indexes as the SQLite schema.
-- Types: codes, numbers, units, flags and dates are text; quantities, prices, amounts, rates and
-- costs double precision (its shortest output reads back as SQLite's REAL does: 2, 12.5); decimals
-- and the monthly costing method integer. Every column of the ledger JSKKCA is text: the ledger
-- insert writes all 32 values as text literals, empty ones included, and '' is no number.
-- Text compares byte by byte (collation "C"), as SQLite does, whatever the server's locale:
-- dates and codes are compared as texts.

-- loan-out movement ledger: one row per re-posted source line (per lot row for sales)
create table if not exists JSKKCA (
  KCA001 text collate "C",
  KCA002 text collate "C",
  KCA003 text collate "C",
  KCA004 text collate "C",
  KCA005 text collate "C",
  KCA006 text collate "C",
  KCA007 text collate "C",
  KCA008 text collate "C",
  KCA009 text collate "C",
  KCA010 text collate "C",
  KCA011 text collate "C",
  KCA012 text collate "C",
  KCA013 text collate "C",
  KCA014 text collate "C",
  KCA015 text collate "C",
  KCA016 text collate "C",
  KCA017 text collate "C",
  KCA018 text collate "C",
  KCA019 text collate "C",
  KCA020 text collate "C",
  KCA021 text collate "C",
  KCA022 text collate "C",
  KCA023 text collate "C",
  KCA024 text collate "C",
  KCA025 text collate "C",
  KCA026 text collate "C",
  KCA027 text collate "C",
  KCA028 text collate "C",
  KCA029 text collate "C",
  KCA030 text collate "C",
  KCA901 text collate "C",
  KCA043 text collate "C"
);

-- loan-out slip header
create table if not exists JSKKAA (
  KAA001 text collate "C",
  KAA002 text collate "C",
  KAA003 text collate "C",
  KAA004 text collate "C",
  KAA005 text collate "C",
  KAA006 text collate "C",
  KAA007 text collate "C",
  KAA008 text collate "C",
  KAA009 double precision,
  KAA010 text collate "C"
);

-- loan-out slip line
create table if not exists JSKKAB (
  KAB001 text collate "C",
  KAB002 text collate "C",
  KAB003 text collate "C",
  KAB005 text collate "C",
  KAB006 text collate "C",
  KAB007 double precision,
  KAB008 double precision,
  KAB009 double precision,
  KAB010 double precision,
  KAB017 text collate "C",
  KAB018 text collate "C",
  KAB019 text collate "C",
  KAB023 text collate "C",
  KAB035 text collate "C"
);

-- loan-out return slip header
create table if not exists JSKKBA (
  KBA001 text collate "C",
  KBA002 text collate "C",
  KBA003 text collate "C",
  KBA004 text collate "C",
  KBA005 text collate "C",
  KBA006 text collate "C",
  KBA007 text collate "C",
  KBA008 text collate "C"
);

-- loan-out return slip line
create table if not exists JSKKBB (
  KBB001 text collate "C",
  KBB002 text collate "C",
  KBB003 text collate "C",
  KBB005 text collate "C",
  KBB006 text collate "C",
  KBB007 double precision,
  KBB008 text collate "C",
  KBB009 text collate "C",
  KBB010 text collate "C",
  KBB011 text collate "C",
  KBB023 text collate "C"
);

-- sales slip header
create table if not exists JSKKEA (
  KEA001 text collate "C",
  KEA002 text collate "C",
  KEA003 text collate "C",
  KEA004 text collate "C",
  KEA005 text collate "C",
  KEA006 text collate "C",
  KEA007 text collate "C",
  KEA008 text collate "C",
  KEA009 double precision,
  KEA010 text collate "C"
);

-- sales slip line
create table if not exists JSKKEB (
  KEB001 text collate "C",
  KEB002 text collate "C",
  KEB003 text collate "C",
  KEB005 text collate "C",
  KEB006 text collate "C",
  KEB007 double precision,
  KEB010 double precision,
  KEB011 double precision,
  KEB012 double precision,
  KEB015 text collate "C",
  KEB016 text collate "C",
  KEB017 text collate "C",
  KEB021 text collate "C"
);

-- sales slip lot row
create table if not exists JSKKEC (
  KEC001 text collate "C",
  KEC002 text collate "C",
  KEC003 text collate "C",
  KEC004 double precision
);

-- warehouses
create table if not exists QZLDDA (
  DDA001 text collate "C",
  DDA002 text collate "C"
);

-- items
create table if not exists QZLDEA (
  DEA001 text collate "C",
  DEA003 text collate "C",
  DEA022 double precision,
  DEA056 text collate "C"
);

-- unit conversions of items
create table if not exists QZLDEC (
  DEC001 text collate "C",
  DEC002 text collate "C",
  DEC003 double precision,
  DEC004 double precision
);

-- company parameters, one row
create table if not exists QZLCAA (
  CAA002 text collate "C",
  CAA003 text collate "C",
  CAA011 integer,
  CAA013 integer
);

-- closing control, one row
create table if not exists QZLCBA (
  CBA002 text collate "C",
  CBA003 text collate "C",
  CBA004 text collate "C"
);

-- item costs by month
create table if not exists JSKLPA (
  LPA001 text collate "C",
  LPA002 text collate "C",
  LPA005 double precision,
  LPA006 integer,
  LPA007 text collate "C",
  LPA017 text collate "C"
);

-- item costs by date
create table if not exists JSKLQA (
  LQA001 text collate "C",
  LQA002 text collate "C",
  LQA003 double precision
);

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
