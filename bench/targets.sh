#!/usr/bin/env bash
# The figures the redesign of lookups is held to, side by side in one run: every mode (default,
# --atomic, check, repair) on SQLite, on a local PostgreSQL server and through pg_delay_proxy;
# a plain view over a table the job reads; the set-based rewrite of the job (bench/set_based/)
# as the floor per ledger row; a second erphost (--other) beside this one; the peak memory of a
# re-post of a large demo company. Every time is the median of --runs whole processes (erphost,
# or sqlite3 / psql running the rewrite in one transaction), the cases interleaved run by run so
# that a slow spell of the shared machine falls on all alike. Each ratio is printed with the
# target it is checked against. Before the rounds, the rewrite's ledger rows are compared with
# those the job wrote, on both backends, and the result printed.
#
#   bench/targets.sh --erphost BIN --proxy BIN [--other BIN] [--lines 20000] [--runs 3]
#                    [--delay-us 250] [--memory-lines 1000000] [--no-memory]
#
# It starts its own servers (scripts/pg-test-server.sh) and removes them afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
erphost='' proxy='' other='' lines=20000 runs=3 delay=250 memoryLines=1000000 memory=1
while [ $# -gt 0 ]; do
  case $1 in
    --erphost) erphost=$2 ;;
    --proxy) proxy=$2 ;;
    --other) other=$2 ;;
    --lines) lines=$2 ;;
    --runs) runs=$2 ;;
    --delay-us) delay=$2 ;;
    --memory-lines) memoryLines=$2 ;;
    --no-memory) memory=0; shift; continue ;;
    *) echo "targets: unknown argument $1" >&2; exit 64 ;;
  esac
  shift 2
done
[ -x "$erphost" ] && [ -x "$proxy" ] || { echo "targets: give --erphost and --proxy" >&2; exit 64; }
[ -z "$other" ] || [ -x "$other" ] || { echo "targets: --other $other is no program" >&2; exit 64; }
command -v sqlite3 >/dev/null || { echo "targets: the sqlite3 shell is needed" >&2; exit 69; }
# Paths are of the repository's root, as in the other bench scripts; shown as given.
shownErphost=$erphost shownOther=$other
erphost=$(realpath "$erphost") proxy=$(realpath "$proxy")
[ -z "$other" ] || other=$(realpath "$other")

from=20261101 to=20261231 user=bench
began=$(date +%s)
source bench/pg-bench-servers.sh
start_bench_servers varnex-targets
start_delay_proxy "$proxy" "$delay"

log() { printf '[%4ds] %s\n' "$(($(date +%s) - began))" "$*" >&2; }

# The demo companies: one for the modes (this build's and the other's default runs too), one with
# the view, one for the rewrite, on each backend; the network case's behind the proxy.
sqliteDb=$work/modes.sqlite sqliteView=$work/view.sqlite sqliteSet=$work/set.sqlite
pgDb=$(newdb "$fast" modes) pgView=$(newdb "$fast" view)
newdb "$fast" network >/dev/null
netDb="postgresql://postgres@127.0.0.1:$port/network"
view='create view item_names as select DEA001, DEA003 from QZLDEA'

init() {  # DB LINES
  "$erphost" init --db "$1" --demo --lines "$2" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "targets: init of $1 failed" >&2; exit 1; }
  # A server analyses fresh tables only after a while: without it the first plans are poor.
  case $1 in postgresql://*) psql -qAt "$1" -c analyze >/dev/null ;; esac
}
log "demo companies of $lines lines"
for db in "$sqliteDb" "$sqliteView" "$pgDb" "$pgView" "$netDb"; do init "$db" "$lines"; done
sqlite3 "$sqliteView" "$view;"
psql -qAt "$pgView" -c "$view" >/dev/null

# One run of COMMAND (repost, check, repair) of DB by BIN with further options: appends
# "seconds peak-kB" to FILE. check exits 3 when the ledger differs (the other build wrote other
# rows): counted in FILE.differed.
run() {
  local bin=$1 command=$2 db=$3 file=$4 start end status=0
  shift 4
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak" "$bin" "$command" --quiet --db "$db" --from "$from" \
    --to "$to" --user "$user" "$@" >"$work/out" 2>&1 || status=$?
  end=$(date +%s.%N)
  if [ "$status" = 3 ] && [ "$command" = check ]; then
    echo x >>"$file.differed"
  elif [ "$status" != 0 ]; then
    cat "$work/out" >&2
    echo "targets: $bin $command --db $db $* failed (exit $status)" >&2
    exit 1
  fi
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$work/peak")" >>"$file"
}

# The rewrite, its placeholders filled, run in one transaction: appends "seconds peak-kB".
sed "s/@FROM@/$from/g; s/@TO@/$to/g; s/@USER@/$user/g" bench/set_based/sqlite.sql \
  >"$work/set-sqlite.sql"
sed "s/@FROM@/$from/g; s/@TO@/$to/g; s/@USER@/$user/g" bench/set_based/postgresql.sql \
  >"$work/set-pg.sql"
