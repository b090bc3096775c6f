#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the import of the benchmark workbooks beside the time unzip takes to
# inflate the same XML (in the same run), and measures peak memory with
# /usr/bin/time -v. Each time is the best of three runs.
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARV_BUILD_BENCH=ON
#   cmake --build build-bench --target bench_make_workbooks bench_read_workbook
# Last, the cost of parsing in the confined sheet reader: the same import in
# this process and through the reader, in the same run.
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
    printf "%-11s file %5.1f MB, XML %6.1f MB: inflate %.2f s, import %.2f s (%.2fx), peak %.0f MB (%.2fx the XML); cpu %.2f s vs %.2f s (%.2fx)\n",
      n, f / 1048576, x / 1048576, i, t, t / i, p / 1024, p * 1024 / x, tc, ic, tc / ic }'
}

report xlsx "$work/bench.xlsx" xl/worksheets/sheet1.xml xl/sharedStrings.xml
# The same size of sheet as another writer lays it out (python3-xlsxwriter, when installed).
if [ ! -f "$work/xlsxwriter.xlsx" ] && /usr/bin/python3 -c 'import xlsxwriter' 2>/dev/null; then
  /usr/bin/python3 "$(dirname "$0")/make_xlsxwriter_workbook.py" "$work/xlsxwriter.xlsx"
fi
[ -f "$work/xlsxwriter.xlsx" ] && report xlsxwriter "$work/xlsxwriter.xlsx" xl/worksheets/sheet1.xml xl/sharedStrings.xml
# The same rows as other writers lay their sheets out (make_writer_shapes.py).
[ -f "$work/shapes/prefixed.xlsx" ] || /usr/bin/python3 "$(dirname "$0")/make_writer_shapes.py" "$work/shapes"
for shape in openpyxl libreoffice excel gsheets inline norefs prefixed; do
  parts=(xl/worksheets/sheet1.xml xl/sharedStrings.xml)
  [ "$shape" = inline ] && parts=(xl/worksheets/sheet1.xml)  # no shared strings
  report "$shape" "$work/shapes/$shape.xlsx" "${parts[@]}"
done
report ods "$work/bench.ods" content.xml
# The same sheet as a plain writer and as LibreOffice lay it out.
[ -f "$work/libreoffice.ods" ] || /usr/bin/python3 "$(dirname "$0")/make_ods_shapes.py" "$work"
report ods-plain "$work/plain.ods" content.xml
report ods-lo "$work/libreoffice.ods" content.xml
xls_import=$(seconds "$tools/bench_read_workbook" "$work/bench.xls" 8)
xls_peak=$(peak_kb "$tools/bench_read_workbook" "$work/bench.xls" 8)
awk -v f="$(stat -c %s "$work/bench.xls")" -v t="$xls_import" -v p="$xls_peak" 'BEGIN {
  printf "xls  file %5.1f MB (65,000 rows): import %.2f s, peak %.0f MB\n", f / 1048576, t, p / 1024 }'

best_cpu() { # command... -> user + system seconds, best of three
  local best=999999 c
  for _ in 1 2 3; do
    c=$(cpu "$@")
    best=$(awk -v a="$c" -v m="$best" 'BEGIN { print (a < m ? a : m) }')
  done
  echo "$best"
}
confined() { # name file
  local inproc conf inproc_cpu conf_cpu
  inproc=$(seconds "$tools/bench_read_workbook" "$2" 8)
  conf=$(seconds "$tools/bench_read_workbook" "$2" 8 confined)
  inproc_cpu=$(best_cpu "$tools/bench_read_workbook" "$2" 8)
  conf_cpu=$(best_cpu "$tools/bench_read_workbook" "$2" 8 confined)
  awk -v n="$1" -v i="$inproc" -v c="$conf" -v ic="$inproc_cpu" -v cc="$conf_cpu" 'BEGIN {
    printf "%-4s in process %.3f s, confined reader %.3f s (%+.1f%%); cpu %.2f s vs %.2f s (%+.1f%%)\n",
      n, i, c, (c - i) * 100 / i, ic, cc, (cc - ic) * 100 / ic }'
}
confined xlsx "$work/bench.xlsx"
confined ods "$work/bench.ods"
confined xls "$work/bench.xls"
