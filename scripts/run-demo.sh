#!/usr/bin/env bash
# The main job: installs what is missing, builds erphost and the plug-in (Release), creates the
# demo company once, and re-posts its two open months, showing progress and the final message.
# DEMO_LINES sets the number of loan-out lines of a new demo company (default 10000).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh

build=build/release
db=build/demo.sqlite
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target erphost varnex >/dev/null

if [ ! -f "$db" ]; then
  "$build/bin/erphost" init --db "$db" --demo --lines "${DEMO_LINES:-10000}"
fi
exec "$build/bin/erphost" repost --db "$db" --from 20261101 --to 20261231 "$@"