rewrite() {  # DB FILE
  local start end
  start=$(date +%s.%N)
  case $1 in
    postgresql://*)
      /usr/bin/time -f '%M' -o "$work/peak" psql -qAt -v ON_ERROR_STOP=1 -1 "$1" \
        -f "$work/set-pg.sql" >"$work/out" 2>&1 ;;
    *)
      { echo '.bail on'; echo 'begin;'; cat "$work/set-sqlite.sql"; echo 'commit;'; } |
        /usr/bin/time -f '%M' -o "$work/peak" sqlite3 "$1" >"$work/out" 2>&1 ;;
  esac || { cat "$work/out" >&2; echo "targets: the rewrite failed on $1" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$work/peak")" >>"$2"
}

# The first re-post replaces the demo's first-posted ledger; the rounds then all start from the
# job's own. The rewrite's database is a copy of the job's after it.
log "first re-posts"
for db in "$sqliteDb" "$sqliteView" "$pgDb" "$pgView" "$netDb"; do
  run "$erphost" repost "$db" "$work/first"
done
cp "$sqliteDb" "$sqliteSet"
# A template must have no sessions: the last re-post's may still be closing.
for attempt in $(seq 50); do
  psql -qAt "$fast" -c "create database rewrite template modes" >/dev/null 2>"$work/out" && break
  ((attempt < 50)) || { cat "$work/out" >&2; exit 1; }
  sleep 0.1
done
pgSet=${fast/\/postgres\?//rewrite?}

# The ledger rows of the range, every column quoted so that a type shows (SQLite), one a line.
range="KCA001 in ('43', '44', '33') and KCA005 >= '$from' and KCA005 <= '$to'"
dump() {  # DB FILE
  local quote=quote
  case $1 in postgresql://*) quote=quote_nullable ;; esac
  local columns
  columns=$(for i in $(seq -w 1 30) 901 043; do printf '%s(KCA%03d),' "$quote" "$((10#$i))"; done)
  columns=${columns%,}
  case $1 in
    postgresql://*) psql -qAt -F $'\x1f' "$1" -c "select $columns from JSKKCA where $range" >"$2" ;;
    *) sqlite3 -separator $'\x1f' "$1" "select $columns from JSKKCA where $range" >"$2" ;;
  esac
}
log "the rewrite's rows against the job's"
rewrite "$sqliteSet" "$work/first"
rewrite "$pgSet" "$work/first"
dump "$sqliteDb" "$work/job-sqlite" && dump "$sqliteSet" "$work/set-sqlite"
dump "$pgDb" "$work/job-pg" && dump "$pgSet" "$work/set-pg"
sameSqlite=$(python3 bench/set_based/compare.py "$work/job-sqlite" "$work/set-sqlite" || true)
samePg=$(python3 bench/set_based/compare.py "$work/job-pg" "$work/set-pg" || true)
rows=$(wc -l <"$work/job-sqlite")
rowsPg=$(wc -l <"$work/job-pg")

# The cases of a round: NAME|KIND|DB|OPTIONS, KIND a command of erphost or "rewrite"; "other"
# marks the other build's default run, right after this build's in even rounds, right before it
# in odd ones, so that neither always follows the same neighbour.
cases=(
  "sqlite-default|repost|$sqliteDb|" "sqlite-check|check|$sqliteDb|"
  "sqlite-repair|repair|$sqliteDb|" "sqlite-view|repost|$sqliteView|"
  "sqlite-rewrite|rewrite|$sqliteSet|"
  "pg-default|repost|$pgDb|" "pg-atomic|repost|$pgDb|--atomic" "pg-check|check|$pgDb|"
  "pg-repair|repair|$pgDb|" "pg-view|repost|$pgView|" "pg-rewrite|rewrite|$pgSet|"
  "net-default|repost|$netDb|" "net-atomic|repost|$netDb|--atomic" "net-check|check|$netDb|"
  "net-repair|repair|$netDb|"
)
for ((r = 0; r < runs; ++r)); do
  log "round $((r + 1)) of $runs"
  for c in "${cases[@]}"; do
    IFS='|' read -r name kind db options <<<"$c"
    if [ "$kind" = rewrite ]; then
      rewrite "$db" "$work/this-$name"
      continue
    fi
    withOther=0
    [ -n "$other" ] && [[ $name == sqlite-default || $name == pg-default ]] && withOther=1
    # shellcheck disable=SC2086
    ((withOther && r % 2 == 1)) && run "$other" "$kind" "$db" "$work/other-$name" $options
    # shellcheck disable=SC2086
    run "$erphost" "$kind" "$db" "$work/this-$name" $options
    # shellcheck disable=SC2086
    ((withOther && r % 2 == 0)) && run "$other" "$kind" "$db" "$work/other-$name" $options
  done
done

