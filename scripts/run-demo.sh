#!/usr/bin/env bash
# The main job: installs what building and running need, builds erphost and the plug-in
# (Release), creates the demo company, and re-posts its two open months, showing progress and
# the final message. Arguments go to `erphost repost`; relative paths in them are the caller's.
# DEMO_LINES sets the number of loan-out lines in the open months (default 10000); a demo of
# another size is made again.
set -euo pipefail
caller=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

lines=${DEMO_LINES:-10000}
if ! [[ $lines =~ ^[1-9][0-9]*$ ]]; then
  echo "run-demo: DEMO_LINES must be a whole number of lines above 0, not \"$lines\"" >&2
  exit 64
fi

./scripts/bootstrap.sh

build=build/release
db=build/demo.sqlite
erphost=$root/$build/bin/erphost
if [ ! -x "$erphost" ]; then
  echo "run-demo: building erphost and its plug-in in $build (Release, $(nproc) jobs): about half a minute on 15 cores, longer on fewer" >&2
fi
./scripts/build-release.sh "$build"

# The demo's size is its loan-out lines in the open months, which the database itself tells.
if [ -f "$db" ]; then
  has=$(sqlite3 -readonly "$db" \
    "select count(*) from JSKKAA, JSKKAB where KAA001 = KAB001 and KAA003 >= '20261101'" \
    2>/dev/null || echo "an unknown number of")
  if [ -n "${DEMO_LINES:-}" ] && [ "$has" != "$lines" ]; then
    echo "run-demo: $db has $has loan-out lines, DEMO_LINES asks for $lines: making the demo again" >&2
    rm -f "$db" "$db-wal" "$db-shm" "$db-journal"
  else
    echo "run-demo: re-posting the demo in $db ($has loan-out lines; DEMO_LINES=N makes one of N)" >&2
  fi
fi
if [ ! -f "$db" ]; then
  "$erphost" init --db "$db" --demo --lines "$lines"
fi

cd "$caller"
status=0
"$erphost" repost --db "$root/$db" --from 20261101 --to 20261231 "$@" || status=$?
onpath=$(command -v erphost || true)
if [ "$onpath" = "$erphost" ]; then
  echo "run-demo: erphost is $erphost, on PATH" >&2
elif [ -n "$onpath" ]; then
  echo "run-demo: this build's erphost is $erphost; the erphost on PATH is $onpath" >&2
else
  sudo="sudo "
  [ "$(id -u)" -ne 0 ] || sudo=""
  cat >&2 <<END

run-demo: erphost is $erphost (not on PATH).
  Run it from there, or install it under /usr/local: ${sudo}cmake --install $root/$build
  (--prefix "\$HOME/.local" needs no root), or as a Debian package:
  (cd $root/$build && cpack) && ${sudo}apt install $root/$build/erphost_*.deb
END
fi
exit "$status"
