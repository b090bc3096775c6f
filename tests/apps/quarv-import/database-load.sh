#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The CSV output of the batch command loaded into SQLite (sqlite3 .import) and
# into PostgreSQL (psql \copy, a throw-away cluster on a Unix socket of its
# own), with the row counts and the missing values checked: a field without a
# value is an unquoted empty CSV field, which PostgreSQL reads as NULL, and the
# empty text is "", which it reads as ''.
#   tests/apps/quarv-import/database-load.sh QUARV_IMPORT
set -euo pipefail
Q=$1
T=$(mktemp -d)
pgdir=
cleanup() {
  if [[ -n $pgdir && -f $pgdir/data/postmaster.pid ]]; then as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT
chmod 755 "$T"
fail() { echo "FAIL: $*"; exit 1; }

# 1000 records: every 10th without an e-mail (nothing between the delimiters),
# every 7th with an e-mail of spaces only (the empty text once trimmed).
printf 'Formato=DCSV\nLineStart=2\nnome_campo=Codigo\nnome_campo=Nome\nnome_campo=Email\n' > "$T/c.inf"
{
  printf 'Codigo;Nome;Email\r\n'
  for i in $(seq 1 1000); do
    if ((i % 10 == 0)); then email=''; elif ((i % 7 == 0)); then email='   '; else email="c$i@exemplo.pt"; fi
    printf '%04d;Cliente "%d", Lda.;%s\r\n' "$i" "$i" "$email"
  done
} > "$T/c.csv"
nulls=100
empties=$(( 1000 / 7 - 1000 / 70 ))
"$Q" --format csv "$T/c.inf" "$T/c.csv" > "$T/clientes.csv"
chmod 644 "$T/clientes.csv"

# --- SQLite: .import takes the header as the column names.
count=$(sqlite3 "$T/s.db" ".import --csv $T/clientes.csv clientes" "SELECT count(*) FROM clientes;")
[[ $count == 1000 ]] || fail "sqlite3: $count rows"
name=$(sqlite3 "$T/s.db" "SELECT Nome FROM clientes WHERE Codigo = '0042';")
[[ $name == 'Cliente "42", Lda.' ]] || fail "sqlite3: quoting lost: $name"
# sqlite3's CSV import makes every empty field '' (it has no NULL in CSV).
blank=$(sqlite3 "$T/s.db" "SELECT count(*) FROM clientes WHERE Email = '';")
[[ $blank == $((nulls + empties)) ]] || fail "sqlite3: $blank empty e-mails"
echo "sqlite3: 1000 rows, $blank empty e-mails"

# --- PostgreSQL: a throw-away cluster, reached through its own socket folder.
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $pgbin/initdb ]] || fail "PostgreSQL server binaries not found"
if [[ $(id -u) -eq 0 ]]; then as_pg() { runuser -u postgres -- "$@"; }; else as_pg() { "$@"; }; fi
pgdir=$T/pg
mkdir "$pgdir"
[[ $(id -u) -ne 0 ]] || chown postgres "$pgdir"
as_pg "$pgbin/initdb" -D "$pgdir/data" -U postgres -E UTF8 --no-locale --auth-local=trust --no-sync >"$T/initdb.log" 2>&1
as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w \
  -o "-c listen_addresses='' -c unix_socket_directories='$pgdir' -c fsync=off" start >/dev/null
psql_() { as_pg "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pgdir" -U postgres -d postgres -At "$@"; }
psql_ -c "CREATE TABLE clientes (codigo text, nome text, email text)"
psql_ -c "\\copy clientes FROM '$T/clientes.csv' WITH (FORMAT csv, HEADER true)"
read -r rows pgnulls pgempty < <(psql_ -F ' ' -c \
  "SELECT count(*), count(*) FILTER (WHERE email IS NULL), count(*) FILTER (WHERE email = '') FROM clientes")
[[ $rows == 1000 ]] || fail "psql: $rows rows"
[[ $pgnulls == "$nulls" ]] || fail "psql: $pgnulls NULL e-mails, expected $nulls"
[[ $pgempty == "$empties" ]] || fail "psql: $pgempty empty e-mails, expected $empties"
name=$(psql_ -c "SELECT nome FROM clientes WHERE codigo = '0042'")
[[ $name == 'Cliente "42", Lda.' ]] || fail "psql: quoting lost: $name"
# Straight from the pipe, no file in between.
psql_ -c "CREATE TABLE direto (codigo text, nome text, email text)"
"$Q" --format csv "$T/c.inf" - < "$T/c.csv" | psql_ -c "\\copy direto FROM pstdin WITH (FORMAT csv, HEADER true)"
same=$(psql_ -c "SELECT count(*) FROM (SELECT * FROM clientes EXCEPT SELECT * FROM direto) d")
[[ $same == 0 && $(psql_ -c "SELECT count(*) FROM direto WHERE email IS NULL") == "$nulls" ]] || fail "psql: the piped load differs"
echo "psql: 1000 rows, $pgnulls NULL and $pgempty empty e-mails, from a file and from a pipe"
