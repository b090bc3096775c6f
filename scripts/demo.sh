#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds, and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
QUARV_BUILD_DIR=build scripts/build.sh
exec build/apps/quarv-import/quarv-import samples/clientes_fixo.inf samples/clientes_fixo.txt
