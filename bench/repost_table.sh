#!/usr/bin/env bash
# The whole-process re-post figures, one table: SQLite by default and with --atomic, PostgreSQL
# on a fast local server (test settings), on a durable one (fsync and synchronous_commit on)
# and through pg_delay_proxy (a delay each way, as a network adds). Every figure is the median
# of --runs whole `erphost repost` processes, the cases interleaved run by run so that a slow
# spell of the shared machine falls on all alike; the peak memory is the largest of the runs.
# A second erphost (--other, e.g. a build of an older commit) runs beside this one in each round.
#
#   bench/repost_table.sh --erphost BIN --proxy BIN [--other BIN] [--lines 20000,100000]
#                         [--net-lines 20000] [--runs 5] [--delay-us 250]
#
# It starts its own two servers (scripts/pg-test-server.sh) and removes them afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
erphost='' proxy='' other='' lines=20000,100000 netLines=20000 runs=5 delay=250
while [ $# -gt 0 ]; do
  case $1 in
    --erphost) erphost=$2 ;;
    --proxy) proxy=$2 ;;
    --other) other=$2 ;;
    --lines) lines=$2 ;;
    --net-lines) netLines=$2 ;;
    --runs) runs=$2 ;;
    --delay-us) delay=$2 ;;
    *) echo "repost_table: unknown argument $1" >&2; exit 64 ;;
  esac
  shift 2
done
[ -x "$erphost" ] && [ -x "$proxy" ] || { echo "repost_table: give --erphost and --proxy" >&2; exit 64; }

source bench/pg-bench-servers.sh
start_bench_servers varnex-table
start_delay_proxy "$proxy" "$delay"

maximum() { sort -n | tail -n 1; }

# The cases: NAME|LINES|DATABASE|OPTIONS, each on a demo company of its own.
cases=()
for n in ${lines//,/ }; do
  cases+=("sqlite-$n|$n|$work/demo-$n.sqlite|")
  cases+=("atomic-$n|$n|$work/atomic-$n.sqlite|--atomic")
  cases+=("pg-$n|$n|$(newdb "$fast" "fast_$n")|")
done
cases+=("durable-$netLines|$netLines|$(newdb "$durable" durable)|")
newdb "$fast" network >/dev/null
cases+=("net-$netLines|$netLines|postgresql://postgres@127.0.0.1:$port/network|")

for c in "${cases[@]}"; do
  IFS='|' read -r name n db options <<<"$c"
  "$erphost" init --db "$db" --demo --lines "$n" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "repost_table: init failed ($name)" >&2; exit 1; }
  # A server analyses fresh tables only after a while: without it the first plans are poor.
  case $db in postgresql://*) psql -qAt "$db" -c analyze >/dev/null ;; esac
done

# One re-post of DB by BIN: appends "seconds peak-kB" to FILE.
repost() {
  local bin=$1 db=$2 file=$3 start end
  shift 3
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak" "$bin" repost --quiet --db "$db" --from 20261101 \
    --to 20261231 --user bench "$@" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "repost_table: a re-post failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$work/peak")" >>"$file"
}

for ((r = 0; r < runs; ++r)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r name n db options <<<"$c"
    # shellcheck disable=SC2086
    repost "$erphost" "$db" "$work/this-$name" $options
    # shellcheck disable=SC2086
    [ -z "$other" ] || repost "$other" "$db" "$work/other-$name" $options
  done
done

rows=$(psql -qAt "${fast/\/postgres\?//network?}" -c "select count(*) from JSKKCA where KCA901 = 'bench'" 2>/dev/null || echo 0)
seconds() {
  [ -f "$work/$1-$2" ] && awk '{print $1}' "$work/$1-$2" | median | xargs printf '%.3f' || echo ''
}
peak() {
  [ -f "$work/$1-$2" ] && awk '{print $2 / 1024}' "$work/$1-$2" | maximum | xargs printf '%.1f' ||
    echo ''
}
# A / B to two places, or "—" when either is not a figure (no --other).
ratio() {
  local number='^[0-9]+([.][0-9]*)?$'
  [[ $1 =~ $number && $2 =~ $number ]] && printf '%.2f' "$(echo "$1 / $2" | bc -l)" || echo '—'
}

echo "medians of $runs runs; this = $erphost${other:+, other = $other}; delay $delay us each way"
printf '%-44s %10s %10s %12s %12s\n' "measure (demo lines)" "this" "other" "other/this" "peak MB"
line() {  # LABEL THIS OTHER PEAK
  printf '%-44s %10s %10s %12s %12s\n' "$1" "$2" "${3:-—}" "$(ratio "$3" "$2")" "${4:-}"
}
for n in ${lines//,/ }; do
  s=$(seconds this "sqlite-$n") a=$(seconds this "atomic-$n") p=$(seconds this "pg-$n")
  so=$(seconds other "sqlite-$n") ao=$(seconds other "atomic-$n") po=$(seconds other "pg-$n")
  line "SQLite $n, default (s)" "$s" "$so" "$(peak this "sqlite-$n")"
  line "SQLite $n, --atomic (s)" "$a" "$ao" "$(peak this "atomic-$n")"
  line "  SQLite default / --atomic, $n" "$(ratio "$s" "$a")" "$(ratio "$so" "$ao")"
  line "PostgreSQL $n, default (s)" "$p" "$po" "$(peak this "pg-$n")"
  line "  PostgreSQL / SQLite, $n" "$(ratio "$p" "$s")" "$(ratio "$po" "$so")"
done
n=$netLines
line "PostgreSQL $n, durable server (s)" "$(seconds this "durable-$n")" "$(seconds other "durable-$n")" "$(peak this "durable-$n")"
t=$(seconds this "net-$n") o=$(seconds other "net-$n")
line "PostgreSQL $n at $delay us each way (s)" "$t" "$o" "$(peak this "net-$n")"
if [ "$rows" -gt 0 ]; then
  line "  rows/s at $delay us each way ($rows rows)" "$(echo "$rows / $t" | bc)" \
    "$([ -n "$o" ] && echo "$rows / $o" | bc)"
fi
