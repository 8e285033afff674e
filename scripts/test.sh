#!/usr/bin/env bash
# Sets up the machine, builds, starts a throwaway PostgreSQL cluster and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QOR_PG_DIR=${QOR_PG_DIR:-$(mktemp -d /tmp/qor-pg.XXXXXX)}
trap 'scripts/pg-cluster.sh destroy' EXIT
scripts/pg-cluster.sh init
eval "$(scripts/pg-cluster.sh env)"
cd build
ctest --output-on-failure -j2
