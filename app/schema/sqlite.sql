-- The suite's tables that the re-post job reads and writes, for SQLite.
-- Codes, numbers, units, flags and dates are TEXT; quantities, prices, amounts, rates and costs
-- REAL; decimals and the monthly costing method INTEGER. The ledger insert writes every value as
-- a text literal, so an empty literal in a REAL column of JSKKCA stays an empty text.

-- loan-out movement ledger: one row per re-posted source line (per lot row for sales)
create table if not exists JSKKCA (
  KCA001 TEXT,
  KCA002 TEXT,
  KCA003 TEXT,
  KCA004 TEXT,
  KCA005 TEXT,
  KCA006 TEXT,
  KCA007 TEXT,
  KCA008 TEXT,
  KCA009 TEXT,
  KCA010 TEXT,
  KCA011 TEXT,
  KCA012 TEXT,
  KCA013 REAL,
  KCA014 REAL,
  KCA015 REAL,
  KCA016 REAL,
  KCA017 TEXT,
  KCA018 REAL,
  KCA019 REAL,
  KCA020 REAL,
  KCA021 TEXT,
  KCA022 TEXT,
  KCA023 TEXT,
  KCA024 TEXT,
  KCA025 TEXT,
  KCA026 TEXT,
  KCA027 TEXT,
  KCA028 TEXT,
  KCA029 TEXT,
  KCA030 TEXT,
  KCA901 TEXT,
  KCA043 TEXT
);

-- loan-out slip header
create table if not exists JSKKAA (
  KAA001 TEXT,
  KAA002 TEXT,
  KAA003 TEXT,
  KAA004 TEXT,
  KAA005 TEXT,
  KAA006 TEXT,
  KAA007 TEXT,
  KAA008 TEXT,
  KAA009 REAL,
  KAA010 TEXT
);

-- loan-out slip line
create table if not exists JSKKAB (
  KAB001 TEXT,
  KAB002 TEXT,
  KAB003 TEXT,
  KAB005 TEXT,
  KAB006 TEXT,
  KAB007 REAL,
  KAB008 REAL,
  KAB009 REAL,
  KAB010 REAL,
  KAB017 TEXT,
  KAB018 TEXT,
  KAB019 TEXT,
  KAB023 TEXT,
  KAB035 TEXT
);

-- loan-out return slip header
create table if not exists JSKKBA (
  KBA001 TEXT,
  KBA002 TEXT,
  KBA003 TEXT,
  KBA004 TEXT,
  KBA005 TEXT,
  KBA006 TEXT,
  KBA007 TEXT,
  KBA008 TEXT
);

-- loan-out return slip line
create table if not exists JSKKBB (
  KBB001 TEXT,
  KBB002 TEXT,
  KBB003 TEXT,
  KBB005 TEXT,
  KBB006 TEXT,
  KBB007 REAL,
  KBB008 TEXT,
  KBB009 TEXT,
  KBB010 TEXT,
  KBB011 TEXT,
  KBB023 TEXT
);

-- sales slip header
create table if not exists JSKKEA (
  KEA001 TEXT,
  KEA002 TEXT,
  KEA003 TEXT,
  KEA004 TEXT,
  KEA005 TEXT,
  KEA006 TEXT,
  KEA007 TEXT,
  KEA008 TEXT,
  KEA009 REAL,
  KEA010 TEXT
);

-- sales slip line
create table if not exists JSKKEB (
  KEB001 TEXT,
  KEB002 TEXT,
  KEB003 TEXT,
  KEB005 TEXT,
  KEB006 TEXT,
  KEB007 REAL,
  KEB010 REAL,
  KEB011 REAL,
  KEB012 REAL,
  KEB015 TEXT,
  KEB016 TEXT,
  KEB017 TEXT,
  KEB021 TEXT
);

-- sales slip lot row
create table if not exists JSKKEC (
  KEC001 TEXT,
  KEC002 TEXT,
  KEC003 TEXT,
  KEC004 REAL
);

-- warehouses
create table if not exists QZLDDA (
  DDA001 TEXT,
  DDA002 TEXT
);

-- items
create table if not exists QZLDEA (
  DEA001 TEXT,
  DEA003 TEXT,
  DEA022 REAL,
  DEA056 TEXT
);

-- unit conversions of items
create table if not exists QZLDEC (
  DEC001 TEXT,
  DEC002 TEXT,
  DEC003 REAL,
  DEC004 REAL
);

-- company parameters, one row
create table if not exists QZLCAA (
  CAA002 TEXT,
  CAA003 TEXT,
  CAA011 INTEGER,
  CAA013 INTEGER
);

-- closing control, one row
create table if not exists QZLCBA (
  CBA002 TEXT,
  CBA003 TEXT,
  CBA004 TEXT
);

-- item costs by month
create table if not exists JSKLPA (
  LPA001 TEXT,
  LPA002 TEXT,
  LPA005 REAL,
  LPA006 INTEGER,
  LPA007 TEXT,
  LPA017 TEXT
);

-- item costs by date
create table if not exists JSKLQA (
  LQA001 TEXT,
  LQA002 TEXT,
  LQA003 REAL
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
