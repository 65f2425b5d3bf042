#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run the job; quiet, and only
# what is missing. Runs as root, or through sudo when it is there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config libcli11-dev
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpq-dev postgresql
  qt6-base-dev libgl-dev fonts-wqy-microhei qt6-translations-l10n
  xvfb openbox xdotool x11-utils libx11-dev
  locales
  nlohmann-json3-dev
  time bc
)
# The docs' tests validate run reports against docs/run-report.schema.json.
packages+=(python3 python3-jsonschema)
# What the package and its tests need: dpkg-shlibdeps (dpkg-dev) for its dependencies, the lint
# of the .deb, manual pages rendered, bash completion.
package_test_packages=(
  lintian man-db groff-base bash-completion dpkg-dev
)
packages+=("${package_test_packages[@]}")

# The tests show that a locale with a decimal comma changes no number the job reads or writes.
test_locale="de_DE.UTF-8"

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
have_locale() { locale -a 2>/dev/null | grep -qix "${test_locale/UTF-8/utf8}"; }
[ ${#missing[@]} -eq 0 ] && have_locale && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "bootstrap: need root (or sudo) to install: ${missing[*]} ${test_locale}" >&2; exit 1; }
  sudo="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ! have_locale; then
  echo "bootstrap: generating the locale ${test_locale}" >&2
  $sudo sed -i "s/^# *\(${test_locale} \)/\1/" /etc/locale.gen
  $sudo locale-gen >/dev/null
fi