# Peak memory of one re-post of a large demo company on each backend.
if ((memory)); then
  log "memory: demo companies of $memoryLines lines"
  memorySqlite=$work/memory.sqlite memoryPg=$(newdb "$fast" memory)
  init "$memorySqlite" "$memoryLines"
  init "$memoryPg" "$memoryLines"
  log "memory: the re-posts"
  run "$erphost" repost "$memorySqlite" "$work/this-memory-sqlite"
  run "$erphost" repost "$memoryPg" "$work/this-memory-pg"
fi
log "done"

seconds() {  # BUILD CASE: the median, or "" when the case did not run
  [ -f "$work/$1-$2" ] && awk '{print $1}' "$work/$1-$2" | median | xargs printf '%.3f' || echo ''
}
peak() {  # BUILD CASE: the largest peak resident size of the runs, MB
  [ -f "$work/$1-$2" ] && awk '{print $2 / 1024}' "$work/$1-$2" | sort -n | tail -n 1 |
    xargs printf '%.1f' || echo ''
}
number='^[0-9]+([.][0-9]*)?$'
ratio() {  # A B: A / B to two places, or "—"
  [[ $1 =~ $number && $2 =~ $number ]] && printf '%.2f' "$(echo "$1 / $2" | bc -l)" || echo '—'
}
perRow() {  # SECONDS ROWS: microseconds per ledger row
  [[ $1 =~ $number ]] && printf '%.2f' "$(echo "$1 * 1000000 / $2" | bc -l)" || echo '—'
}

echo
echo "medians of $runs runs, $lines demo lines ($rows ledger rows on SQLite, $rowsPg on PostgreSQL)"
echo "this = $shownErphost${other:+; other = $shownOther}; $delay us each way through the proxy"
echo "rewrite's rows against the job's: SQLite: $sameSqlite; PostgreSQL: $samePg"
echo
printf '%-44s %9s %9s %9s %9s\n' "case" "this (s)" "peak MB" "other (s)" "other MB"
label() {
  case $1 in
    sqlite-*) printf 'SQLite %s' "${1#sqlite-}" ;;
    pg-*) printf 'PostgreSQL local %s' "${1#pg-}" ;;
    net-*) printf 'PostgreSQL at %s us each way %s' "$delay" "${1#net-}" ;;
  esac
}
for c in "${cases[@]}"; do
  IFS='|' read -r name _ <<<"$c"
  differed=''
  [ -f "$work/this-$name.differed" ] &&
    differed=" (ledger differed in $(wc -l <"$work/this-$name.differed") runs)"
  printf '%-44s %9s %9s %9s %9s%s\n' "$(label "$name")" "$(seconds this "$name")" \
    "$(peak this "$name")" "$(seconds other "$name")" "$(peak other "$name")" "$differed"
done
if ((memory)); then
  printf '%-44s %9s %9s\n' "SQLite default, $memoryLines lines" "$(seconds this memory-sqlite)" \
    "$(peak this memory-sqlite)"
  printf '%-44s %9s %9s\n' "PostgreSQL local default, $memoryLines lines" \
    "$(seconds this memory-pg)" "$(peak this memory-pg)"
fi

echo
printf '%-62s %8s %8s  %s\n' "ratio (or figure)" "value" "target" "met"
check() {  # LABEL VALUE TARGET: the target is an upper bound
  local met='—'
  [[ $2 =~ $number ]] && met=$( (($(echo "$2 <= $3" | bc -l))) && echo yes || echo NO)
  printf '%-62s %8s %8s  %s\n' "$1" "$2" "<= $3" "$met"
}
s() { seconds this "$1"; }
check "PostgreSQL --atomic / default" "$(ratio "$(s pg-atomic)" "$(s pg-default)")" 1.2
for mode in default atomic check repair; do
  check "PostgreSQL $mode at $delay us each way / local" \
    "$(ratio "$(s "net-$mode")" "$(s "pg-$mode")")" 1.5
done
for backend in sqlite pg; do
  name=SQLite && [ "$backend" = pg ] && name=PostgreSQL
  n=$rows && [ "$backend" = pg ] && n=$rowsPg
  check "$name check / repost" "$(ratio "$(s "$backend-check")" "$(s "$backend-default")")" 1.0
  check "$name repair / check" "$(ratio "$(s "$backend-repair")" "$(s "$backend-check")")" 1.1
  check "$name with the view / without" \
    "$(ratio "$(s "$backend-view")" "$(s "$backend-default")")" 1.25
  job=$(perRow "$(s "$backend-default")" "$n") floor=$(perRow "$(s "$backend-rewrite")" "$n")
  check "$name job per row / rewrite per row ($job / $floor us)" "$(ratio "$job" "$floor")" 1.5
  [ -z "$other" ] ||
    check "$name default, this / other" \
      "$(ratio "$(s "$backend-default")" "$(seconds other "$backend-default")")" 1.0
  ((memory == 0)) ||
    check "$name peak MB of a re-post of $memoryLines lines" "$(peak this "memory-$backend")" 50
done
echo
echo "ran $(($(date +%s) - began)) s"
