#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times quarv-import on three generated 1,000,000-line files beside `wc -l` on
# the same files, in one run: the reading alone (--format none: definitions,
# decoding, splitting, record set and review list) and the whole import written
# to /dev/null as JSON Lines, with the peak memory of the reading.
#   bench/run-text-bench.sh [LINES]       (default 1000000)
# Each figure is the best of QUARV_BENCH_RUNS runs (default 5), wall time and
# CPU time (user + system) apart: on a busy machine the CPU ratio is the steadier one.
# QUARV_BENCH_DIR keeps the generated files in that folder instead of a temporary one.
# QUARV_BENCH_BASELINE=other/quarv-import also times the reading with that
# build, interleaved with this one, so that a change is compared in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
LINES=${1:-1000000}
RUNS=${QUARV_BENCH_RUNS:-5}
source bench/bench-tools.sh

DIR=${QUARV_BENCH_DIR:-$(mktemp -d)}
[ -n "${QUARV_BENCH_DIR:-}" ] || trap 'rm -rf "$DIR"' EXIT
mkdir -p "$DIR"
"$GEN" "$DIR" "$LINES"

echo "lines: $LINES, best of $RUNS runs; ratios to wc -l on the same file (wall / cpu)"
printf '%-20s %6s | %-13s | %-13s %-11s | %-13s %-11s | %8s %6s\n' file MB "wc -l ms" "read ms" "x wc" \
  "import ms" "x wc" "peak MB" "x size"
for case in clientes_fixo:txt clientes_pv:csv clientes_barras:txt; do
  name=${case%%:*}
  data=$DIR/$name.${case##*:}
  defs=$DIR/$name.inf
  cat "$data" >/dev/null  # into the page cache
  size=$(stat -c %s "$data")
  read -r wc_wall wc_cpu _ < <("$TIME" "$RUNS" wc -l "$data")
  read -r rd_wall rd_cpu rd_peak < <("$TIME" "$RUNS" "$IMPORT" --format none "$defs" "$data")
  read -r im_wall im_cpu _ < <("$TIME" "$RUNS" "$IMPORT" --format jsonl --output /dev/null "$defs" "$data")
  if [ -n "${QUARV_BENCH_BASELINE:-}" ]; then
    read -r base_wall base_cpu base_peak < <("$TIME" "$RUNS" "$QUARV_BENCH_BASELINE" --format none "$defs" "$data")
    read -r rd_wall2 rd_cpu2 _ < <("$TIME" "$RUNS" "$IMPORT" --format none "$defs" "$data")
    awk -v bw="$base_wall" -v bc="$base_cpu" -v bp="$base_peak" -v rw="$rd_wall2" -v rc="$rd_cpu2" \
      'BEGIN { printf "  baseline read %.1f / %.1f ms, peak %.1f MB; this build again %.1f / %.1f ms\n", bw, bc, bp / 1024, rw, rc }'
  fi
  awk -v f="$(basename "$data")" -v size="$size" -v ww="$wc_wall" -v wc="$wc_cpu" -v rw="$rd_wall" -v rc="$rd_cpu" \
      -v iw="$im_wall" -v ic="$im_cpu" -v peak="$rd_peak" 'BEGIN {
    printf "%-20s %6.1f | %6.1f / %4.1f | %6.1f / %4.1f %4.1f / %4.1f | %6.1f / %4.1f %4.1f / %4.1f | %8.1f %6.2f\n",
      f, size / 1e6, ww, wc, rw, rc, rw / ww, rc / wc, iw, ic, iw / ww, ic / wc, peak / 1024, peak * 1024 / size }'
done
echo "goals: read within 10x wc -l, import within 25x, peak memory at most 2x the file"
