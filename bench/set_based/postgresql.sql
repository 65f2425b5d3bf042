-- The re-post of loan-out movements as one delete and three INSERT ... SELECT, for PostgreSQL:
-- the floor a per-row figure of the job is set against. It writes the rows the job writes for
-- the demo company (bench/targets.sh compares them). @FROM@, @TO@ and @USER@ are replaced by the
-- caller; run it in one transaction.
--
-- As the job does: every value copied from a source row is its text ('' for NULL, a double as
-- the server writes it with extra_float_digits = 1); a number the job works out is written with
-- 15 significant digits (a double cast to numeric keeps 15, and numeric rounds half away from
-- zero); a lookup that finds no row gives '' (texts) or 0 (numbers, or the ledger's "0" where
-- the job writes that). Where a lookup finds several rows the job takes the first the server
-- returns, this takes any one (LIMIT 1, DISTINCT ON). OFFSET 0 keeps a layer from being pulled
-- up, so that a value used twice is looked up once.
set extra_float_digits = 1;
-- Compiling the plan costs more than these statements take.
set jit = off;

delete from JSKKCA where KCA001 in ('43', '44', '33') and KCA005 >= '@FROM@' and KCA005 <= '@TO@';

-- Loan-out lines: converted to the stock unit and valued by the item's costing method. The
-- masters are joined (hashed), and each cost is looked up once per key it depends on.
insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009,
  KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, KCA021,
  KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, KCA043)
with company as (
  select
    coalesce((select case when CBA003 ~ '^[0-9]{8}$'
                          then to_char(to_date(CBA003, 'YYYYMMDD') + 1, 'YYYYMM') else '' end
              from QZLCBA limit 1), '') as openPeriod,
    coalesce((select greatest(CAA011, 0) from QZLCAA limit 1), 0) as costDecimals,
    coalesce((select greatest(CAA013, 0) from QZLCAA limit 1), 0) as amountDecimals
), lines as materialized (
  select l.*,
    case
      when substr(date, 1, 6) > openPeriod then masterMethod
      else coalesce(monthMethod, masterMethod)
    end as method,
    case when date <= openPeriod || '31' then substr(date, 1, 6) else openPeriod end
      as costPeriod
  from (
    select coalesce(KAA002, '') as KAA002, coalesce(KAA003, '') as date,
      coalesce(KAA004, '') as KAA004, coalesce(KAA005, '') as KAA005,
      coalesce(KAA006, '') as KAA006, coalesce(KAA007, '') as KAA007,
      coalesce(KAA008, '') as KAA008, coalesce(KAA009::text, '') as KAA009,
      coalesce(KAA010, '') as KAA010, coalesce(KAB001, '') as KAB001,
      coalesce(KAB002, '') as KAB002, coalesce(KAB003, '') as item,
      coalesce(KAB005, '') as unit, coalesce(KAB006, '') as warehouse,
      coalesce(KAB007::text, '') as KAB007,
      coalesce(KAB008::text, '') as KAB008, coalesce(KAB009::text, '') as KAB009,
      coalesce(KAB010::text, '') as KAB010, coalesce(KAB017, '') as KAB017,
      coalesce(KAB018, '') as KAB018, coalesce(KAB019, '') as KAB019,
      coalesce(KAB035, '') as lot,
      coalesce(w.DDA002, '') as attribute,
      coalesce(i.DEA003, '') as stockUnit,
      coalesce(i.DEA022, 0) as itemCost,
      case when i.DEA056 ~ '^\s*[0-9]+\s*$' then trim(i.DEA056)::integer else 1 end
        as masterMethod,
      m.LPA006 as monthMethod,
      coalesce(KAB007, 0) * case
        when coalesce(KAB005, '') = '' or KAB005 = coalesce(i.DEA003, '') then 1
        when c.DEC001 is null or coalesce(c.DEC004, 0) = 0 then 0
        else coalesce(c.DEC003, 0) / c.DEC004
      end as quantity,
      trim(coalesce(KAB006, '')) <> '' and w.DDA002 = '0' as uncosted,
      openPeriod, costDecimals, amountDecimals
    from JSKKAA join JSKKAB on KAA001 = KAB001
    cross join company
    left join (select distinct on (DDA001) DDA001, DDA002 from QZLDDA) as w on w.DDA001 = KAB006
    left join (select distinct on (DEA001) DEA001, DEA003, DEA022, DEA056 from QZLDEA) as i
      on i.DEA001 = KAB003
    left join (select distinct on (DEC001, DEC002) DEC001, DEC002, DEC003, DEC004 from QZLDEC) as c
      on c.DEC001 = KAB003 and c.DEC002 = KAB005
    left join (select distinct on (LPA001, LPA002) LPA001, LPA002, coalesce(LPA006, 0) as LPA006
               from JSKLPA) as m
      on m.LPA001 = KAB003 and m.LPA002 = substr(KAA003, 1, 6)
    where KAB023 = 'T' and KAA003 >= '@FROM@' and KAA003 <= '@TO@'
  ) as l
), periodCosts as (
  select item, costPeriod,
    (select coalesce(LPA005, 0) from JSKLPA where LPA001 = item and LPA002 <= costPeriod
       and (abs(coalesce(LPA005, 0)) > 1e-9 or LPA007 = 'T') order by LPA002 desc limit 1) as cost
  from (select distinct item, costPeriod from lines where method in (1, 2, 3, 4)) as k
), lotCosts as (
  select item, costPeriod, lot,
    (select coalesce(LPA005, 0) from JSKLPA where LPA001 = item and LPA002 <= costPeriod
       and LPA017 = lot and (abs(coalesce(LPA005, 0)) > 1e-9 or LPA007 = 'T')
     order by LPA002 desc limit 1) as cost
  from (select distinct item, costPeriod, lot from lines where method = 4 and lot <> '') as k
), datedCosts as (
  select item, date,
    (select coalesce(LQA003, 0) from JSKLQA where LQA001 = item and LQA002 <= date
     order by LQA002 desc limit 1) as cost
  from (select distinct item, date from lines where method = 3) as k
)
select '43', KAB001, KAB002, KAA004, l.date, l.item, warehouse, attribute, KAA002, KAA008,
  KAA009, unit, KAB007, KAB008, KAB009, KAB010, stockUnit, trim_scale(quantity::numeric)::text,
  trim_scale(round(v.cost::numeric, costDecimals))::text,
  trim_scale(round((quantity * v.cost)::numeric, amountDecimals))::text,
  '1', KAA005, KAA006, KAA007, KAA010, KAB017, KAB018, KAB019, l.date, 'F', '@USER@', l.lot
