#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack, unpacked into a scratch root, and run,
# checked, read and completed from there. package-test.sh STEP BUILD_DIR SCRATCH_DIR
set -euo pipefail
step=$1
build=$2
scratch=$3
root=$scratch/root
fail() {
  echo "package-test: $*" >&2
  exit 1
}

build_package() {
  rm -rf "$scratch"
  mkdir -p "$scratch"
  (cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
  local version arch
  version=$(sed -n 's/^CPACK_PACKAGE_VERSION:STRING=//p;s/^CMAKE_PROJECT_VERSION:STATIC=//p' \
    "$build/CMakeCache.txt" | head -n1)
  arch=$(dpkg --print-architecture)
  local deb=$scratch/erphost_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$scratch")"
  dpkg-deb -x "$deb" "$root"
  # apt reads what the package needs from its Depends, which dpkg-shlibdeps wrote.
  dpkg-deb -f "$deb" Depends | grep -q "libsqlite3" || fail "Depends lacks the SQLite library"
}

# erphost as installed, from PATH, with nothing of the build tree in reach.
run_unpacked() {
  local work=$scratch/run
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  export PATH=$root/usr/bin:$PATH
  [ "$(command -v erphost)" = "$root/usr/bin/erphost" ] || fail "erphost is not the unpacked one"
  erphost init --db demo.sqlite --demo --lines 300 >init.out 2>&1 ||
    { cat init.out; fail "init --demo failed"; }
  erphost repost --db demo.sqlite --from 20261101 --to 20261231 --quiet >repost.out 2>&1 ||
    { cat repost.out; fail "repost failed"; }
  erphost check --db demo.sqlite --from 20261101 --to 20261231 --quiet >check.out 2>&1 ||
    { cat check.out; fail "check after repost did not find the ledger right"; }
  QT_QPA_PLATFORM=offscreen erphost gui --db demo.sqlite --screenshot window.png >gui.out 2>&1 ||
    { cat gui.out; fail "gui --screenshot failed"; }
  [ -s window.png ] || fail "gui --screenshot wrote no picture"
  # The plug-in erphost loaded is the package's: the one place it can be from there.
  [ -f "$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/varnex/libvarnex.so" ] ||
    fail "the package holds no plug-in in lib/<multiarch>/varnex"
  [ ! -e "$root/usr/bin/libvarnex.so" ] && [ ! -e "$root/usr/lib/libvarnex.so" ] ||
    fail "a plug-in lies where erphost looks before its installed place"
}

lintian_errors() {
  local deb
  deb=$(ls "$scratch"/erphost_*.deb)
  local out
  out=$(lintian --fail-on error "$deb" 2>&1) || { echo "$out"; fail "lintian reports errors"; }
  echo "$out"
}

# Each command's page exists and renders without a warning, and names every option its --help
# names.
manual_pages() {
  local erphost=$root/usr/bin/erphost man1=$root/usr/share/man/man1
  local page command option rendered
  for command in "" repost check repair launch init gui; do
    page=$man1/erphost${command:+-$command}.1.gz
    [ -f "$page" ] || fail "no manual page $page"
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/man.err")
    [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "$page renders with warnings"; }
    for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
      grep -q "^$section" <<<"$rendered" || fail "$page has no $section"
    done
    # shellcheck disable=SC2086
    for option in $("$erphost" ${command:-} --help | grep -oE '^  +(-[a-z],)?--[a-z-]+' | sed 's/.*--/--/'); do
      grep -q -- "$option" <<<"$rendered" || fail "$page does not explain $option"
    done
  done
  rendered=$(LC_ALL=C.UTF-8 man -l "$man1/erphost.1.gz")
  grep -q "PGPASSWORD" <<<"$rendered" || fail "erphost(1) names no libpq variable"
  grep -q "QT_QPA_PLATFORM" <<<"$(LC_ALL=C.UTF-8 man -l "$man1/erphost-gui.1.gz")" ||
    fail "erphost-gui(1) names no Qt variable"
}

# What the completion offers for a command line typed up to the cursor.
completed() {
  local line=$1 helpers=$2
  bash --norc --noprofile -c '
    set -u
    if [ "$2" = with ]; then . /usr/share/bash-completion/bash_completion; fi
    . "$1"
    complete -p erphost | grep -q -- "-F _erphost erphost" || { echo "not registered"; exit 1; }
    # bash breaks words at "=", too: --format=j is "--format" "=" "j".
    read -r -a COMP_WORDS <<<"${3//=/ = }"
    case $3 in *" ") COMP_WORDS+=(""); esac
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$3 COMP_POINT=${#3}
    _erphost erphost "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' completed "$root/usr/share/bash-completion/completions/erphost" "$helpers" "$line"
}

completion() {
  cd "$scratch"
  mkdir -p files && touch files/demo.sqlite
  cd files
  local helpers line want got
  for helpers in with without; do
    while IFS='|' read -r line want; do
      got=$(completed "$line" "$helpers")
      [ "$got" = "$want" ] || fail "($helpers bash-completion) '$line<TAB>' gave '$got', not '$want'"
    done <<'CASES'
erphost re|repair repost 
erphost repost --ki|--kinds 
erphost repost --kinds 43,|43,33 43,44 
erphost check --format |csv json text 
erphost repair --format=j|json 
erphost repost --db demo|demo.sqlite 
erphost help ch|check 
erphost init --|--db --demo --help --lines 
erphost init --db demo.sqlite --demo --|--help --lines 
erphost launch --param a=1 --pa|--param 
CASES
  done
}

case $step in
  build) build_package ;;
  run) run_unpacked ;;
  lintian) lintian_errors ;;
  man) manual_pages ;;
  completion) completion ;;
  *) fail "unknown step $step" ;;
esac
