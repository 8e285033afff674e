#!/usr/bin/env bash
# Builds, fills a database with N deals of one year (100,000 unless given) and
# runs the benchmark: one line per figure with ours, the reference, the ratio and the target.
# With a PostgreSQL server (QOR_BENCH_PGHOST=host:port, or the test cluster of
# scripts/pg-cluster.sh env) the open and the write-back are measured there too,
# in a database qorbench of QOR_BENCH_PG_DEALS deals (20,000 unless given) made
# for the run and dropped after it.
# The fill of qordb demo is timed against sqlite3 .import and psql \copy of the same
# rows (N deals, and QOR_BENCH_PG_DEALS on PostgreSQL); QOR_BENCH_ONLY=demo_fill runs
# those two lines alone, QOR_BENCH_ONLY=list the figures of the deal list alone,
# QOR_BENCH_ONLY=filter the open and the filters alone, QOR_BENCH_ONLY=writeback those and the write-back, QOR_BENCH_ONLY=pg the open and the write-back on PostgreSQL alone,
# QOR_BENCH_ONLY=zisk the gross profit overview (with the year before filled too),
# QOR_BENCH_ONLY=start the whole start of a 2,000-deal dealership (its own database, each start a process).
# Usage: scripts/bench.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
deals=${1:-100000}
scripts/build.sh >/dev/null
dir=$(mktemp -d /tmp/qor-bench.XXXXXX)
pghost=${QOR_BENCH_PGHOST:-}
if [ -z "$pghost" ] && [ -n "${QOR_TEST_PGHOST:-}" ]; then
  pghost=$QOR_TEST_PGHOST:${QOR_TEST_PGPORT:-5432}
fi
case $pghost in ''|*:*) ;; *) pghost=$pghost:5432 ;; esac
pgsql() { psql -X -q -h "${pghost%:*}" -p "${pghost##*:}" -d postgres -v ON_ERROR_STOP=1 -c "$1"; }
cleanup() {
  rm -rf "$dir"
  if [ -n "$pghost" ]; then pgsql "drop database if exists qorbench" >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
year=$(date +%Y)
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
printf '%s\n' "$password" | build/tools/qordb/qordb init "$dir" --driver sqlite --password-stdin >/dev/null
# The overview compares with the year before: that year is filled too when it is measured.
first=$year
if [ "${QOR_BENCH_ONLY:-}" = zisk ]; then first=$((year - 1)); fi
build/tools/qordb/qordb demo "$dir" --deals-per-year "$deals" --years "$first-$year" >/dev/null
if [ -n "$pghost" ]; then
  pgsql "drop database if exists qorbench" >/dev/null
  pgsql "create database qorbench" >/dev/null
  printf '%s\n' "$password" | build/tools/qordb/qordb init "$dir/pg" --driver postgresql --host "$pghost" \
    --database qorbench --password-stdin >/dev/null
  build/tools/qordb/qordb demo "$dir/pg" --deals-per-year "${QOR_BENCH_PG_DEALS:-20000}" --years "$year-$year" >/dev/null
  export QOR_BENCH_PG=$dir/pg
fi
QOR_BENCH_PASSWORD=$password build/bench/qor-bench "$dir" "$year"