from lines as l
left join periodCosts as p on p.item = l.item and p.costPeriod = l.costPeriod
left join lotCosts as t on t.item = l.item and t.costPeriod = l.costPeriod and t.lot = l.lot
left join datedCosts as d on d.item = l.item and d.date = l.date
cross join lateral (
  select case
    when uncosted then 0
    when method in (1, 2) or (method = 4 and l.lot = '') then coalesce(p.cost, itemCost)
    when method = 3 then coalesce(d.cost, p.cost, itemCost)
    when method = 4 then coalesce(t.cost, itemCost)
    else 0
  end as cost
) as v;

-- Return lines: valued from the returned loan-out line's ledger row.
insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009,
  KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, KCA021,
  KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, KCA043)
select '44', KBB001, KBB002, KBA004, KBA003, KBB003, KBB006, attribute, KBA002,
  coalesce(header.KAA008, ''), coalesce(header.KAA009::text, ''), KBB005, KBB007,
  case when line.found then coalesce(line.KAB008::text, '') else '0' end,
  case when line.found then trim_scale((returned * coalesce(line.KAB008, 0))::numeric)::text
       else '0' end,
  case when line.found
       then trim_scale((returned * coalesce(line.KAB008, 0) * coalesce(line.KAA009, 0))::numeric)::text
       else '0' end,
  stockUnit, trim_scale((returned * factor)::numeric)::text,
  case when unitCost is null then '0' else trim_scale(unitCost::numeric)::text end,
  case when unitCost is null then '0'
       else trim_scale((unitCost * (returned * factor))::numeric)::text end,
  '-1', KBA005, KBA006, KBA007, KBA008, KBB008, KBB009, KBB010,
  coalesce(header.KAA003, ''), 'F', '@USER@', KBB023
from (
  select *,
    (select case when KCA019 is null or KCA019 = '' then 0 else KCA019::float8 end
       from JSKKCA where KCA001 = KBB008 and KCA002 = KBB009 and KCA003 = KBB010 limit 1)
      as unitCost,
    case
      when unit = '' or unit = stockUnit then 1
      when DEC001 is null or coalesce(DEC004, 0) = 0 then 0
      else coalesce(DEC003, 0) / DEC004
    end as factor
  from (
    select coalesce(KBA002, '') as KBA002, coalesce(KBA003, '') as KBA003,
      coalesce(KBA004, '') as KBA004, coalesce(KBA005, '') as KBA005,
      coalesce(KBA006, '') as KBA006, coalesce(KBA007, '') as KBA007,
      coalesce(KBA008, '') as KBA008, coalesce(KBB001, '') as KBB001,
      coalesce(KBB002, '') as KBB002, coalesce(KBB003, '') as KBB003,
      coalesce(KBB005, '') as KBB005, coalesce(KBB005, '') as unit,
      coalesce(KBB006, '') as KBB006, coalesce(KBB007::text, '') as KBB007,
      coalesce(KBB007, 0) as returned, coalesce(KBB008, '') as KBB008,
      coalesce(KBB009, '') as KBB009, coalesce(KBB010, '') as KBB010,
      coalesce(KBB023, '') as KBB023, coalesce(w.DDA002, '') as attribute,
      coalesce(i.DEA003, '') as stockUnit, c.DEC001, c.DEC003, c.DEC004
    from JSKKBA join JSKKBB on KBA001 = KBB001
    left join (select distinct on (DDA001) DDA001, DDA002 from QZLDDA) as w on w.DDA001 = KBB006
    left join (select distinct on (DEA001) DEA001, DEA003 from QZLDEA) as i on i.DEA001 = KBB003
    left join (select distinct on (DEC001, DEC002) DEC001, DEC002, DEC003, DEC004 from QZLDEC) as c
      on c.DEC001 = KBB003 and c.DEC002 = KBB005
    where KBB011 = 'T' and KBA003 >= '@FROM@' and KBA003 <= '@TO@'
    offset 0
  ) as looked offset 0
) as valued
left join lateral (select KAA003, KAA008, KAA009 from JSKKAA where KAA001 = KBB009 limit 1)
  as header on true
