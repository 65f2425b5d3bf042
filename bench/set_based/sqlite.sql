-- The re-post of loan-out movements as one delete and three INSERT ... SELECT, for SQLite: the
-- floor a per-row figure of the job is set against. It writes the rows the job writes for the
-- demo company (bench/targets.sh compares them). @FROM@, @TO@ and @USER@ are replaced by the
-- caller; run it in one transaction.
--
-- As the job does: every value copied from a source row is its text ('' for NULL); a number
-- the job works out is written with 15 significant digits (printf %.15g, which the REAL columns
-- read back as the job's text does); a REAL copied into a TEXT column is written as the job
-- reads it (a whole number without ".0"); a lookup that finds no row gives '' (texts) or 0
-- (numbers, or the ledger's "0" where the job writes that). Where a lookup finds several rows
-- the job takes the first the database returns, this takes any one (LIMIT 1).

delete from JSKKCA where KCA001 in ('43', '44', '33') and KCA005 >= '@FROM@' and KCA005 <= '@TO@';

-- Loan-out lines: converted to the stock unit and valued by the item's costing method. The
-- layers carry only what the valuation needs and the source rows' rowids; each is a co-routine
-- (LIMIT -1 OFFSET 0 keeps it from being flattened), so that a value used twice is looked up
-- once, and a cost is looked up only for the method that uses it.
insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009,
  KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, KCA021,
  KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, KCA043)
select '43', coalesce(KAB001, ''), coalesce(KAB002, ''), coalesce(KAA004, ''), date, item,
  warehouse, attribute, coalesce(KAA002, ''), coalesce(KAA008, ''),
  case
    when KAA009 is null then ''
    when KAA009 = cast(KAA009 as integer) and abs(KAA009) < 1e15
      then cast(cast(KAA009 as integer) as text)
    else cast(KAA009 as text)
  end,
  unit, coalesce(KAB007, ''), coalesce(KAB008, ''), coalesce(KAB009, ''), coalesce(KAB010, ''),
  stockUnit, printf('%.15g', quantity), printf('%.15g', round(cost, costDecimals)),
  printf('%.15g', round(quantity * cost, amountDecimals)), '1', coalesce(KAA005, ''),
  coalesce(KAA006, ''), coalesce(KAA007, ''), coalesce(KAA010, ''), coalesce(KAB017, ''),
  coalesce(KAB018, ''), coalesce(KAB019, ''), date, 'F', '@USER@', lot
from (
  select *,
    case
      when uncosted then 0
      when method in (1, 2) or (method = 4 and lot = '') then
        coalesce((select coalesce(LPA005, 0) from JSKLPA where LPA001 = item
                    and LPA002 <= costPeriod and (abs(coalesce(LPA005, 0)) > 1e-9 or LPA007 = 'T')
                  order by LPA002 desc limit 1),
                 itemCost)
      when method = 3 then
        coalesce((select coalesce(LQA003, 0) from JSKLQA where LQA001 = item
                    and LQA002 <= date order by LQA002 desc limit 1),
                 (select coalesce(LPA005, 0) from JSKLPA where LPA001 = item
                    and LPA002 <= costPeriod and (abs(coalesce(LPA005, 0)) > 1e-9 or LPA007 = 'T')
                  order by LPA002 desc limit 1),
                 itemCost)
      when method = 4 then
        coalesce((select coalesce(LPA005, 0) from JSKLPA where LPA001 = item
                    and LPA002 <= costPeriod and LPA017 = lot
                    and (abs(coalesce(LPA005, 0)) > 1e-9 or LPA007 = 'T')
                  order by LPA002 desc limit 1),
                 itemCost)
      else 0
    end as cost
  from (
    select *,
      quantityValue * factor as quantity,
      trim(warehouse) <> '' and attribute = '0' as uncosted,
      case
        when substr(date, 1, 6) > openPeriod then masterMethod
        else coalesce((select coalesce(LPA006, 0) from JSKLPA where LPA001 = item
                         and LPA002 = substr(date, 1, 6) limit 1), masterMethod)
      end as method,
      case when date <= openPeriod || '31' then substr(date, 1, 6) else openPeriod end
        as costPeriod
    from (
      select *,
        case
          when unit = '' or unit = stockUnit then 1
          else coalesce((select case when coalesce(DEC004, 0) = 0 then 0
                                     else coalesce(DEC003, 0) / DEC004 end
                         from QZLDEC where DEC001 = item and DEC002 = unit limit 1), 0)
        end as factor
      from (
        select JSKKAA.rowid as headerRow, JSKKAB.rowid as lineRow,
          coalesce(KAA003, '') as date, coalesce(KAB003, '') as item,
          coalesce(KAB005, '') as unit, coalesce(KAB006, '') as warehouse,
          coalesce(KAB007, 0) as quantityValue, coalesce(KAB035, '') as lot,
          coalesce((select DDA002 from QZLDDA where DDA001 = KAB006 limit 1), '') as attribute,
          coalesce(DEA003, '') as stockUnit, coalesce(DEA022, 0) as itemCost,
          case when trim(DEA056) <> '' and trim(DEA056) not glob '*[^0-9]*'
               then cast(DEA056 as integer) else 1 end as masterMethod,
          coalesce((select strftime('%Y%m', substr(CBA003, 1, 4) || '-' || substr(CBA003, 5, 2)
                                             || '-' || substr(CBA003, 7, 2), '+1 day')
                    from QZLCBA limit 1), '') as openPeriod,
          coalesce((select max(CAA011, 0) from QZLCAA limit 1), 0) as costDecimals,
          coalesce((select max(CAA013, 0) from QZLCAA limit 1), 0) as amountDecimals
        from JSKKAA join JSKKAB on KAA001 = KAB001
        -- The item's row, one of them should its code be there twice.
        left join QZLDEA on QZLDEA.rowid = (select rowid from QZLDEA where DEA001 = KAB003 limit 1)
        where KAB023 = 'T' and KAA003 >= '@FROM@' and KAA003 <= '@TO@'
        limit -1 offset 0
      ) limit -1 offset 0
    ) limit -1 offset 0
  ) limit -1 offset 0
) as valued
join JSKKAA on JSKKAA.rowid = headerRow
join JSKKAB on JSKKAB.rowid = lineRow;

-- Return lines: valued from the returned loan-out line's ledger row. The returned line and its
-- slip's header are read by rowid, once each.
insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009,
  KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, KCA021,
  KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, KCA043)
