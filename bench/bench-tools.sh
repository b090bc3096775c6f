# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts, from the top of the tree: builds the
# Release tools into $QUARV_BUILD_DIR (default build-bench) and names them.
BUILD_DIR=${QUARV_BUILD_DIR:-build-bench}
QUARV_BUILD_DIR=$BUILD_DIR QUARV_BUILD_TYPE=Release scripts/build.sh -DQUARV_BUILD_BENCH=ON -DQUARV_BUILD_TESTS=OFF \
  -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF >/dev/null
IMPORT=$BUILD_DIR/apps/quarv-import/quarv-import
GEN=$BUILD_DIR/bench/quarv-bench-gen
TIME=$BUILD_DIR/bench/quarv-bench-time
