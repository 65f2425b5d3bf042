#!/usr/bin/env bash
# Starts or stops a private MariaDB server for the tests: a fresh data directory in a temporary
# folder, reachable only through a unix socket inside that folder (no TCP port, nothing shared).
#
#   scripts/mariadb-test-server.sh start           prints the ODBC target of its database `erp`
#                                                  (also written to DIR/target)
#   scripts/mariadb-test-server.sh start --durable the same with the log flushed at every commit
#                                                  and the doublewrite buffer on, as a production
#                                                  server runs (for benchmarks)
#   ... start --lower-case-table-names N           a server that keeps table names as given (0,
#                                                  the default), or folds them (1, 2)
#   scripts/mariadb-test-server.sh stop [TARGET]   stops it and removes the folder (TARGET
#                                                  defaults to $VARNEX_TEST_MARIADB_TARGET)
#
# `root` connects without a password; only the owner of the folder (mode 700) reaches its socket.
# Run as root, the server runs as the system user `mysql`, which owns the folder.
set -euo pipefail

fail() { echo "mariadb-test-server: $*" >&2; exit 1; }

find_bin() {
  local name
  for name in "$@"; do
    command -v "$name" 2>/dev/null && return
    [ -x "/usr/sbin/$name" ] && { echo "/usr/sbin/$name"; return; }
  done
  fail "cannot find $1 (is the mariadb-server package installed?)"
}

# The folder of a target that start printed, refused when this script did not make it.
folder_of() {
  local action=$1 target=$2 socket
  socket=${target#*Socket=}
  [ "$socket" != "$target" ] || fail "$action: $target names no Socket="
  socket=${socket%%;*}
  case "$socket" in
    */varnex-mariadb.*/mariadb.sock) echo "${socket%/mariadb.sock}" ;;
    *) fail "$action: $socket is not a socket made by this script" ;;
  esac
}

start() {
  local installdb server admin client dir durable=false owner=() target names=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --durable) durable=true ;;
      --lower-case-table-names) names=${2:-}; shift ;;
      "") ;;
      *) fail "start: unknown option $1" ;;
    esac
    shift
  done
  case "$names" in 0 | 1 | 2) ;; *) fail "start --lower-case-table-names: give 0, 1 or 2" ;; esac
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  server=$(find_bin mariadbd mysqld)
  admin=$(find_bin mariadb-admin mysqladmin)
  client=$(find_bin mariadb mysql)
  dir=$(mktemp -d "${TMPDIR:-/tmp}/varnex-mariadb.XXXXXX")
  chmod 700 "$dir"
  # The server refuses to run as root unless told to: it runs as `mysql` then, as a system
  # server would.
  if [ "$(id -u)" -eq 0 ]; then
    id mysql >/dev/null 2>&1 || { rm -rf "$dir"; fail "running as root needs the system user mysql"; }
    chown mysql: "$dir"
    owner=(--user=mysql)
  fi

  # --no-defaults everywhere: nothing of the system's server configuration applies.
  if ! "$installdb" --no-defaults "${owner[@]}" --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_nopad_bin \
      --lower-case-table-names="$names" >"$dir/install.log" 2>&1; then
    cat "$dir/install.log" >&2
    rm -rf "$dir"
    fail "mariadb-install-db failed"
  fi

  # Its temporary files in a folder of its own: the shared /tmp is others' to clean.
  mkdir "$dir/tmp"
  [ "$(id -u)" -ne 0 ] || chown mysql: "$dir/tmp"
  local flush=0 doublewrite=0
  $durable && { flush=1; doublewrite=1; }
  # Detached from this shell, so that it outlives the script; its pid file says where it is.
  setsid "$server" --no-defaults "${owner[@]}" --datadir="$dir/data" \
    --socket="$dir/mariadb.sock" --skip-networking --pid-file="$dir/mariadbd.pid" \
    --log-error="$dir/server.log" --skip-log-bin --tmpdir="$dir/tmp" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_nopad_bin \
    --lower-case-table-names="$names" --max-connections=200 --innodb-buffer-pool-size=256M \
    --innodb-flush-log-at-trx-commit="$flush" --innodb-doublewrite="$doublewrite" \
    </dev/null >/dev/null 2>&1 &

  # Ready once it answers on its socket; gone if it stopped meanwhile. A generous minute for a
  # loaded machine.
  local ready=false
  for _ in $(seq 600); do
    if "$admin" --no-defaults --socket="$dir/mariadb.sock" -uroot status >/dev/null 2>&1; then
      ready=true
      break
    fi
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  if ! $ready ||
    ! "$client" --no-defaults --socket="$dir/mariadb.sock" -uroot -e \
      "create database erp character set utf8mb4 collate utf8mb4_nopad_bin" 2>"$dir/create.log"; then
    cat "$dir/server.log" "$dir/create.log" >&2 2>/dev/null || true
    kill -9 $! 2>/dev/null || true
    wait $! 2>/dev/null || true
    rm -rf "$dir"
    fail "the server did not start"
  fi
  # The free space of its disk, as an administrator shows it to the job (information_schema.DISKS).
  "$client" --no-defaults --socket="$dir/mariadb.sock" -uroot -e "install soname 'disks'" \
    2>>"$dir/create.log" || echo "mariadb-test-server: the plug-in disks was not installed" >&2
  target="odbc:Driver=MariaDB Unicode;Socket=$dir/mariadb.sock;Database=erp;UID=root"
  echo "$target" >"$dir/target"
  echo "$target"
}

stop() {
  local target=${1:-${VARNEX_TEST_MARIADB_TARGET:-}} dir pid
  [ -n "$target" ] || fail "stop: give the target that start printed (or set VARNEX_TEST_MARIADB_TARGET)"
  dir=$(folder_of stop "$target")
  [ -d "$dir" ] || return 0
  if [ -f "$dir/mariadbd.pid" ]; then
    pid=$(cat "$dir/mariadbd.pid")
    "$(find_bin mariadb-admin mysqladmin)" --no-defaults --socket="$dir/mariadb.sock" -uroot \
      shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
    # The server removes its pid file last; a minute before it is stopped the hard way.
    for _ in $(seq 600); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "mariadb-test-server: the server in $dir did not stop; killed" >&2
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start [--durable] [--lower-case-table-names N] | stop [TARGET]" >&2; exit 64 ;;
esac
