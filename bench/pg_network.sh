#!/usr/bin/env bash
# Re-post time on PostgreSQL beside SQLite, on the fast test server and on a durable one, direct
# and through pg_delay_proxy (a delay each way, as a network adds), with the round trips per
# ledger row the proxy counts. A second erphost (another build, e.g. of an older commit) can
# run side by side: every figure is a median of RUNS runs, the two builds alternating.
#
#   bench/pg_network.sh ERPHOST PROXY [OTHER_ERPHOST] [LINES] [PROXY_LINES] [RUNS] [DELAY_US]
set -euo pipefail
cd "$(dirname "$0")/.."
erphost=$1 proxy=$2 other=${3:-} lines=${4:-20000} proxyLines=${5:-2000} runs=${6:-3}
delay=${7:-250}
work=$(mktemp -d "${TMPDIR:-/tmp}/varnex-pgnet.XXXXXX")
servers=()
cleanup() {
  [ -n "${proxyPid:-}" ] && kill "$proxyPid" 2>/dev/null || true
  for uri in "${servers[@]}"; do ./scripts/pg-test-server.sh stop "$uri" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fast=$(./scripts/pg-test-server.sh start); servers+=("$fast")
durable=$(./scripts/pg-test-server.sh start --durable); servers+=("$durable")
socketOf() { local dir=${1##*host=}; echo "${dir%%&*}/.s.PGSQL.5432"; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Seconds of one re-post of DB with binary BIN.
repost() {
  local bin=$1 db=$2 start end
  start=$(date +%s.%N)
  "$bin" repost --quiet --db "$db" --from 20261101 --to 20261231 >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "pg_network: re-post failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# NAME DB LINES: init, then RUNS re-posts per build, alternating; prints medians and ratio.
measure() {
  local name=$1 db=$2 n=$3 mine=() theirs=()
  "$erphost" init --db "$db" --demo --lines "$n" >/dev/null 2>&1
  for ((r = 0; r < runs; ++r)); do
    mine+=("$(repost "$erphost" "$db")")
    [ -n "$other" ] && theirs+=("$(repost "$other" "$db")")
  done
  local m t
  m=$(printf '%s\n' "${mine[@]}" | median)
  if [ -n "$other" ]; then
    t=$(printf '%s\n' "${theirs[@]}" | median)
    printf '%-34s %7s lines  this %8.3f s  other %8.3f s  other/this %5.2f\n' "$name" "$n" "$m" "$t" \
      "$(echo "$t / $m" | bc -l)"
  else
    printf '%-34s %7s lines  this %8.3f s\n' "$name" "$n" "$m"
  fi
}

newdb() {  # a fresh database on the server of URI, its URI printed
  local uri=$1 name=$2
  psql -qAt "$uri" -c "drop database if exists $name" -c "create database $name" >/dev/null
  echo "${uri/\/postgres\?//$name?}"
}

measure "SQLite" "$work/demo.sqlite" "$lines"
measure "PostgreSQL fast (unix socket)" "$(newdb "$fast" bench_fast)" "$lines"
measure "PostgreSQL durable (unix socket)" "$(newdb "$durable" bench_durable)" "$lines"

# Through the proxy: a TCP port in front of the fast server.
port=$((20000 + RANDOM % 20000))
"$proxy" "$port" "$(socketOf "$fast")" "$delay" 2>"$work/proxy.log" &
proxyPid=$!
sleep 0.3
viaProxy="postgresql://postgres@127.0.0.1:$port/bench_proxy"
newdb "$fast" bench_proxy >/dev/null
measure "PostgreSQL fast, ${delay} us each way" "$viaProxy" "$proxyLines"
measure "SQLite" "$work/small.sqlite" "$proxyLines"

# Round trips per ledger row: one re-post of each build through the proxy, counted.
for bin in "$erphost" ${other:+"$other"}; do
  kill -USR1 "$proxyPid"; sleep 0.2
  repost "$bin" "$viaProxy" >/dev/null
  kill -USR1 "$proxyPid"; sleep 0.2
  trips=$(tail -1 "$work/proxy.log" | awk '{print $3}')
  ledger=$(psql -qAt "${fast/\/postgres\?//bench_proxy?}" -c "select count(*) from JSKKCA")
  printf 'round trips per ledger row (%s): %s / %s = %.2f\n' "$bin" "$trips" "$ledger" \
    "$(echo "$trips / $ledger" | bc -l)"
done