left join lateral (select true as found, KAA009, KAB008 from JSKKAA, JSKKAB
                   where KAA001 = KAB001 and KAA001 = KBB009 and KAB002 = KBB010 limit 1)
  as line on true;

-- Sales from loan-outs: one row per lot row, valued from the source loan-out line's ledger row.
insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009,
  KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, KCA021,
  KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, KCA043)
select '33', KEB001, KEB002, KEA004, KEA003, KEB003, KEB006, attribute, KEA002, KEA008, KEA009,
  KEB005, quantityText, KEB010, KEB011, KEB012, stockUnit,
  trim_scale((quantity * factor)::numeric)::text,
  case when unitCost is null then '0' else trim_scale(unitCost::numeric)::text end,
  case when unitCost is null then '0'
       else trim_scale((unitCost * (quantity * factor))::numeric)::text end,
  '-1', KEA005, KEA006, KEA007, KEA010, KEB015, KEB016, KEB017,
  coalesce((select KAA003 from JSKKAA where KAA001 = KEB016 limit 1), ''), 'F', '@USER@', lot
from (
  select *,
    (select case when KCA019 is null or KCA019 = '' then 0 else KCA019::float8 end
       from JSKKCA where KCA001 = KEB015 and KCA002 = KEB016 and KCA003 = KEB017 limit 1)
      as unitCost,
    case
      when KEB005 = '' or KEB005 = stockUnit then 1
      when DEC001 is null or coalesce(DEC004, 0) = 0 then 0
      else coalesce(DEC003, 0) / DEC004
    end as factor
  from (
    select coalesce(KEA002, '') as KEA002, coalesce(KEA003, '') as KEA003,
      coalesce(KEA004, '') as KEA004, coalesce(KEA005, '') as KEA005,
      coalesce(KEA006, '') as KEA006, coalesce(KEA007, '') as KEA007,
      coalesce(KEA008, '') as KEA008, coalesce(KEA009::text, '') as KEA009,
      coalesce(KEA010, '') as KEA010, coalesce(KEB001, '') as KEB001,
      coalesce(KEB002, '') as KEB002, coalesce(KEB003, '') as KEB003,
      coalesce(KEB005, '') as KEB005, coalesce(KEB006, '') as KEB006,
      coalesce(KEB010::text, '') as KEB010, coalesce(KEB011::text, '') as KEB011,
      coalesce(KEB012::text, '') as KEB012, coalesce(KEB015, '') as KEB015,
      coalesce(KEB016, '') as KEB016, coalesce(KEB017, '') as KEB017,
      -- A lot row without a lot number counts as the line itself.
      case when coalesce(KEC003, '') = '' then coalesce(KEB007::text, '')
           else coalesce(KEC004::text, '') end as quantityText,
      case when coalesce(KEC003, '') = '' then coalesce(KEB007, 0) else coalesce(KEC004, 0) end
        as quantity,
      case when coalesce(KEC003, '') = '' then '********************' else KEC003 end as lot,
      coalesce(w.DDA002, '') as attribute, coalesce(i.DEA003, '') as stockUnit,
      c.DEC001, c.DEC003, c.DEC004
    from JSKKEA join JSKKEB on KEA001 = KEB001
    left join JSKKEC on KEC001 = KEB001 and KEC002 = KEB002
    left join (select distinct on (DDA001) DDA001, DDA002 from QZLDDA) as w on w.DDA001 = KEB006
    left join (select distinct on (DEA001) DEA001, DEA003 from QZLDEA) as i on i.DEA001 = KEB003
    left join (select distinct on (DEC001, DEC002) DEC001, DEC002, DEC003, DEC004 from QZLDEC) as c
      on c.DEC001 = KEB003 and c.DEC002 = KEB005
    where KEB015 = '43' and KEB021 = 'T' and KEA003 >= '@FROM@' and KEA003 <= '@TO@'
    offset 0
  ) as looked offset 0
) as valued;