select '44', KBB001, KBB002, KBA004, KBA003, KBB003, KBB006, attribute, KBA002,
  coalesce(sourceHeader.KAA008, ''),
  case
    when sourceHeader.KAA009 is null then ''
    when sourceHeader.KAA009 = cast(sourceHeader.KAA009 as integer)
      and abs(sourceHeader.KAA009) < 1e15 then cast(cast(sourceHeader.KAA009 as integer) as text)
    else cast(sourceHeader.KAA009 as text)
  end,
  KBB005, KBB007,
  case when lineRow is not null then coalesce(line.KAB008, '') else '0' end,
  case when lineRow is not null then printf('%.15g', returned * coalesce(line.KAB008, 0))
       else '0' end,
  case when lineRow is not null
       then printf('%.15g', returned * coalesce(line.KAB008, 0) * coalesce(rate, 0))
       else '0' end,
  stockUnit, printf('%.15g', returned * factor),
  case when unitCost is null then '0' else printf('%.15g', unitCost) end,
  case when unitCost is null then '0' else printf('%.15g', unitCost * (returned * factor)) end,
  '-1', KBA005, KBA006, KBA007, KBA008, KBB008, KBB009, KBB010,
  coalesce(sourceHeader.KAA003, ''), 'F', '@USER@', KBB023
from (
  select *,
    case when lineRow is null then null
         else (select KAA009 from JSKKAA, JSKKAB where KAA001 = KAB001 and KAA001 = KBB009
                 and KAB002 = KBB010 limit 1) end as rate,
    case
      when KBB005 = '' or KBB005 = stockUnit then 1
      else coalesce((select case when coalesce(DEC004, 0) = 0 then 0
                                 else coalesce(DEC003, 0) / DEC004 end
                     from QZLDEC where DEC001 = KBB003 and DEC002 = KBB005 limit 1), 0)
    end as factor
  from (
    select coalesce(KBA002, '') as KBA002, coalesce(KBA003, '') as KBA003,
      coalesce(KBA004, '') as KBA004, coalesce(KBA005, '') as KBA005,
      coalesce(KBA006, '') as KBA006, coalesce(KBA007, '') as KBA007,
      coalesce(KBA008, '') as KBA008, coalesce(KBB001, '') as KBB001,
      coalesce(KBB002, '') as KBB002, coalesce(KBB003, '') as KBB003,
      coalesce(KBB005, '') as KBB005, coalesce(KBB006, '') as KBB006,
      coalesce(KBB007, '') as KBB007, coalesce(KBB007, 0) as returned,
      coalesce(KBB008, '') as KBB008, coalesce(KBB009, '') as KBB009,
      coalesce(KBB010, '') as KBB010, coalesce(KBB023, '') as KBB023,
      coalesce((select DDA002 from QZLDDA where DDA001 = KBB006 limit 1), '') as attribute,
      coalesce((select DEA003 from QZLDEA where DEA001 = KBB003 limit 1), '') as stockUnit,
      (select JSKKAB.rowid from JSKKAA, JSKKAB where KAA001 = KAB001 and KAA001 = KBB009
         and KAB002 = KBB010 limit 1) as lineRow,
      (select case when typeof(KCA019) in ('real', 'integer') then KCA019
                   else coalesce(cast(nullif(KCA019, '') as real), 0) end
         from JSKKCA where KCA001 = KBB008 and KCA002 = KBB009 and KCA003 = KBB010 limit 1)
        as unitCost,
      (select rowid from JSKKAA where KAA001 = KBB009 limit 1) as sourceRow
    from JSKKBA join JSKKBB on KBA001 = KBB001
    where KBB011 = 'T' and KBA003 >= '@FROM@' and KBA003 <= '@TO@'
    limit -1 offset 0
  ) limit -1 offset 0
)
left join JSKKAA as sourceHeader on sourceHeader.rowid = sourceRow
left join JSKKAB as line on line.rowid = lineRow;

