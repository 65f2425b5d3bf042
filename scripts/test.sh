#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, once under
# AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# Every database test runs on SQLite and on a private PostgreSQL server; without the server
# the run fails instead of testing one backend only. The server is stopped however we exit.
if ! VARNEX_TEST_PG_URI=$(./scripts/pg-test-server.sh start); then
  echo "test.sh: the PostgreSQL test server did not start" >&2
  exit 1
fi
export VARNEX_TEST_PG_URI

# The window's tests on a real X server with a window manager (the x11 tests); everything else
# runs offscreen. The display is private to this run and ends with it.
xserver=""
windowmanager=""
stop_servers() {
  [ -n "$windowmanager" ] && kill "$windowmanager" 2>/dev/null
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  ./scripts/pg-test-server.sh stop "$VARNEX_TEST_PG_URI"
}
trap stop_servers EXIT
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 200); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
display=$(cat "$displayfile")
rm -f "$displayfile"
[ -n "$display" ] || { echo "test.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
openbox >/dev/null 2>&1 &
windowmanager=$!
# The window manager has taken the screen once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
suppressions="$PWD/tests/lsan-suppressions.txt"
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$jobs")
