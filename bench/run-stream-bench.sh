#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The streamed import at any size: a generated `;` file repeated into a pipe
# until it makes GIGABYTES (default 10, decimal), read by quarv-import from
# standard input and written as JSON Lines to /dev/null; the same at a tenth of
# the size, to show that the peak memory does not grow with the input. Prints
# the bytes, wall and CPU time, MB/s and peak resident memory of quarv-import,
# and writes the table into README.md (QUARV_BENCH_README=0: print only).
#   bench/run-stream-bench.sh [GIGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
GB=${1:-10}
BUILD_DIR=${QUARV_BUILD_DIR:-build-bench}

QUARV_BUILD_DIR=$BUILD_DIR QUARV_BUILD_TYPE=Release scripts/build.sh -DQUARV_BUILD_BENCH=ON -DQUARV_BUILD_TESTS=OFF \
  -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF >/dev/null
IMPORT=$BUILD_DIR/apps/quarv-import/quarv-import
GEN=$BUILD_DIR/bench/quarv-bench-gen

DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$GEN" "$DIR" 1000000 >/dev/null
piece=$DIR/clientes_pv.csv
size=$(stat -c %s "$piece")

run() {  # gigabytes -> one table row
  local repeats bytes
  repeats=$(awk -v gb="$1" -v s="$size" 'BEGIN { r = gb * 1e9 / s; print (r == int(r) ? r : int(r) + 1) }')
  bytes=$((repeats * size))
  # %e wall s, %U user s, %S system s, %M peak resident KB (quarv-import alone)
  read -r wall user sys peak < <(
    { for ((i = 0; i < repeats; i++)); do cat "$piece"; done; } |
      /usr/bin/time -f '%e %U %S %M' "$IMPORT" --quiet --output /dev/null "$DIR/clientes_pv.inf" - 2>&1 >/dev/null)
  awk -v b="$bytes" -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" -v r="$repeats" 'BEGIN {
    printf "| %.2f GB | %d | %.1f s | %.1f s | %.0f MB/s | %.1f MB |\n", b / 1e9, r * 1000000, w, u + s, b / 1e6 / w, p / 1024 }'
}

table="| input through a pipe | records | wall | CPU (user + system) | wall MB/s | peak memory |
|---|---|---|---|---|---|"
table+=$'\n'"$(run "$(awk -v g="$GB" 'BEGIN { print g / 10 }')")"
table+=$'\n'"$(run "$GB")"
echo "$table"

if [ "${QUARV_BENCH_README:-1}" = 1 ]; then
  python3 bench/readme-table.py stream-bench "$table"
fi
