#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two throw-away PostgreSQL clusters on loopback ports, standing in for the
# primary and the alternative database server of the session tests.
#
#   start-servers.sh setup STATE_DIR      make and start both; writes STATE_DIR/servers.env
#   start-servers.sh cleanup STATE_DIR    stop both and delete their files
#   start-servers.sh stop|start NAME STATE_DIR   NAME is primary or alternative
#
# Both clusters hold the database quarvdb with the logins quarv_app (the
# component's own) and quarv_user (an end user), and the table tbConfig.
set -euo pipefail

cmd=${1:?command}
if [[ $cmd == stop || $cmd == start ]]; then
  name=${2:?name}
  state=${3:?state dir}
else
  state=${2:?state dir}
fi

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $pgbin/initdb ]] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

# The server refuses to run as root; CI runs as root.
if [[ $(id -u) -eq 0 ]]; then
  as_pg() { runuser -u postgres -- "$@"; }
  owner=postgres
else
  as_pg() { "$@"; }
  owner=$(id -un)
fi

root_of() { cat "$state/root"; }

free_port() {
  local p
  for ((p = $1; p < $1 + 200; p++)); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then echo "$p"; return; fi
  done
  echo "no free port from $1" >&2
  exit 1
}

sql() {  # port, statement
  as_pg "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$(root_of)" -p "$1" -U postgres -d "${3:-postgres}" -c "$2"
}

setup_one() {  # name, port
  local root dir
  root=$(root_of)
  dir=$root/$1
  as_pg "$pgbin/initdb" -D "$dir" -U postgres -E UTF8 --no-locale --auth-local=trust \
    --auth-host=scram-sha-256 --no-sync >"$root/$1-initdb.log"
  install -o "$owner" -m 600 "$root/server.key" "$dir/server.key"
  install -o "$owner" -m 644 "$root/server.crt" "$dir/server.crt"
  cat >>"$dir/postgresql.conf" <<CONF
port = $2
listen_addresses = '127.0.0.1'
unix_socket_directories = '$root'
ssl = on
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 30
shared_buffers = 16MB
CONF
  as_pg "$pgbin/pg_ctl" -D "$dir" -l "$root/$1.log" -w -t 60 start >/dev/null
  sql "$2" "CREATE ROLE quarv_app LOGIN PASSWORD 'app;pw=1'"
  sql "$2" "CREATE ROLE quarv_user LOGIN PASSWORD 'ana''s pw{x}'"
  sql "$2" "CREATE DATABASE quarvdb OWNER quarv_app"
  sql "$2" "CREATE TABLE tbConfig (valor varchar(255), variavel varchar(64), module_id integer);
            INSERT INTO tbConfig VALUES ('Liberation Serif', 'FXFontName', 1), ('9', 'FXFontSize', 3),
              ('dejavu sans', 'FXFontName', 3), (NULL, 'FXFontName', 3), ('Tahoma', 'FXOtherFont', 3);
            ALTER TABLE tbConfig OWNER TO quarv_app" quarvdb
}

case $cmd in
setup)
  if [[ -f $state/root ]]; then "$0" cleanup "$state" || true; fi
  mkdir -p "$state"
  root=$(mktemp -d /tmp/quarv-pg.XXXXXX)
  echo "$root" >"$state/root"
  chmod 755 "$root"
  chown "$owner" "$root"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -keyout "$root/server.key" -out "$root/server.crt" 2>/dev/null
  primary=$(free_port 55432)
  setup_one primary "$primary"
  alternative=$(free_port $((primary + 1)))
  setup_one alternative "$alternative"
  printf 'PRIMARY_PORT=%s\nALTERNATIVE_PORT=%s\nROOT=%s\n' "$primary" "$alternative" "$root" >"$state/servers.env"
  ;;
cleanup)
  [[ -f $state/root ]] || exit 0
  root=$(root_of)
  for n in primary alternative; do
    [[ -d $root/$n ]] && as_pg "$pgbin/pg_ctl" -D "$root/$n" -m immediate -w stop >/dev/null 2>&1 || true
  done
  rm -rf "$root" "$state/root" "$state/servers.env"
  ;;
stop)
  as_pg "$pgbin/pg_ctl" -D "$(root_of)/$name" -m fast -w stop >/dev/null
  ;;
start)
  as_pg "$pgbin/pg_ctl" -D "$(root_of)/$name" -l "$(root_of)/$name.log" -w -t 60 start >/dev/null
  ;;
*)
  echo "unknown command $cmd" >&2
  exit 2
  ;;
esac
