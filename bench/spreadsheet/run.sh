#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the import of the benchmark workbooks beside the time unzip takes to
# inflate the same XML (in the same run), and measures peak memory with
# /usr/bin/time -v. Each time is the best of three runs.
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARV_BUILD_BENCH=ON
#   cmake --build build-bench --target bench_make_workbooks bench_read_workbook
#   bench/spreadsheet/run.sh build-bench
set -euo pipefail
build=${1:-build-bench}
tools=$build/bench/spreadsheet
work=$build/bench-workbooks
mkdir -p "$work"
[ -f "$work/bench.xlsx" ] || "$tools/bench_make_workbooks" "$work"

now() { date +%s.%N; }
seconds() { # command... -> wall seconds, best of three
  local best=999999 t0 t1
  for _ in 1 2 3; do
    t0=$(now); "$@" > /dev/null; t1=$(now)
    best=$(awk -v a="$t1" -v b="$t0" -v m="$best" 'BEGIN { d = a - b; print (d < m ? d : m) }')
  done
  echo "$best"
}
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
cpu() { # command... -> user + system seconds of one run
  /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{ print $1 + $2 }'
}

report() { # name file parts...
  local name=$1 file=$2; shift 2
  local xml inflate import peak inflate_cpu import_cpu
  xml=$(unzip -p "$file" "$@" | wc -c)
  inflate=$(seconds unzip -p "$file" "$@")
  import=$(seconds "$tools/bench_read_workbook" "$file" 8)
  peak=$(peak_kb "$tools/bench_read_workbook" "$file" 8)
  inflate_cpu=$(cpu unzip -p "$file" "$@")
  import_cpu=$(cpu "$tools/bench_read_workbook" "$file" 8)
  awk -v n="$name" -v f="$(stat -c %s "$file")" -v x="$xml" -v i="$inflate" -v t="$import" -v p="$peak" \
      -v ic="$inflate_cpu" -v tc="$import_cpu" 'BEGIN {
    printf "%-10s file %5.1f MB, XML %6.1f MB: inflate %.2f s, import %.2f s (%.2fx), peak %.0f MB (%.2fx the XML); cpu %.2f s vs %.2f s\n",
      n, f / 1048576, x / 1048576, i, t, t / i, p / 1024, p * 1024 / x, tc, ic }'
}

report xlsx "$work/bench.xlsx" xl/worksheets/sheet1.xml xl/sharedStrings.xml
# The same size of sheet as another writer lays it out (python3-xlsxwriter, when installed).
if [ ! -f "$work/xlsxwriter.xlsx" ] && /usr/bin/python3 -c 'import xlsxwriter' 2>/dev/null; then
  /usr/bin/python3 "$(dirname "$0")/make_xlsxwriter_workbook.py" "$work/xlsxwriter.xlsx"
fi
[ -f "$work/xlsxwriter.xlsx" ] && report xlsxwriter "$work/xlsxwriter.xlsx" xl/worksheets/sheet1.xml xl/sharedStrings.xml
report ods "$work/bench.ods" content.xml
xls_import=$(seconds "$tools/bench_read_workbook" "$work/bench.xls" 8)
xls_peak=$(peak_kb "$tools/bench_read_workbook" "$work/bench.xls" 8)
awk -v f="$(stat -c %s "$work/bench.xls")" -v t="$xls_import" -v p="$xls_peak" 'BEGIN {
  printf "xls  file %5.1f MB (65,000 rows): import %.2f s, peak %.0f MB\n", f / 1048576, t, p / 1024 }'
