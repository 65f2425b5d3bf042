# What the PostgreSQL bench scripts share, sourced from the repository root: a scratch folder
# (the runs' history in it too),
# a fast and a durable server of their own (scripts/pg-test-server.sh), the delay proxy, and
# all of it removed however the script ends.

# Makes $work (named after PREFIX) and starts the servers: sets $fast and $durable to their URIs.
start_bench_servers() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  # The runs keep their history in the scratch folder, so a bench leaves the user's own alone.
  export XDG_STATE_HOME="$work/state"
  servers=()
  proxyPid=''
  trap stop_bench_servers EXIT
  fast=$(./scripts/pg-test-server.sh start); servers+=("$fast")
  durable=$(./scripts/pg-test-server.sh start --durable); servers+=("$durable")
}

stop_bench_servers() {
  [ -n "$proxyPid" ] && kill "$proxyPid" 2>/dev/null || true
  for uri in "${servers[@]}"; do ./scripts/pg-test-server.sh stop "$uri" || true; done
  rm -rf "$work"
}

# PROXY DELAY_US: the proxy on a TCP port of the loopback in front of the fast server's socket,
# DELAY_US each way; sets $port and $proxyPid.
start_delay_proxy() {
  local socket="${fast##*host=}/.s.PGSQL.5432"
  port=$((20000 + RANDOM % 20000))
  "$1" "$port" "$socket" "$2" 2>"$work/proxy.log" &
  proxyPid=$!
  sleep 0.3
}

# URI of a fresh database NAME on the server of URI.
newdb() {
  psql -qAt "$1" -c "drop database if exists $2" -c "create database $2" >/dev/null 2>&1
  echo "${1/\/postgres\?//$2?}"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
