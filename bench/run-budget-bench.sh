#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory and time of the reading (quarv-import --format none, in its own
# process; workbooks are parsed by the confined sheet reader it starts, and the
# peak is that of the larger of the two processes) against the size of the input, for text files of 1, 2 and 4 million
# lines, files of blank lines, and .xlsx/.ods/.xls workbooks of growing size;
# checks every measurement against the memory budget and fails when one breaks it:
#   text:      peak <= 1.2 S + 1 L + (12 + 4 F) R + 64 MiB
#   workbooks: peak <= 2 S + 64 C + 96 MiB
# S the file's size in bytes, L its lines, R the lines holding anything, F the
# fields, C the cells read (rows x fields). It also fails when the time per
# input byte of the largest file of a series exceeds twice that of the smallest.
#   bench/run-budget-bench.sh            (QUARV_BENCH_RUNS runs each, default 3)
#   QUARV_BUDGET_SERIES=books bench/run-budget-bench.sh   (only the workbooks; =text only the text)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${QUARV_BENCH_RUNS:-3}
source bench/bench-tools.sh
BOOKS=$BUILD_DIR/bench/spreadsheet/bench_make_workbooks

DIR=${QUARV_BENCH_DIR:-$(mktemp -d)}
[ -n "${QUARV_BENCH_DIR:-}" ] || trap 'rm -rf "$DIR"' EXIT
mkdir -p "$DIR"

failed=0
series_first=""
# measure KIND NAME DEFS DATA LINES RECORDS FIELDS CELLS
measure() {
  local kind=$1 name=$2 defs=$3 data=$4 lines=$5 records=$6 fields=$7 cells=$8
  local size wall cpu peak
  cat "$data" >/dev/null
  size=$(stat -c %s "$data")
  read -r wall cpu peak < <("$TIME" "$RUNS" "$IMPORT" --format none --start-line 1 "$defs" "$data")
  if ! awk -v k="$kind" -v n="$name" -v s="$size" -v l="$lines" -v r="$records" -v f="$fields" -v c="$cells" \
      -v w="$wall" -v u="$cpu" -v p="$peak" -v first="$series_first" 'BEGIN {
    MiB = 1048576
    bound = (k == "text") ? 1.2 * s + l + (12 + 4 * f) * r + 64 * MiB : 2 * s + 64 * c + 96 * MiB
    ok = p * 1024 <= bound
    grow = ""
    if (first != "") { split(first, a, " "); slow = (u / s) / (a[2] / a[1]); grow = sprintf(" %.2fx", slow); if (slow > 2) ok = 0 }
    where = (k == "text") ? "in process" : "confined reader"
    printf "| %-34s | %8.1f MB | %9d | %8.0f / %6.0f ms%s | %7.1f MB | %7.1f MB | %s | %s |\n",
      n, s / 1e6, (k == "text") ? l : c, w, u, grow, p / 1024, bound / MiB, where, ok ? "ok" : "OVER"
    exit ok ? 0 : 1 }'; then
    failed=1
  fi
  [ -n "$series_first" ] || series_first="$size $cpu"
}

echo "| input | size | lines / cells | reading wall / cpu (cpu per byte vs first of series) | peak | budget | parsed | |"
echo "|---|---|---|---|---|---|---|---|"

SERIES=${QUARV_BUDGET_SERIES:-all}
if [ "$SERIES" != books ]; then
series_first=""
for lines in 1000000 2000000 4000000; do
  mkdir -p "$DIR/t$lines"
  "$GEN" "$DIR/t$lines" "$lines" >/dev/null
  measure text "clientes_pv.csv, $((lines / 1000000))M lines, 8 fields" "$DIR/t$lines/clientes_pv.inf" \
    "$DIR/t$lines/clientes_pv.csv" "$lines" "$lines" 8 0
done

series_first=""
printf 'Formato=DCSV\nLineStart=1\nnome_campo=A\n' >"$DIR/blank.inf"
for mb in 25 50 100; do
  head -c $((mb * 1000000)) /dev/zero | tr '\0' '\r' >"$DIR/blank$mb.txt"
  measure text "$mb M blank lines (CR), 1 field" "$DIR/blank.inf" "$DIR/blank$mb.txt" $((mb * 1000000)) 0 1 0
  rm -f "$DIR/blank$mb.txt"
done
series_first=""
{
  printf 'Formato=TEXTO\nLineStart=1\n'
  for k in $(seq 1 255); do printf 'nome_campo=C%d\nini=%d\nfim=%d\n' "$k" "$k" "$k"; done
} >"$DIR/blank255.inf"
for mb in 2 8; do
  head -c $((mb * 1000000)) /dev/zero | tr '\0' '\r' >"$DIR/blank255_$mb.txt"
  measure text "$mb M blank lines (CR), 255 fixed fields" "$DIR/blank255.inf" "$DIR/blank255_$mb.txt" $((mb * 1000000)) 0 255 0
done

fi

if [ "$SERIES" != text ]; then
{
  printf 'Formato=EXCEL\nLineStart=1\n'
  for k in 1 2 3 4 5 6 7 8; do printf 'nome_campo=C%d\n' "$k"; done
} >"$DIR/book.inf"
for kind in xlsx ods xls; do
  series_first=""
  for rows in 50000 100000 200000; do
    xlsrows=$((rows * 65000 / 200000))
    mkdir -p "$DIR/b$rows"
    [ -f "$DIR/b$rows/bench.xls" ] || "$BOOKS" "$DIR/b$rows" "$rows" "$xlsrows" >/dev/null
    n=$rows
    [ "$kind" = xls ] && n=$xlsrows
    measure book "bench.$kind, $n rows, 8 columns" "$DIR/book.inf" "$DIR/b$rows/bench.$kind" 0 0 8 $(((n + 1) * 8))
  done
done
fi

if [ "$failed" -ne 0 ]; then
  echo "a measurement breaks the budget" >&2
  exit 1
fi
