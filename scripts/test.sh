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
trap './scripts/pg-test-server.sh stop "$VARNEX_TEST_PG_URI"' EXIT

(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$jobs")
