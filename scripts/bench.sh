#!/usr/bin/env bash
# Builds, fills a database with 100,000 deals of one year and runs the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
dir=$(mktemp -d /tmp/qor-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
year=$(date +%Y)
head -c 12 /dev/urandom | base64 | build/tools/qordb/qordb init "$dir" --driver sqlite --password-stdin >/dev/null
build/tools/qordb/qordb demo "$dir" --deals-per-year 100000 --years "$year-$year" >/dev/null
build/bench/qor-bench "$dir" "$year"
