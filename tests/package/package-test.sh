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
  # The window reads Qt's Chinese translations and shows CJK captions.
  if grep -q "^Qt6Widgets_DIR:PATH=/" "$build/CMakeCache.txt"; then
    local recommends
    recommends=$(dpkg-deb -f "$deb" Recommends)
    for wanted in fonts-wqy-microhei qt6-translations-l10n; do
      grep -qw -- "$wanted" <<<"$recommends" || fail "Recommends '$recommends' lacks $wanted"
    done
  fi
  grep -q "^License: Apache-2.0$" "$root/usr/share/doc/erphost/copyright" ||
    fail "the copyright file does not give the Apache License 2.0"
  reproducible "$deb"
}

# Every file is dated by the last commit, and a second package of the same build is the same
# bytes.
reproducible() {
  local deb=$1 source epoch dates
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  if epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null); then
    dates=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | awk '{print $4 " " $5}' | sort -u)
    [ "$dates" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" ] ||
      fail "the package's files are not all dated by the last commit ($(date -u -d "@$epoch")): $dates"
    zcat "$root/usr/share/doc/erphost/changelog.gz" | grep -qF -- "  $(date -u -R -d "@$epoch")" ||
      fail "the changelog is not dated by the last commit: $(zcat "$root/usr/share/doc/erphost/changelog.gz")"
  fi
  (cd "$build" && cpack -G DEB -B "$scratch/again" >"$scratch/cpack-again.log" 2>&1) ||
    { cat "$scratch/cpack-again.log" >&2; fail "the second cpack failed"; }
  cmp "$deb" "$scratch/again/$(basename "$deb")" || fail "two packages of one build differ"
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

# The Release build scripts/run-demo.sh makes (scripts/build-release.sh), then installed with cmake --install
# under a prefix: its default target builds all that the install takes and nothing of the tests
# or benchmarks (which cpack would build too), and erphost runs from the prefix with its plug-in
# and libraries, the build tree gone.
install_prefix() {
  local source release=$scratch/release prefix=$scratch/prefix built file
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  rm -rf "$scratch"
  mkdir -p "$scratch"
  "$source/scripts/build-release.sh" "$release" >"$scratch/release.log" 2>&1 ||
    { tail -n 40 "$scratch/release.log" >&2; fail "scripts/build-release.sh failed"; }
  cmake --install "$release" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install after the Release build failed"; }
  built=$(cd "$release/bin" && echo *)
  [ "$built" = "erphost erphost-manual" ] ||
    fail "the Release build made '$built', not erphost and erphost-manual alone"
  rm -rf "$release"
  for file in bin/erphost share/man/man1/erphost-repost.1.gz \
    share/bash-completion/completions/erphost share/zsh/vendor-completions/_erphost \
    share/fish/vendor_completions.d/erphost.fish; do
    [ -f "$prefix/$file" ] || fail "cmake --install put no $file under the prefix"
  done
  cd "$scratch"
  "$prefix/bin/erphost" --version >version.out 2>&1 || { cat version.out; fail "erphost --version failed"; }
  "$prefix/bin/erphost" init --db demo.sqlite --demo --lines 300 >init.out 2>&1 ||
    { cat init.out; fail "init --demo from the prefix failed"; }
  "$prefix/bin/erphost" repost --db demo.sqlite --from 20261101 --to 20261231 --quiet >repost.out 2>&1 ||
    { cat repost.out; fail "repost from the prefix failed"; }
}

# The nightly repair's units as the package ships them: systemd-analyze accepts them (with the
# unpacked erphost and manual pages standing where the units name them), they run as the system
# user the package makes, hardened, and the timer catches up a missed night at a random moment.
units() {
  local units=$root/usr/lib/systemd/system verified=$scratch/units unit
  local service=$units/erphost-repair@.service timer=$units/erphost-repair@.timer
  [ -f "$service" ] && [ -f "$timer" ] || fail "the package holds no erphost-repair@ service and timer"
  grep -qx 'u erphost - "erphost scheduled repairs" /var/lib/erphost' "$root/usr/lib/sysusers.d/erphost.conf" ||
    fail "the package's sysusers.d file does not make the user erphost"
  dpkg-deb -I "$(ls "$scratch"/erphost_*.deb)" postinst | grep -q "systemd-sysusers erphost.conf" ||
    fail "the postinst does not make the user erphost"
  for wanted in "User=erphost" "StateDirectory=erphost" "ProtectSystem=strict" "ProtectHome=yes" \
    "PrivateTmp=yes" "NoNewPrivileges=yes" "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6" \
    "ExecStart=/usr/bin/erphost repair --db @%i --open-months"; do
    grep -qxF "$wanted" "$service" || fail "erphost-repair@.service lacks $wanted"
  done
  for wanted in "Persistent=true" "RandomizedDelaySec=30min" "WantedBy=timers.target"; do
    grep -qxF "$wanted" "$timer" || fail "erphost-repair@.timer lacks $wanted"
  done
  if ! command -v systemd-analyze >/dev/null; then
    echo "package-test: systemd-analyze is not installed (scripts/bootstrap.sh --tests installs systemd): the units are not verified"
    exit 77
  fi
  # What the postinst makes, made into a scratch root: a system user without a login.
  rm -rf "$scratch/sysroot"
  mkdir -p "$scratch/sysroot/etc"
  systemd-sysusers --root="$scratch/sysroot" "$root/usr/lib/sysusers.d/erphost.conf" \
    >"$scratch/sysusers.log" 2>&1 ||
    { cat "$scratch/sysusers.log" >&2; fail "systemd-sysusers cannot read the package's sysusers.d file"; }
  grep -Eq '^erphost:x:[0-9]{1,3}:[0-9]+:[^:]*:/var/lib/erphost:/usr/sbin/nologin$' "$scratch/sysroot/etc/passwd" ||
    fail "systemd-sysusers made no system user erphost: $(cat "$scratch/sysroot/etc/passwd")"
  rm -rf "$verified"
  mkdir -p "$verified"
  for unit in "$service" "$timer"; do
    sed "s|^ExecStart=/usr/bin/erphost |ExecStart=$root/usr/bin/erphost |" "$unit" >"$verified/$(basename "$unit")"
  done
  MANPATH=$root/usr/share/man systemd-analyze verify "$verified/erphost-repair@.service" \
    "$verified/erphost-repair@.timer" >"$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log" >&2; fail "systemd-analyze verify refuses the units"; }
  run_service_line "$service"
}

