#!/usr/bin/env bash
# Sets up the machine, builds, starts a throwaway PostgreSQL cluster and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/build.sh
export QOR_PG_DIR=${QOR_PG_DIR:-$(mktemp -d /tmp/qor-pg.XXXXXX)}
trap '"$root/scripts/pg-cluster.sh" destroy || true' EXIT
scripts/pg-cluster.sh init
eval "$(scripts/pg-cluster.sh env)"
cd build
status=0
ctest --output-on-failure -j2 || status=$?
exit $status
