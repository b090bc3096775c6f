#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds, and opens the demo host on samples/: press
# "Importar dados...", walk the wizard, and the records land in quarv-host.sqlite.
# Without a display (a server) the host runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
QUARV_BUILD_DIR=build scripts/build.sh
host=(build/apps/quarv-host/quarv-host --db quarv-host.sqlite samples)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the demo host under Xvfb (stop it with Ctrl+C)." >&2
  exec xvfb-run -a "${host[@]}"
fi
exec "${host[@]}"