-- Sales from loan-outs: one row per lot row, valued from the source loan-out line's ledger row.
insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009,
  KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, KCA021,
  KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, KCA043)
select '33', KEB001, KEB002, KEA004, KEA003, KEB003, KEB006, attribute, KEA002, KEA008, KEA009,
  KEB005, quantityText, KEB010, KEB011, KEB012, stockUnit, printf('%.15g', quantity * factor),
  case when unitCost is null then '0' else printf('%.15g', unitCost) end,
  case when unitCost is null then '0' else printf('%.15g', unitCost * (quantity * factor)) end,
  '-1', KEA005, KEA006, KEA007, KEA010, KEB015, KEB016, KEB017,
  coalesce((select KAA003 from JSKKAA where KAA001 = KEB016 limit 1), ''), 'F', '@USER@', lot
from (
  select *,
    (select case when typeof(KCA019) in ('real', 'integer') then KCA019
                 else coalesce(cast(nullif(KCA019, '') as real), 0) end
       from JSKKCA where KCA001 = KEB015 and KCA002 = KEB016 and KCA003 = KEB017 limit 1)
      as unitCost,
    case
      when KEB005 = '' or KEB005 = stockUnit then 1
      else coalesce((select case when coalesce(DEC004, 0) = 0 then 0
                                 else coalesce(DEC003, 0) / DEC004 end
                     from QZLDEC where DEC001 = KEB003 and DEC002 = KEB005 limit 1), 0)
    end as factor
  from (
    select coalesce(KEA002, '') as KEA002, coalesce(KEA003, '') as KEA003,
      coalesce(KEA004, '') as KEA004, coalesce(KEA005, '') as KEA005,
      coalesce(KEA006, '') as KEA006, coalesce(KEA007, '') as KEA007,
      coalesce(KEA008, '') as KEA008,
      case
        when KEA009 is null then ''
        when KEA009 = cast(KEA009 as integer) and abs(KEA009) < 1e15
          then cast(cast(KEA009 as integer) as text)
        else cast(KEA009 as text)
      end as KEA009,
      coalesce(KEA010, '') as KEA010, coalesce(KEB001, '') as KEB001,
      coalesce(KEB002, '') as KEB002, coalesce(KEB003, '') as KEB003,
      coalesce(KEB005, '') as KEB005, coalesce(KEB006, '') as KEB006,
      coalesce(KEB010, '') as KEB010, coalesce(KEB011, '') as KEB011,
      coalesce(KEB012, '') as KEB012, coalesce(KEB015, '') as KEB015,
      coalesce(KEB016, '') as KEB016, coalesce(KEB017, '') as KEB017,
      -- A lot row without a lot number counts as the line itself.
      case when coalesce(KEC003, '') = '' then coalesce(KEB007, '') else coalesce(KEC004, '') end
        as quantityText,
      case when coalesce(KEC003, '') = '' then coalesce(KEB007, 0) else coalesce(KEC004, 0) end
        as quantity,
      case when coalesce(KEC003, '') = '' then '********************' else KEC003 end as lot,
      coalesce((select DDA002 from QZLDDA where DDA001 = KEB006 limit 1), '') as attribute,
      coalesce((select DEA003 from QZLDEA where DEA001 = KEB003 limit 1), '') as stockUnit
    from JSKKEA, JSKKEB left join JSKKEC on KEC001 = KEB001 and KEC002 = KEB002
    where KEA001 = KEB001 and KEB015 = '43' and KEB021 = 'T' and KEA003 >= '@FROM@'
      and KEA003 <= '@TO@'
    limit -1 offset 0
  ) limit -1 offset 0
);
