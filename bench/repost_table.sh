#!/usr/bin/env bash
# The whole-process re-post figures, one table: SQLite by default and with --atomic, PostgreSQL
# on a fast local server (test settings), on a durable one (fsync and synchronous_commit on)
# and through pg_delay_proxy (a delay each way, as a network adds). Every figure is the median
# of --runs whole `erphost repost` processes, the cases interleaved run by run so that a slow
# spell of the shared machine falls on all alike; the peak memory is the largest of the runs.
# For PostgreSQL the server's own CPU time per run is shown as well (its sessions', counted by
# the postmaster that reaps them): work no client can save, set against SQLite's whole run.
# A second erphost (--other, e.g. a build of an older commit) runs beside this one in each round.
# With --replay (statement_replay) each case's floor is measured in the same rounds: the
# statements that reached the database in one traced re-post of this erphost, replayed straight
# on the same database (through the proxy for the network case) in one transaction.
#
#   bench/repost_table.sh --erphost BIN --proxy BIN [--replay BIN] [--other BIN]
#                         [--lines 20000,100000] [--net-lines 20000] [--runs 5] [--delay-us 250]
#
# It starts its own two servers (scripts/pg-test-server.sh) and removes them afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
erphost='' proxy='' replay='' other='' lines=20000,100000 netLines=20000 runs=5 delay=250
while [ $# -gt 0 ]; do
  case $1 in
    --erphost) erphost=$2 ;;
    --proxy) proxy=$2 ;;
    --replay) replay=$2 ;;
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
[ -z "$replay" ] || [ -x "$replay" ] || { echo "repost_table: --replay $replay is no program" >&2; exit 64; }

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

# The CPU seconds of the ended sessions of DB's server, as its postmaster, which reaps them,
# counts them; "" for SQLite. The network case's server is the fast one behind the proxy.
serverSeconds() {
  local dir
  case $1 in
    *host=*) dir=${1##*host=} ;;
    postgresql://*) dir=${fast##*host=} ;;
    *) return 0 ;;
  esac
  awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f\n", ($16 + $17) / hz}' \
    "/proc/$(head -n 1 "$dir/data/postmaster.pid")/stat"
}

# One re-post of DB by BIN: appends "seconds peak-kB [server-seconds]" to FILE.
repost() {
  local bin=$1 db=$2 file=$3 start end before after
  shift 3
  before=$(serverSeconds "$db")
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/peak" "$bin" repost --quiet --db "$db" --from 20261101 \
    --to 20261231 --user bench "$@" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "repost_table: a re-post failed" >&2; exit 1; }
  end=$(date +%s.%N)
  after=''
  if [ -n "$before" ]; then
    # The run's sessions end just after it: counted once the figure holds still.
    after=$(serverSeconds "$db")
    for _ in $(seq 40); do
      sleep 0.05
      [ "$(serverSeconds "$db")" = "$after" ] && break
      after=$(serverSeconds "$db")
    done
    after=$(echo "$after - $before" | bc -l)
  fi
  echo "$(echo "$end - $start" | bc -l) $(tail -n 1 "$work/peak") $after" >>"$file"
}

# The ledger rows a re-post wrote, from its report.
written() {
  python3 -c 'import json, sys; print(sum(p["written"] or 0 for p in json.load(open(sys.argv[1]))["passes"]))' "$1"
}

# The floors' traces: one re-post of each case by this erphost, its statements traced. It
# rewrites the ledger as every re-post does, so the timed rounds still start from the same.
if [ -n "$replay" ]; then
  for c in "${cases[@]}"; do
    IFS='|' read -r name n db options <<<"$c"
    # shellcheck disable=SC2086
    repost "$erphost" "$db" "$work/traced-$name" $options --trace-sql "$work/trace-$name" \
      --report "$work/report-$name"
    written "$work/report-$name" >"$work/written-$name"
  done
fi