# The service's ExecStart line run as systemd would run it, but as this user: its environment
# and umask, the instance a database that a config file names (the user's config, since
# /etc/erphost/config is root's), its state folder a scratch one; the next morning's
# `erphost history` then shows the repair.
run_service_line() {
  local service=$1 work=$scratch/service-run erphost=$root/usr/bin/erphost line environment
  rm -rf "$work"
  mkdir -p "$work/config/erphost" "$work/state"
  "$erphost" init --db "$work/company.sqlite" --demo --lines 300 >"$work/init.out" 2>&1 ||
    { cat "$work/init.out"; fail "init --demo failed"; }
  echo "nightly = $work/company.sqlite" >"$work/config/erphost/config"
  line=$(sed -n 's/^ExecStart=//p' "$service" | sed "s|^/usr/bin/erphost |$erphost |; s|%i|nightly|g")
  environment=$(sed -n 's/^Environment=//p' "$service")
  # The sanitizers' build keeps its options (their suppressions) in the otherwise bare environment.
  local sanitizers=()
  for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!variable:-}" ] && sanitizers+=("$variable=${!variable}")
  done
  # shellcheck disable=SC2086
  (cd "$work" && umask "$(sed -n 's/^UMask=//p' "$service")" &&
    env -i PATH=/usr/bin:/bin "${sanitizers[@]}" $environment XDG_CONFIG_HOME="$work/config" \
      STATE_DIRECTORY="$work/state" $line >"$work/run.out" 2>&1) ||
    { cat "$work/run.out"; fail "the service's line '$line' failed"; }
  grep -q "^open months: " "$work/run.out" || { cat "$work/run.out"; fail "the service's run named no open months"; }
  local listed
  listed=$(STATE_DIRECTORY="$work/state" "$erphost" history --db "$work/company.sqlite" --format csv |
    cut -d, -f4,9 | tail -n +2)
  [[ "$listed" =~ ^repair,(done|same)$ ]] || fail "erphost history shows '$listed', not the one repair"
  local kept
  kept=$(find "$work/state/runs" -name '*.json' -printf '%m\n')
  [ "$kept" = 640 ] || fail "the service's history file has mode '$kept', not 640 (UMask=0027)"
}

