#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, once under
# AddressSanitizer + UndefinedBehaviorSanitizer.
#
# scripts/test.sh --quick [CTEST ARGUMENTS]: the developer's loop. Installs nothing and makes
# the normal build only, then runs its tests (or those CTest is told to, e.g. -R PATTERN) with
# the same servers; a server that cannot start is named with the tests it leaves skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
if [ "${1:-}" = "--quick" ]; then
  quick=true
  shift
fi
$quick || ./scripts/bootstrap.sh --tests
# scripts/run-demo.sh installs what running needs only; the tests need GoogleTest as well.
if $quick && ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "test.sh: GoogleTest is not installed; scripts/bootstrap.sh --tests installs what the tests need" >&2
  exit 1
fi
jobs=$(nproc)
# Every run of erphost keeps its report in the history of runs: the tests' go to a folder of the
# build's, not to the user's own history.
export XDG_STATE_HOME="$PWD/build/test-state"
unset STATE_DIRECTORY

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# The servers this run starts (below) are stopped however it ends; none given from outside is.
unset VARNEX_TEST_PG_URI VARNEX_TEST_MARIADB_TARGET
xserver=""
windowmanager=""
stop_servers() {
  [ -n "$windowmanager" ] && kill "$windowmanager" 2>/dev/null
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  if [ -n "${VARNEX_TEST_PG_URI:-}" ]; then ./scripts/pg-test-server.sh stop "$VARNEX_TEST_PG_URI"; fi
  if [ -n "${VARNEX_TEST_MARIADB_TARGET:-}" ]; then
    ./scripts/mariadb-test-server.sh stop "$VARNEX_TEST_MARIADB_TARGET"
  fi
}
trap stop_servers EXIT

# Every database test runs on SQLite and on a private PostgreSQL server; without the server
# the run fails instead of testing one backend only. The server is stopped however we exit.
if ! VARNEX_TEST_PG_URI=$(./scripts/pg-test-server.sh start); then
  if ! $quick; then
    echo "test.sh: the PostgreSQL test server did not start" >&2
    exit 1
  fi
  echo "test.sh: the PostgreSQL test server did not start; every PostgreSQL test is skipped" >&2
  VARNEX_TEST_PG_URI=""
fi
if [ -n "$VARNEX_TEST_PG_URI" ]; then export VARNEX_TEST_PG_URI; else unset VARNEX_TEST_PG_URI; fi

# A private MariaDB server, on which every backend suite runs too (through ODBC), in both builds;
# the whole run fails without it, as without PostgreSQL, while the quick loop skips its tests.
if ! VARNEX_TEST_MARIADB_TARGET=$(./scripts/mariadb-test-server.sh start); then
  if ! $quick; then
    echo "test.sh: the MariaDB test server did not start" >&2
    exit 1
  fi
  echo "test.sh: the MariaDB test server did not start; every MariaDB test is skipped" >&2
  VARNEX_TEST_MARIADB_TARGET=""
fi
if [ -n "$VARNEX_TEST_MARIADB_TARGET" ]; then
  export VARNEX_TEST_MARIADB_TARGET
else
  unset VARNEX_TEST_MARIADB_TARGET
fi

# The window's tests on a real X server with a window manager (the x11 tests); everything else
# runs offscreen. The display is private to this run and ends with it.
start_x_servers_once() {
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xserver=$!
  for _ in $(seq 600); do
    [ -s "$displayfile" ] && break
    kill -0 "$xserver" 2>/dev/null || break
    sleep 0.1
  done
  display=$(cat "$displayfile")
  rm -f "$displayfile"
  if [ -z "$display" ]; then
    echo "test.sh: Xvfb did not start" >&2
    kill "$xserver" 2>/dev/null || true
    xserver=""
    return 1
  fi
  export DISPLAY=":$display"
  wmlog=$(mktemp)
  openbox >"$wmlog" 2>&1 &
  windowmanager=$!
  # The window manager is ready once it names itself on the root window and says what it supports
  # (the tests activate windows through it); on a loaded machine that may take a while.
  for _ in $(seq 1200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -q "_NET_ACTIVE_WINDOW"; then
      rm -f "$wmlog"
      return 0
    fi
    kill -0 "$windowmanager" 2>/dev/null || break
    sleep 0.1
  done
  echo "test.sh: the window manager (openbox) did not come up on $DISPLAY:" >&2
  cat "$wmlog" >&2
  rm -f "$wmlog"
  kill "$windowmanager" "$xserver" 2>/dev/null || true
  windowmanager=""
  xserver=""
  return 1
}
# A display of its own, with a window manager that is ready; tried again on a new display when
# either does not come up.
start_x_servers() {
  for _ in 1 2 3; do
    start_x_servers_once && return 0
  done
  return 1
}

if $quick; then
  # The x11 tests skip themselves without a DISPLAY (exit 77, shown as skipped).
  if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! start_x_servers; then
    echo "test.sh: no X server (Xvfb and openbox); the x11.* tests are skipped" >&2
    unset DISPLAY
  fi
  (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "$@")
  exit
fi

start_x_servers || exit 1

(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
suppressions="$PWD/tests/lsan-suppressions.txt"
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$jobs")
