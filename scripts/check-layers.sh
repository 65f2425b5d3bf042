#!/usr/bin/env bash
# Fails when a source file includes a layer above its own, naming the file, line and include.
#
# The layers, each on those after the colon:
#   platform:  -            host: platform        engine: host platform
#   shell: engine host platform                   app: host platform
# tests/support (linked into every suite) is on host and platform; any other test folder and
# bench/ drive the whole from outside and may include every layer, but no other test folder.
# An include without a folder is refused too: it would slip past the rule. Test fixtures are
# not sources and are skipped.
# Usage: check-layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

sources="platform host engine shell app"
allowed() {
  case $1 in
    platform) echo "platform" ;;
    host) echo "host platform" ;;
    engine) echo "engine host platform" ;;
    shell) echo "shell engine host platform" ;;
    app) echo "app host platform" ;;
    tests/support) echo "tests/support host platform" ;;
    tests/*) echo "$1 tests/support $sources" ;;
    bench) echo "bench $sources" ;;
  esac
}

status=0
while IFS= read -r -d '' file; do
  case $file in
    tests/*/*) layer=${file#tests/}; layer=tests/${layer%%/*} ;;
    *) layer=${file%%/*} ;;
  esac
  ok=$(allowed "$layer")
  while IFS=: read -r line target; do
    fits=no
    for prefix in $ok; do
      if [[ $target == "$prefix"/* ]]; then fits=yes; break; fi
    done
    if [[ $fits == no ]]; then
      echo "$file:$line: includes \"$target\"; $layer may include only: $ok" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/' || true)
done < <(find platform host engine shell app tests bench -path tests/fixtures -prune -o \
           -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | sort -z)
exit $status