# One replay of case NAME's trace on DB: appends its seconds to floor-NAME. It commits what the
# job wrote, so the ledger after it is the one a re-post leaves; its deletes and inserts must
# change as many ledger rows as the traced re-post wrote, or it did not replay that run.
floor() {
  local name=$1 db=$2 out rows
  "$replay" --db "$db" --trace "$work/trace-$name" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "repost_table: a replay failed ($name)" >&2; exit 1; }
  out=$(cat "$work/out") rows=$(cat "$work/written-$name")
  [[ $out == *" deleted=$rows inserted=$rows" ]] ||
    { echo "repost_table: the replay of $name changed other rows than the $rows the job wrote: $out" >&2; exit 1; }
  out=${out#seconds=}
  echo "${out%% *}" >>"$work/floor-$name"
}

for ((r = 0; r < runs; ++r)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r name n db options <<<"$c"
    # Every other round the other erphost goes first, so that neither always follows the same
    # neighbour (the floor, or the case before).
    if ((r % 2 == 1)) && [ -n "$other" ]; then
      # shellcheck disable=SC2086
      repost "$other" "$db" "$work/other-$name" $options
      # shellcheck disable=SC2086
      repost "$erphost" "$db" "$work/this-$name" $options
    else
      # shellcheck disable=SC2086
      repost "$erphost" "$db" "$work/this-$name" $options
      # shellcheck disable=SC2086
      [ -z "$other" ] || repost "$other" "$db" "$work/other-$name" $options
    fi
    [ -z "$replay" ] || floor "$name" "$db"
  done
done

rows=$(psql -qAt "${fast/\/postgres\?//network?}" -c "select count(*) from JSKKCA where KCA901 = 'bench'" 2>/dev/null || echo 0)
seconds() {
  [ -f "$work/$1-$2" ] && awk '{print $1}' "$work/$1-$2" | median | xargs printf '%.3f' || echo ''
}
floorOf() { seconds floor "$1"; }
serverOf() {
  [ -f "$work/$1-$2" ] && awk 'NF > 2 {print $3}' "$work/$1-$2" | median | xargs printf '%.3f' ||
    echo ''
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
printf '%-44s %10s %10s %12s %12s' "measure (demo lines)" "this" "other" "other/this" "peak MB"
[ -z "$replay" ] || printf ' %10s %11s %11s' "floor" "this/floor" "other/floor"
printf '\n'
line() {  # LABEL THIS OTHER PEAK FLOOR
  printf '%-44s %10s %10s %12s %12s' "$1" "$2" "${3:-—}" "$(ratio "$3" "$2")" "${4:-}"
  if [ -n "${5:-}" ]; then
    printf ' %10s %11s %11s' "$5" "$(ratio "$2" "$5")" "$(ratio "$3" "$5")"
  fi
  printf '\n'
}
case_line() {  # LABEL CASE: a case's figures
  line "$1" "$(seconds this "$2")" "$(seconds other "$2")" "$(peak this "$2")" "$(floorOf "$2")"
}
for n in ${lines//,/ }; do
  s=$(seconds this "sqlite-$n") a=$(seconds this "atomic-$n") p=$(seconds this "pg-$n")
  so=$(seconds other "sqlite-$n") ao=$(seconds other "atomic-$n") po=$(seconds other "pg-$n")
  case_line "SQLite $n, default (s)" "sqlite-$n"
  case_line "SQLite $n, --atomic (s)" "atomic-$n"
  line "  SQLite default / --atomic, $n" "$(ratio "$s" "$a")" "$(ratio "$so" "$ao")"
  case_line "PostgreSQL $n, default (s)" "pg-$n"
  line "  PostgreSQL / SQLite, $n" "$(ratio "$p" "$s")" "$(ratio "$po" "$so")"
  sp=$(serverOf this "pg-$n") spo=$(serverOf other "pg-$n")
  line "  server CPU of the PostgreSQL run (s)" "$sp" "$spo"
  line "  server CPU / SQLite default, $n" "$(ratio "$sp" "$s")" "$(ratio "$spo" "$so")"
done
n=$netLines
case_line "PostgreSQL $n, durable server (s)" "durable-$n"
t=$(seconds this "net-$n") o=$(seconds other "net-$n")
case_line "PostgreSQL $n at $delay us each way (s)" "net-$n"
if [ "$rows" -gt 0 ]; then
  line "  rows/s at $delay us each way ($rows rows)" "$(echo "$rows / $t" | bc)" \
    "$([ -n "$o" ] && echo "$rows / $o" | bc)"
fi
