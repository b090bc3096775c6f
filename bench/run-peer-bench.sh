#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The streamed import to JSON Lines beside DuckDB's CSV reader (two threads,
# through its Node package) and miller, on the generated 1,000,000-line files
# of run-text-bench.sh, in one run, and the table written into README.md.
#   bench/run-peer-bench.sh [LINES]      (default 1000000)
# Each figure is the best of QUARV_BENCH_RUNS runs (default 5): wall time and
# CPU time (user + system, all threads). DuckDB's Node package is installed
# with npm into QUARV_PEERS_DIR (default ~/.cache/quarv-bench-peers), never
# into the repository; miller is used when `mlr` is installed (apt-get install miller).
# QUARV_BENCH_README=0 prints the table without writing README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
LINES=${1:-1000000}
RUNS=${QUARV_BENCH_RUNS:-5}
BUILD_DIR=${QUARV_BUILD_DIR:-build-bench}
PEERS=${QUARV_PEERS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quarv-bench-peers}

QUARV_BUILD_DIR=$BUILD_DIR QUARV_BUILD_TYPE=Release scripts/build.sh -DQUARV_BUILD_BENCH=ON -DQUARV_BUILD_TESTS=OFF \
  -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF >/dev/null
IMPORT=$BUILD_DIR/apps/quarv-import/quarv-import
GEN=$BUILD_DIR/bench/quarv-bench-gen
TIME=$BUILD_DIR/bench/quarv-bench-time

mkdir -p "$PEERS"
cp bench/peers/package.json bench/peers/duckdb-copy.mjs "$PEERS/"
[ -d "$PEERS/node_modules/@duckdb/node-api" ] || (cd "$PEERS" && npm install --no-audit --no-fund >/dev/null)
duck_version=$(node -p "require('$PEERS/node_modules/@duckdb/node-api/package.json').version")
have_mlr=$(command -v mlr >/dev/null && echo 1 || echo 0)
mlr_version=$([ "$have_mlr" = 1 ] && mlr --version | awk '{print $2}' || echo -)

DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$GEN" "$DIR" "$LINES"

# The same work for each peer: every field as text, the files' Windows-1252
# read as Latin-1, the fixed-position fields cut and trimmed as the definitions say.
duck_sql() {
  local src="read_csv('$DIR/$1', header=false, all_varchar=true, encoding='latin-1'"
  case $1 in
    clientes_fixo.txt)
      echo "COPY (SELECT substr(l,1,6) AS Codigo, trim(substr(l,7,30)) AS Nome, trim(substr(l,37,10)) AS Valor FROM $src, columns={'l':'VARCHAR'}, delim='|', quote='')) TO '/dev/null' (FORMAT json)" ;;
    clientes_pv.csv) echo "COPY (SELECT * FROM $src, delim=';', quote='')) TO '/dev/null' (FORMAT json)" ;;
    clientes_barras.txt) echo "COPY (SELECT * FROM $src, delim='||', quote='\"')) TO '/dev/null' (FORMAT json)" ;;
  esac
}
mlr_args() {
  case $1 in
    clientes_pv.csv) echo "--icsv --ifs ; --implicit-csv-header --ojsonl cat" ;;
    clientes_barras.txt) echo "--inidx --ifs || --ojsonl cat" ;;  # CSV takes a one-character separator only
    *) echo "" ;;
  esac
}

table="| file | quarv-import ms (wall / CPU) | DuckDB $duck_version, 2 threads | DuckDB / quarv-import | miller $mlr_version | miller / quarv-import |
|---|---|---|---|---|---|"
for case in clientes_fixo:txt clientes_pv:csv clientes_barras:txt; do
  name=${case%%:*}
  file=$name.${case##*:}
  cat "$DIR/$file" >/dev/null  # into the page cache
  # One run each first, which must succeed: the timing below does not look at exit statuses.
  "$IMPORT" --quiet --output /dev/null "$DIR/$name.inf" "$DIR/$file"
  (cd "$PEERS" && node duckdb-copy.mjs "$(duck_sql "$file")")
  # shellcheck disable=SC2046
  [ "$have_mlr" = 0 ] || [ -z "$(mlr_args "$file")" ] || mlr $(mlr_args "$file") "$DIR/$file" >/dev/null
  read -r qw qc _ < <("$TIME" "$RUNS" "$IMPORT" --quiet --output /dev/null "$DIR/$name.inf" "$DIR/$file")
  read -r dw dc _ < <(cd "$PEERS" && "$OLDPWD/$TIME" "$RUNS" node duckdb-copy.mjs "$(duck_sql "$file")")
  margs=$(mlr_args "$file")
  if [ "$have_mlr" = 1 ] && [ -n "$margs" ]; then
    # shellcheck disable=SC2086
    read -r mw mc _ < <("$TIME" "$RUNS" mlr $margs "$DIR/$file")
  else
    mw=; mc=
  fi
  row=$(awk -v f="$file" -v size="$(stat -c %s "$DIR/$file")" -v qw="$qw" -v qc="$qc" -v dw="$dw" -v dc="$dc" \
      -v mw="$mw" -v mc="$mc" 'BEGIN {
    m = mw == "" ? "| - | -" : sprintf("| %.0f / %.0f | %.1fx / %.1fx", mw, mc, mw / qw, mc / qc)
    printf "| %s, %.0f MB | %.0f / %.0f | %.0f / %.0f | %.1fx / %.1fx %s |", f, size / 1e6, qw, qc, dw, dc, dw / qw, dc / qc, m }')
  table+=$'\n'"$row"
done
echo "$table"

if [ "${QUARV_BENCH_README:-1}" = 1 ]; then
  python3 bench/readme-table.py peer-bench "$table"
fi
