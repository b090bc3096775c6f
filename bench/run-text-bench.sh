#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times quarv-import on three generated 1,000,000-line files beside `wc -l` on
# the same files, in one run: the reading alone (--format none) and the whole
# import written to /dev/null as JSON Lines, with peak memory of the reading.
#   bench/run-text-bench.sh [LINES]       (default 1000000)
# Set QUARV_BENCH_DIR to keep the generated files somewhere else than a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
LINES=${1:-1000000}
RUNS=${QUARV_BENCH_RUNS:-5}
BUILD_DIR=${QUARV_BUILD_DIR:-build-bench}

QUARV_BUILD_DIR=$BUILD_DIR QUARV_BUILD_TYPE=Release scripts/build.sh -DQUARV_BUILD_BENCH=ON -DQUARV_BUILD_TESTS=OFF \
  -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF >/dev/null
IMPORT=$BUILD_DIR/apps/quarv-import/quarv-import
GEN=$BUILD_DIR/bench/quarv-bench-gen

DIR=${QUARV_BENCH_DIR:-$(mktemp -d)}
[ -n "${QUARV_BENCH_DIR:-}" ] || trap 'rm -rf "$DIR"' EXIT
mkdir -p "$DIR"
"$GEN" "$DIR" "$LINES"

# Best wall time of RUNS runs, in milliseconds.
best_ms() {
  local best="" s e d
  for _ in $(seq "$RUNS"); do
    s=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    e=$EPOCHREALTIME
    d=$(echo "($e - $s) * 1000" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$d < $best" | bc -l)" = 1 ]; then best=$d; fi
  done
  printf '%.1f' "$best"
}

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}

printf '%-22s %8s %10s %9s %6s %11s %6s %9s %6s\n' file MB "wc -l ms" "read ms" "x wc" "import ms" "x wc" "peak MB" "x size"
for case in clientes_fixo:txt clientes_pv:csv clientes_barras:txt; do
  name=${case%%:*}
  data=$DIR/$name.${case##*:}
  defs=$DIR/$name.inf
  cat "$data" >/dev/null  # into the page cache
  size=$(stat -c %s "$data")
  wc_ms=$(best_ms wc -l "$data")
  read_ms=$(best_ms "$IMPORT" --format none "$defs" "$data")
  import_ms=$(best_ms "$IMPORT" --format jsonl --output /dev/null "$defs" "$data")
  peak=$(peak_kb "$IMPORT" --format none "$defs" "$data")
  printf '%-22s %8.1f %10s %9s %6.1f %11s %6.1f %9.1f %6.2f\n' "$(basename "$data")" "$(echo "$size / 1000000" | bc -l)" \
    "$wc_ms" "$read_ms" "$(echo "$read_ms / $wc_ms" | bc -l)" "$import_ms" "$(echo "$import_ms / $wc_ms" | bc -l)" \
    "$(echo "$peak / 1024" | bc -l)" "$(echo "$peak * 1024 / $size" | bc -l)"
done
echo "goals: read within 10x wc -l, import within 25x, peak memory at most 2x the file"
