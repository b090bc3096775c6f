#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every Debian 12 package the build, the demo and the tests need.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev
  libzip-dev libexpat1-dev libgsf-1-dev zip unzip time
  unixodbc unixodbc-dev odbcinst odbc-postgresql tdsodbc libsqliteodbc postgresql openssl
  sqlite3 xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core fonts-liberation bc
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
