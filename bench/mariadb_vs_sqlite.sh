#!/usr/bin/env bash
# A default re-post of one demo company on SQLite and on MariaDB through ODBC, side by side:
# each --runs times as a whole `erphost repost` process, the two interleaved run by run so that a
# slow spell of the shared machine falls on both; medians and their ratio. It starts its own
# private MariaDB server (scripts/mariadb-test-server.sh) and removes it afterwards.
# With --proxy (bench/pg_delay_proxy.cpp, a plain TCP relay), the same re-post on MariaDB also
# reaches the server through a TCP port on loopback that holds every chunk --delay-us each way,
# interleaved with the others, against the local (unix socket) time. For the local MariaDB runs
# it also prints where the time went: the CPU seconds of erphost (user and system) and of the
# whole server process (all its threads, from /proc) during each run, medians.
#
#   bench/mariadb_vs_sqlite.sh --erphost BIN [--proxy BIN] [--delay-us 250] [--lines 20000]
#                              [--runs 5]
set -euo pipefail
cd "$(dirname "$0")/.."
erphost='' proxy='' delay=250 lines=20000 runs=5
while [ $# -gt 0 ]; do
  case $1 in
    --erphost) erphost=$2 ;;
    --proxy) proxy=$2 ;;
    --delay-us) delay=$2 ;;
    --lines) lines=$2 ;;
    --runs) runs=$2 ;;
    *) echo "mariadb_vs_sqlite: unknown argument $1" >&2; exit 64 ;;
  esac
  shift 2
done
[ -x "$erphost" ] || { echo "mariadb_vs_sqlite: give --erphost" >&2; exit 64; }
erphost=$(realpath "$erphost")
[ -z "$proxy" ] || [ -x "$proxy" ] || { echo "mariadb_vs_sqlite: $proxy is no program" >&2; exit 64; }

work=$(mktemp -d)
# The runs keep their history in the scratch folder, so a bench leaves the user's own alone.
export XDG_STATE_HOME="$work/state"
target=$(scripts/mariadb-test-server.sh start)
proxyPid=''
trap '[ -z "$proxyPid" ] || kill "$proxyPid" 2>/dev/null || true
  scripts/mariadb-test-server.sh stop "$target" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
delayed=''
if [ -n "$proxy" ]; then
  socket=${target#*Socket=} socket=${socket%%;*}
  port=$((20000 + RANDOM % 20000))
  "$proxy" "$port" "$socket" "$delay" 2>"$work/proxy.log" &
  proxyPid=$!
  sleep 0.3
  delayed="odbc:Driver=MariaDB Unicode;Server=127.0.0.1;Port=$port;Database=erp;UID=root"
fi

sqlite=$work/demo.sqlite
for db in "$sqlite" "$target"; do
  "$erphost" init --db "$db" --demo --lines "$lines" >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; echo "mariadb_vs_sqlite: init failed" >&2; exit 1; }
done

socket=${target#*Socket=} socket=${socket%%;*}
serverPid=$(cat "${socket%/mariadb.sock}/mariadbd.pid")
ticks=$(getconf CLK_TCK)
serverCpu() { awk -v t="$ticks" '{printf "%.3f\n", ($14 + $15) / t}' "/proc/$serverPid/stat"; }
TIMEFORMAT='%3U + %3S'
repost() {  # DB FILE
  local start end server
  start=$(date +%s.%N) server=$(serverCpu)
  { time "$erphost" repost --quiet --db "$1" --from 20261101 --to 20261231 --user bench \
      >"$work/out" 2>&1; } 2>"$work/cpu" ||
    { cat "$work/out" >&2; echo "mariadb_vs_sqlite: repost failed" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc >>"$2"
  if [ "$1" = "$target" ]; then
    bc <"$work/cpu" >>"$2.client"
    echo "$(serverCpu) - $server" | bc >>"$2.server"
  fi
  # The proxy counts the round trips it carried; SIGUSR1 prints them and starts again at 0.
  if [ "$1" = "$delayed" ]; then
    kill -USR1 "$proxyPid"
    sleep 0.2
    tail -n 1 "$work/proxy.log" | awk '{print $NF}' >>"$2.trips"
  fi
}
# One run of each first: the demo's first-posted ledger is not the job's.
repost "$sqlite" "$work/warm"
repost "$target" "$work/warm"
[ -z "$delayed" ] || repost "$delayed" "$work/warm"
for ((r = 1; r <= runs; r++)); do
  if ((r % 2)); then
    repost "$sqlite" "$work/sqlite"; repost "$target" "$work/mariadb"
    [ -z "$delayed" ] || repost "$delayed" "$work/delayed"
  else
    [ -z "$delayed" ] || repost "$delayed" "$work/delayed"
    repost "$target" "$work/mariadb"; repost "$sqlite" "$work/sqlite"
  fi
done
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
s=$(median <"$work/sqlite") m=$(median <"$work/mariadb")
printf 'medians of %d runs, %d demo lines\n' "$runs" "$lines"
printf '%-32s %8.3f s\n' "SQLite default" "$s" "MariaDB (ODBC) default" "$m"
printf '%-32s %8.2f   (target <= 2.0)\n' "MariaDB / SQLite" "$(echo "$m / $s" | bc -l)"
printf '%-32s %8.3f s\n' "  its CPU: erphost" "$(median <"$work/mariadb.client")" \
  "  its CPU: MariaDB server" "$(median <"$work/mariadb.server")"
if [ -n "$delayed" ]; then
  d=$(median <"$work/delayed")
  printf '%-32s %8.3f s\n' "MariaDB at $delay us each way" "$d"
  printf '%-32s %8d\n' "  its round trips" "$(median <"$work/delayed.trips")"
  printf '%-32s %8.2f   (target <= 2.0)\n' "MariaDB delayed / local" "$(echo "$d / $m" | bc -l)"
fi
