#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: trust authentication on a
# private socket folder and on 127.0.0.1 only.
#   pg-cluster.sh init|start|stop|destroy|env
# QOR_PG_DIR (default /tmp/qor-pg) holds the cluster; QOR_PG_PORT, or the first
# free port from 54329 on, chosen at init and kept in the cluster folder.
set -euo pipefail
dir=${QOR_PG_DIR:-/tmp/qor-pg}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
cluster_port() {
  if [ -n "${QOR_PG_PORT:-}" ]; then echo "$QOR_PG_PORT"; return; fi
  if [ -f "$dir/port" ]; then cat "$dir/port"; return; fi
  local p
  for p in $(seq 54329 54429); do
    if port_free "$p" && [ ! -e "/tmp/.s.PGSQL.$p" ]; then echo "$p"; return; fi
  done
  echo "pg-cluster: no free port" >&2
  exit 1
}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] || { echo "pg-cluster: PostgreSQL server binaries not found" >&2; exit 1; }

as_pg() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "${1:-}" in
  init)
    rm -rf "$dir"
    mkdir -p "$dir/sock"
    [ "$(id -u)" = 0 ] && chown -R postgres:postgres "$dir"
    as_pg "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    port=$(cluster_port)
    echo "$port" > "$dir/port"
    "$0" start || { cat "$dir/server.log" >&2; exit 1; }
    ;;
  start)
    port=$(cluster_port)
    as_pg "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p $port -k $dir/sock -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
    ;;
  stop)
    as_pg "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null
    ;;
  destroy)
    as_pg "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  env)
    # What the tests read to find the cluster.
    port=$(cluster_port)
    echo "export QOR_PG_DIR=$dir QOR_TEST_PGHOST=$dir/sock QOR_TEST_PGPORT=$port PGUSER=postgres QOR_TEST_PGCTL=$(readlink -f "$0")"
    ;;
  *)
    echo "usage: $0 init|start|stop|destroy|env" >&2
    exit 2
    ;;
esac
