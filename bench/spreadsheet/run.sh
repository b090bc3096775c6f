#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the import of the benchmark workbooks beside the time unzip takes to
# inflate the same XML, and measures peak memory with /usr/bin/time -v.
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARV_BUILD_BENCH=ON
#   cmake --build build-bench --target bench_make_workbooks bench_read_workbook
#   bench/spreadsheet/run.sh build-bench
set -euo pipefail
build=${1:-build-bench}
tools=$build/bench/spreadsheet
work=$build/bench-workbooks
mkdir -p "$work"
[ -f "$work/bench.xlsx" ] || "$tools/bench_make_workbooks" "$work"

seconds() { # command... -> wall seconds of the best of three runs
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N)
    local d; d=$(echo "$t1 - $t0" | bc)
    if [ -z "$best" ] || [ "$(echo "$d < $best" | bc)" = 1 ]; then best=$d; fi
  done
  echo "$best"
}
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }

report() { # name file parts...
  local name=$1 file=$2; shift 2
  local xml_bytes inflate import peak
  xml_bytes=$(unzip -p "$file" "$@" | wc -c)
  inflate=$(seconds unzip -p "$file" "$@")
  import=$(seconds "$tools/bench_read_workbook" "$file" 8)
  peak=$(peak_kb "$tools/bench_read_workbook" "$file" 8)
  printf '%-5s file %6.1f MB, XML %6.1f MB: inflate %.2f s, import %.2f s (%.2fx), peak %.0f MB (%.2fx the XML)\n' \
    "$name" "$(echo "$(stat -c %s "$file") / 1048576" | bc -l)" "$(echo "$xml_bytes / 1048576" | bc -l)" \
    "$inflate" "$import" "$(echo "$import / $inflate" | bc -l)" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$peak * 1024 / $xml_bytes" | bc -l)"
}

report xlsx "$work/bench.xlsx" xl/worksheets/sheet1.xml xl/sharedStrings.xml
report ods "$work/bench.ods" content.xml
xls_import=$(seconds "$tools/bench_read_workbook" "$work/bench.xls" 8)
xls_peak=$(peak_kb "$tools/bench_read_workbook" "$work/bench.xls" 8)
printf 'xls   file %6.1f MB (65,000 rows): import %.2f s, peak %.0f MB\n' \
  "$(echo "$(stat -c %s "$work/bench.xls") / 1048576" | bc -l)" "$xls_import" "$(echo "$xls_peak / 1024" | bc -l)"
