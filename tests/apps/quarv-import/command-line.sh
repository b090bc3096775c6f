#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The batch command as a script runs it: standard input and output, pipes and
# FIFOs, --limit, --version, --help, encodings, and what goes to standard error.
#   tests/apps/quarv-import/command-line.sh QUARV_IMPORT SAMPLES_DIR
set -uo pipefail
Q=$1
S=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_eq() { [ "$2" == "$3" ] || fail "$1: expected [$3], got [$2]"; }

ref=$("$Q" "$S/clientes_csv.inf" "$S/clientes_csv.csv") || fail "reference run"
[ "$(printf '%s\n' "$ref" | wc -l)" -eq 7 ] || fail "reference has 7 records"

# The same records whatever the data file is.
expect_eq "standard input as -" "$("$Q" "$S/clientes_csv.inf" - < "$S/clientes_csv.csv")" "$ref"
expect_eq "a pipe as -" "$(cat "$S/clientes_csv.csv" | "$Q" "$S/clientes_csv.inf" -)" "$ref"
expect_eq "/dev/stdin" "$(cat "$S/clientes_csv.csv" | "$Q" "$S/clientes_csv.inf" /dev/stdin)" "$ref"
expect_eq "process substitution" "$("$Q" "$S/clientes_csv.inf" <(cat "$S/clientes_csv.csv"))" "$ref"
mkfifo "$T/fifo"
cat "$S/clientes_csv.csv" > "$T/fifo" &
expect_eq "a FIFO" "$("$Q" "$S/clientes_csv.inf" "$T/fifo")" "$ref"
wait
# A workbook through standard input or a pipe reads as the file does.
W=$(dirname "$S")/tests/platform/spreadsheet/data
wref=$("$Q" "$W/clientes.inf" "$W/clientes.xlsx") || fail "workbook reference run"
[ -n "$wref" ] || fail "workbook reference has records"
expect_eq "a workbook as -" "$("$Q" "$W/clientes.inf" - < "$W/clientes.xlsx")" "$wref"
expect_eq "a workbook through a pipe" "$(cat "$W/clientes.xlsx" | "$Q" "$W/clientes.inf" /dev/stdin)" "$wref"
expect_eq "--output -" "$("$Q" --output - "$S/clientes_csv.inf" "$S/clientes_csv.csv")" "$ref"
[ ! -e ./- ] || fail "--output - made a file named -"

# --limit stops early; yes(1) never ends, so only an early stop lets this finish.
yes 'a;b' | "$Q" --limit 3 --start-line 1 "$S/clientes_csv.inf" - > "$T/limit.out"
expect_eq "--limit on an endless pipe (status)" "${PIPESTATUS[1]}" "0"
expect_eq "--limit on an endless pipe" "$(wc -l < "$T/limit.out")" "3"

# Nothing on standard error when it is not a terminal: no progress, no summary.
err=$("$Q" --output /dev/null "$S/clientes_fixo.inf" "$S/clientes_fixo.txt" 2>&1 >/dev/null)
expect_eq "quiet when standard error is not a terminal" "$err" ""

# --version and --help.
[[ $("$Q" --version) =~ ^quarv-import\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version"
help=$("$Q" --help)
for word in --start-line --format --output --limit --encoding --quiet --check --scramble --version --help \
    "Estado de saída" "Exemplo"; do
  [[ $help == *"$word"* ]] || fail "--help lacks $word"
done
"$Q" --start-line abc "$S/clientes_csv.inf" - < /dev/null 2>/dev/null
expect_eq "--start-line abc" "$?" "2"

# UTF-16 without a byte-order mark: recognised, not read as NUL-filled text.
iconv -f UTF-8 -t UTF-16LE <<< $'Codigo;Nome\n1;Jo\u00e3o' > "$T/utf16.csv"
printf 'Formato=DCSV\nnome_campo=Codigo\nnome_campo=Nome\n' > "$T/d.inf"
expect_eq "UTF-16LE without its mark" "$("$Q" "$T/d.inf" "$T/utf16.csv")" '{"Codigo":"1","Nome":"João"}'
expect_eq "UTF-16LE without its mark, from a pipe" "$(cat "$T/utf16.csv" | "$Q" "$T/d.inf" -)" '{"Codigo":"1","Nome":"João"}'
# --encoding overrides the detection: these bytes are valid UTF-8 too.
printf 'h\n1;\xc3\xa9\n' > "$T/latin1.csv"
expect_eq "detected as UTF-8" "$("$Q" "$T/d.inf" "$T/latin1.csv")" '{"Codigo":"1","Nome":"é"}'
expect_eq "--encoding ISO-8859-1" "$("$Q" --encoding ISO-8859-1 "$T/d.inf" "$T/latin1.csv")" '{"Codigo":"1","Nome":"Ã©"}'

# A file bigger than what a piece holds, through a pipe, equals the file read by name.
for i in $(seq 1 3000); do printf '%06d;Nome n\xfamero %d ;  x  \r\n' "$i" "$i"; done > "$T/big.csv"
a=$("$Q" --format csv "$T/d.inf" "$T/big.csv" | md5sum)
b=$(cat "$T/big.csv" | "$Q" --format csv "$T/d.inf" - | md5sum)
expect_eq "a long Windows-1252 file through a pipe" "$b" "$a"

# --check: status 0 for a clean file, 1 with a problem named by its line.
"$Q" --check "$S/clientes_fixo.inf" > /dev/null
expect_eq "--check on a sample" "$?" "0"
printf 'Formato=texto\nnome_campo=A\nini=1\nfim=2\n' > "$T/bad.inf"
out=$("$Q" --check "$T/bad.inf")
expect_eq "--check on a wrong format (status)" "$?" "1"
[[ $out == *"linha 1: erro: o formato 'texto' não é válido"*"queria dizer TEXTO?"* ]] || fail "--check names the line: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line checks passed"