lintian_errors() {
  local deb
  deb=$(ls "$scratch"/erphost_*.deb)
  local out
  out=$(lintian --display-info --fail-on error "$deb" 2>&1) || { echo "$out"; fail "lintian reports errors"; }
  echo "$out"
  # Built with the distribution's hardening: read-only relocations, fortified functions (not
  # in a sanitizers' build, nor where fortifying needs an optimiser that Debug leaves out).
  if grep -q "^VARNEX_HARDENING:BOOL=ON$" "$build/CMakeCache.txt" &&
    ! grep -q "^VARNEX_SANITIZE:BOOL=ON$" "$build/CMakeCache.txt" &&
    ! grep -q "^CMAKE_BUILD_TYPE:STRING=Debug$" "$build/CMakeCache.txt"; then
    ! grep -E "hardening-" <<<"$out" || fail "lintian finds the package built without hardening"
  fi
}

# Each command's page exists and renders without a warning, and names every option its --help
# names.
manual_pages() {
  local erphost=$root/usr/bin/erphost man1=$root/usr/share/man/man1
  local page command option rendered
  for command in "" repost check repair launch init gui history; do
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

# What fish offers for a command line typed up to the cursor.
fish_completed() {
  fish --no-config -c 'source $argv[1]; complete -C"$argv[2]"' \
    "$root/usr/share/fish/vendor_completions.d/erphost.fish" "$1" | cut -f1 | sort | tr "\n" " "
}

# The command line after one Tab in an interactive zsh that found _erphost where zsh looks for
# vendors' completion: the word completed, or what all candidates share. The line is typed once
# the shell has set up, and Ctrl-X then prints it between markers that the echo of the typed
# definitions cannot hold.
zsh_completed() {
  cat >"$scratch/complete.zsh" <<'ZSH'
zmodload zsh/zpty
zpty z 'TERM=dumb zsh -f -i'
zpty -w z "PS1='' PS2=''; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "m='<'; shown() { print -r -- \"\$m\$m\$BUFFER>>\"; BUFFER=; zle accept-line }"
zpty -w z "zle -N shown; bindkey '^X' shown; print -r -- \"\$m\$m\"ready"
zpty -r -m z out '*<<ready*' || exit 1
zpty -w -n z "$2"$'\t\x18'
zpty -r -m z out '*<<*>>*' || exit 1
out=${out##*<<}
print -r -- "${out%%>>*}"
zpty -d z
ZSH
  timeout 60 zsh -f "$scratch/complete.zsh" "$root/usr/share/zsh/vendor-completions" "$1"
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
  command -v fish >/dev/null || fail "fish is not installed (scripts/bootstrap.sh --tests installs it)"
  while IFS='|' read -r line want; do
    got=$(fish_completed "$line")
    [ "$got" = "$want" ] || fail "(fish) '$line<TAB>' gave '$got', not '$want'"
  done <<'CASES'
erphost re|repair repost 
erphost --|--help --version 
erphost repost --ki|--kinds 
erphost repost --kinds 43,|43,33 43,44 
erphost repost --kinds=43,44,|--kinds=43,44,33 
erphost check --format |csv json text 
erphost repair --format=j|--format=json 
erphost repost --db demo|demo.sqlite 
erphost help ch|check 
erphost init --|--db --demo --help --lines 
erphost init --db demo.sqlite --demo --|--help --lines 
erphost launch --param a=1 --pa|--param 
CASES
  command -v zsh >/dev/null || fail "zsh is not installed (scripts/bootstrap.sh --tests installs it)"
  while IFS='|' read -r line want; do
    got=$(zsh_completed "$line") || fail "(zsh) '$line<TAB>' gave no command line within 60 s"
    [ "$got" = "$want" ] || fail "(zsh) '$line<TAB>' gave '$got', not '$want'"
  done <<'CASES'
erphost re|erphost rep
erphost repa|erphost repair 
erphost --v|erphost --version 
erphost repost --ki|erphost repost --kinds=
erphost repost --kinds 43,44,|erphost repost --kinds 43,44,33,
erphost repost --kinds=44,4|erphost repost --kinds=44,43,
erphost check --format c|erphost check --format csv 
erphost repair --format=j|erphost repair --format=json 
erphost repost --db demo|erphost repost --db demo.sqlite 
erphost help ch|erphost help check 
erphost init --db demo.sqlite --demo --l|erphost init --db demo.sqlite --demo --lines=
CASES
}

case $step in
  build) build_package ;;
  install) install_prefix ;;
  run) run_unpacked ;;
  lintian) lintian_errors ;;
  man) manual_pages ;;
  completion) completion ;;
  units) units ;;
  *) fail "unknown step $step" ;;
esac
