#!/usr/bin/env bash
# Builds, fills a database with N deals of one year (100,000 unless given) and
# runs the benchmark: one line per figure with ours, the reference, the ratio and the target.
# Usage: scripts/bench.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
deals=${1:-100000}
scripts/build.sh >/dev/null
dir=$(mktemp -d /tmp/qor-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
year=$(date +%Y)
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
printf '%s\n' "$password" | build/tools/qordb/qordb init "$dir" --driver sqlite --password-stdin >/dev/null
build/tools/qordb/qordb demo "$dir" --deals-per-year "$deals" --years "$year-$year" >/dev/null
QOR_BENCH_PASSWORD=$password build/bench/qor-bench "$dir" "$year"
