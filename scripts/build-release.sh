#!/usr/bin/env bash
# scripts/build-release.sh [DIR]: configures and builds the Release tree (default build/release)
# that erphost runs, is installed and is packaged from: everything its default target builds is
# what `cmake --install` and cpack take. The tests are left out (scripts/test.sh builds them in
# build/); the benchmarks are built there when named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
