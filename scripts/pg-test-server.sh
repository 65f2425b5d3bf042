#!/usr/bin/env bash
# Starts or stops a private PostgreSQL server for the tests: a fresh cluster in a temporary folder,
# reachable only through a unix socket inside that folder (no TCP port, nothing shared).
#
#   scripts/pg-test-server.sh start        prints the server's URI (also written to DIR/uri)
#   scripts/pg-test-server.sh start --durable   the same with fsync and synchronous_commit on,
#                                          as a production server runs (for benchmarks)
#   scripts/pg-test-server.sh start --listen ADDRESS:PORT   the same, also listening on TCP at
#                                          ADDRESS:PORT, where `postgres` connects from that
#                                          address's own network without a password (for tests
#                                          of lost networks, on an address of their own)
#   scripts/pg-test-server.sh restart URI  restarts it, ending every session; `halt URI` and
#                                          `resume URI` do the same in two steps
#   scripts/pg-test-server.sh stop [URI]   stops it and removes the folder (URI defaults to
#                                          $VARNEX_TEST_PG_URI)
#
# The superuser `postgres` connects without a password; every other role must give its
# password (scram-sha-256), so tests can check how a wrong password is reported.
set -euo pipefail

fail() { echo "pg-test-server: $*" >&2; exit 1; }

find_bin() {
  local name=$1 dir
  if command -v pg_config >/dev/null 2>&1; then
    dir=$(pg_config --bindir 2>/dev/null || true)
    [ -x "$dir/$name" ] && { echo "$dir/$name"; return; }
  fi
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [ -x "$dir/$name" ] && { echo "$dir/$name"; return; }
  done
  command -v "$name" 2>/dev/null || fail "cannot find $name (is the postgresql package installed?)"
}

# The server refuses to run as root: run its tools as `postgres` then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start() {
  local initdb pgctl dir uri durable=off listen="" port=5432
  [ "${1:-}" = "--durable" ] && durable=on
  if [ "${1:-}" = "--listen" ]; then
    listen=${2%:*}
    port=${2##*:}
    [ -n "$listen" ] && [ -n "$port" ] && [ "$listen" != "$2" ] ||
      fail "start --listen: give ADDRESS:PORT"
  fi
  initdb=$(find_bin initdb)
  pgctl=$(find_bin pg_ctl)
  dir=$(mktemp -d "${TMPDIR:-/tmp}/varnex-pg.XXXXXX")
  chmod 700 "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || fail "running as root needs the system user postgres"
    chown postgres: "$dir"
  fi

  if ! as_owner "$initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=reject >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    fail "initdb failed"
  fi
  # First match wins: the superuser is trusted, everybody else needs a password.
  as_owner sh -c "printf '%s\n' 'local all postgres trust' 'local all all scram-sha-256' \
    >'$dir/data/pg_hba.conf'"
  [ -n "$listen" ] && as_owner sh -c "echo 'host all postgres samenet trust' >>'$dir/data/pg_hba.conf'"
  cat <<EOF | as_owner sh -c "cat >>'$dir/data/postgresql.conf'"
listen_addresses = '$listen'
port = $port
unix_socket_directories = '$dir'
max_connections = 200
fsync = $durable
synchronous_commit = $durable
full_page_writes = $durable
log_min_messages = warning
EOF

  if ! as_owner "$pgctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1; then
    cat "$dir/server.log" >&2 2>/dev/null || true
    as_owner "$pgctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    fail "the server did not start"
  fi
  uri="postgresql://postgres@/postgres?host=$dir"
  [ "$port" = 5432 ] || uri="$uri&port=$port"
  echo "$uri" >"$dir/uri"
  echo "$uri"
}

# restart, halt or resume URI: pg_ctl's restart, stop or start of the server that start made.
control() {
  local action=$1 uri=${2:-} dir
  [ -n "$uri" ] || fail "$action: give the URI that start printed"
  dir=${uri##*host=}
  dir=${dir%%&*}
  case "$dir" in
    */varnex-pg.*) ;;
    *) fail "$action: $dir is not a folder made by this script" ;;
  esac
  as_owner "$(find_bin pg_ctl)" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 "$3" \
    >/dev/null 2>&1 || fail "$action of the server in $dir failed"
}

stop() {
  local uri=${1:-${VARNEX_TEST_PG_URI:-}} dir pgctl
  [ -n "$uri" ] || fail "stop: give the URI that start printed (or set VARNEX_TEST_PG_URI)"
  dir=${uri##*host=}
  dir=${dir%%&*}
  case "$dir" in
    */varnex-pg.*) ;;
    *) fail "stop: $dir is not a folder made by this script" ;;
  esac
  [ -d "$dir" ] || return 0
  pgctl=$(find_bin pg_ctl)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$pgctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
      echo "pg-test-server: stopping the server in $dir failed" >&2
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start) start "${2:-}" "${3:-}" ;;
  restart) control restart "${2:-}" restart ;;
  halt) control halt "${2:-}" stop ;;
  resume) control resume "${2:-}" start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start [--durable | --listen ADDRESS:PORT] | restart|halt|resume URI | stop [URI]" >&2; exit 64 ;;
esac
