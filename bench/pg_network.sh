#!/usr/bin/env bash
# Re-post time on PostgreSQL beside SQLite: on the fast test server, on a durable one (fsync and
# synchronous_commit on), and through pg_delay_proxy (a delay each way, as a network adds), with
# the round trips per ledger row the proxy counts. A second erphost (another build, e.g. of an
# older commit) runs side by side, the two alternating; every figure is a median of --runs runs.
#
#   bench/pg_network.sh --erphost BIN --proxy BIN [--other BIN] [--lines 20000,100000]
#                       [--net-lines 2000] [--durable-lines 2000] [--runs 3] [--delay-us 250]
#
# It starts its own two servers (scripts/pg-test-server.sh) and removes them afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
erphost='' proxy='' other='' lines=20000 netLines=2000 durableLines=2000 runs=3 delay=250
while [ $# -gt 0 ]; do
  case $1 in
    --erphost) erphost=$2 ;;
    --proxy) proxy=$2 ;;
    --other) other=$2 ;;
    --lines) lines=$2 ;;
    --net-lines) netLines=$2 ;;
    --durable-lines) durableLines=$2 ;;
    --runs) runs=$2 ;;
    --delay-us) delay=$2 ;;
    *) echo "pg_network: unknown argument $1" >&2; exit 64 ;;
  esac
  shift 2
done
[ -x "$erphost" ] && [ -x "$proxy" ] || { echo "pg_network: give --erphost and --proxy" >&2; exit 64; }

source bench/pg-bench-servers.sh
start_bench_servers varnex-pgnet

# Seconds of one re-post of DB by BIN, with further options.
repost() {
  local bin=$1 db=$2 start end
  shift 2
  start=$(date +%s.%N)
  "$bin" repost --quiet --db "$db" --from 20261101 --to 20261231 "$@" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "pg_network: a re-post failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# LABEL DB LINES [OPTIONS...]: a demo company, then --runs re-posts by each build, alternating.
# Prints the medians (seconds) and sets MINE and THEIRS to them.
measure() {
  local label=$1 db=$2 n=$3 mine=() theirs=()
  shift 3
  "$erphost" init --db "$db" --demo --lines "$n" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "pg_network: init failed ($label)" >&2; exit 1; }
  # A server analyses fresh tables only after a while: without it the first plans are poor.
  case $db in postgresql://*) psql -qAt "$db" -c analyze >/dev/null ;; esac
  for ((r = 0; r < runs; ++r)); do
    mine+=("$(repost "$erphost" "$db" "$@")")
    [ -n "$other" ] && theirs+=("$(repost "$other" "$db" "$@")")
  done
  MINE=$(printf '%s\n' "${mine[@]}" | median)
  THEIRS=''
  printf '%-40s %7s lines  this %8.3f s' "$label" "$n" "$MINE"
  if [ -n "$other" ]; then
    THEIRS=$(printf '%s\n' "${theirs[@]}" | median)
    printf '  other %8.3f s  other/this %5.2f' "$THEIRS" "$(echo "$THEIRS / $MINE" | bc -l)"
  fi
  printf '\n'
}
ratio() { printf '%-40s %s\n' "$1" "$(echo "scale=2; $2 / $3" | bc -l)"; }

echo "medians of $runs runs; this = $erphost${other:+, other = $other}"
for n in ${lines//,/ }; do
  measure "SQLite" "$work/demo-$n.sqlite" "$n"; sqlite=$MINE sqliteOther=$THEIRS
  measure "PostgreSQL, fast server, unix socket" "$(newdb "$fast" "fast_$n")" "$n"
  ratio "  PostgreSQL / SQLite, this" "$MINE" "$sqlite"
  [ -n "$other" ] && ratio "  PostgreSQL / SQLite, other" "$THEIRS" "$sqliteOther"
done

n=$durableLines
measure "SQLite" "$work/durable-$n.sqlite" "$n"; sqlite=$MINE
measure "PostgreSQL, durable server" "$(newdb "$durable" durable)" "$n"
ratio "  PostgreSQL durable / SQLite, this" "$MINE" "$sqlite"
other='' measure "PostgreSQL, durable server, --atomic" "$(newdb "$durable" durable_atomic)" "$n" --atomic
ratio "  PostgreSQL durable --atomic / SQLite" "$MINE" "$sqlite"

# Through the proxy: a TCP port on the loopback in front of the fast server's socket.
start_delay_proxy "$proxy" "$delay"
n=$netLines
newdb "$fast" network >/dev/null
viaProxy="postgresql://postgres@127.0.0.1:$port/network"
measure "SQLite" "$work/network-$n.sqlite" "$n"; sqlite=$MINE
measure "PostgreSQL, ${delay} us each way" "$viaProxy" "$n"
ratio "  network / SQLite, this" "$MINE" "$sqlite"
if [ -n "$other" ]; then
  ratio "  rows per second, this / other" "$THEIRS" "$MINE"
fi
newdb "$fast" network_atomic >/dev/null
other='' measure "PostgreSQL, ${delay} us each way, --atomic" "${viaProxy}_atomic" "$n" --atomic

# Round trips per ledger row: one re-post by each build through the proxy, counted there.
ledger=$(psql -qAt "${fast/\/postgres\?//network?}" -c "select count(*) from JSKKCA")
for bin in "$erphost" ${other:+"$other"}; do
  for options in "" "--atomic"; do
    [ "$bin" != "$erphost" ] && [ -n "$options" ] && continue
    kill -USR1 "$proxyPid"; sleep 0.2
    repost "$bin" "$viaProxy" $options >/dev/null
    kill -USR1 "$proxyPid"; sleep 0.2
    trips=$(tail -1 "$work/proxy.log" | awk '{print $3}')
    printf 'round trips per ledger row, %s %s: %s / %s = %.2f\n' "$bin" "$options" "$trips" \
      "$ledger" "$(echo "$trips / $ledger" | bc -l)"
  done
done
