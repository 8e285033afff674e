#!/usr/bin/env bash
# Installs what building, running and testing need (Debian 12, as root).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config ccache qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6svg6 qt6-translations-l10n libqt6opengl6-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libsqlite3-dev sqlite3 libxlsxwriter-dev zlib1g-dev libsodium-dev
  libinih-dev libkainjow-mustache-dev python3-openpyxl unixodbc-dev tdsodbc postgresql-15 openssl libpq-dev libicu-dev xvfb xauth xdotool imagemagick poppler-utils fonts-dejavu-core
  fonts-liberation2 clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "install-deps: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
