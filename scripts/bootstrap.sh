#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks; quiet, and only what is missing. Runs as root, or
# through sudo when it is there.
#
# scripts/bootstrap.sh          what building and running erphost need (scripts/run-demo.sh)
# scripts/bootstrap.sh --tests  that, and what the tests and benchmarks need (scripts/test.sh)
set -euo pipefail

tests=false
case "${1:-}" in
  "") ;;
  --tests) tests=true ;;
  *) echo "usage: scripts/bootstrap.sh [--tests]" >&2; exit 64 ;;
esac

# Building erphost, the plug-in and the window, and running them on SQLite, PostgreSQL or through
# ODBC (each server's ODBC driver is the user's to install);
# dpkg-dev for the distribution's hardening flags and the Debian package's dependencies.
run_packages=(
  g++ cmake make pkg-config libcli11-dev dpkg-dev
  libsqlite3-dev sqlite3
  libpq-dev unixodbc-dev
  qt6-base-dev libgl-dev fonts-wqy-microhei qt6-translations-l10n
  nlohmann-json3-dev
)

# What the tests and benchmarks need besides, installed with --tests: GoogleTest, a PostgreSQL
# server of their own, a real X server with a window manager for the window's tests, and the
# tools the benchmark scripts call. A list added for further tests joins it: packages+=(...).
packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  postgresql
  xvfb openbox xdotool x11-utils libx11-dev
  locales
  time bc
)
# A MariaDB server of their own and the ODBC drivers they reach MariaDB and PostgreSQL through.
# The server package would start a system server as it installs; the tests never use one.
server_packages=(mariadb-server)
packages+=("${server_packages[@]}" odbc-mariadb odbc-postgresql)
# The docs' tests validate run reports against docs/run-report.schema.json.
packages+=(python3 python3-jsonschema)
# What the package's tests need: the lint of the .deb, manual pages rendered, the shells whose
# completion it holds, systemd-analyze for its units.
package_test_packages=(
  lintian man-db groff-base bash-completion zsh fish systemd
)
packages+=("${package_test_packages[@]}")

# The tests show that a locale with a decimal comma changes no number the job reads or writes.
test_locale="de_DE.UTF-8"

wanted=("${run_packages[@]}")
$tests && wanted+=("${packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
have_locale() { ! $tests || locale -a 2>/dev/null | grep -qix "${test_locale/UTF-8/utf8}"; }
[ ${#missing[@]} -eq 0 ] && have_locale && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  needed="${missing[*]}"
  have_locale || needed="$needed ${test_locale}"
  command -v sudo >/dev/null || { echo "bootstrap: need root (or sudo) to install: ${needed# }" >&2; exit 1; }
  sudo="sudo"
fi
# The missing server packages go in apart, with a policy that forbids every service to start
# while they install (exit status 101 of policy-rc.d, which invoke-rc.d and deb-systemd-invoke
# obey), so that none is left running; the policy goes again with this script. A policy the
# machine has already is left as it is, and governs.
missing_servers=()
missing_others=()
for p in "${missing[@]}"; do
  if [[ " ${server_packages[*]} " == *" $p "* ]]; then missing_servers+=("$p"); else missing_others+=("$p"); fi
done
policy=/usr/sbin/policy-rc.d
remove_policy() { $sudo rm -f "$policy"; }
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  if [ ${#missing_others[@]} -gt 0 ]; then
    $sudo apt-get install -y -qq --no-install-recommends "${missing_others[@]}" >/dev/null
  fi
  if [ ${#missing_servers[@]} -gt 0 ]; then
    made_policy=false
    if [ ! -e "$policy" ]; then
      made_policy=true
      trap remove_policy EXIT
      printf '#!/bin/sh\n# Left by scripts/bootstrap.sh while it installs a server; removed after.\nexit 101\n' |
        $sudo tee "$policy" >/dev/null
      $sudo chmod 755 "$policy"
    fi
    $sudo apt-get install -y -qq --no-install-recommends "${missing_servers[@]}" >/dev/null
    if $made_policy; then
      remove_policy
      trap - EXIT
    fi
  fi
fi
if ! have_locale; then
  echo "bootstrap: generating the locale ${test_locale}" >&2
  $sudo sed -i "s/^# *\(${test_locale} \)/\1/" /etc/locale.gen
  $sudo locale-gen >/dev/null
fi
