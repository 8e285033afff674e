#!/usr/bin/env bash
# Sets up the machine, builds, starts a throwaway PostgreSQL cluster and runs every test,
# and the program's PostgreSQL tests once more with each user as his own database role;
# then builds the Debian package and starts what it installs (scripts/package-test.sh);
# then runs the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), and each fuzz target for a bounded time (build-fuzz/, clang).
#   test.sh [--fuzz-seconds N] [--no-sanitize] [--no-fuzz]
# QOR_FUZZ_SECONDS sets the fuzzing time per target too (default 60). Any failing
# stage makes the exit status non-zero; the later stages run regardless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fuzz_seconds=${QOR_FUZZ_SECONDS:-60}
sanitize=1
fuzz=1
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzz_seconds=${2:?--fuzz-seconds needs a number}; shift 2 ;;
    --no-sanitize) sanitize=0; shift ;;
    --no-fuzz) fuzz=0; shift ;;
    *) echo "usage: $0 [--fuzz-seconds N] [--no-sanitize] [--no-fuzz]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
scripts/build.sh
export QOR_PG_DIR=${QOR_PG_DIR:-$(mktemp -d /tmp/qor-pg.XXXXXX)}
trap '"$root/scripts/pg-cluster.sh" destroy || true' EXIT
scripts/pg-cluster.sh init
eval "$(scripts/pg-cluster.sh env)"

# The checked builds compile lighter (-O1, line tables only): quicker to build, still
# fast enough to run, and reports still name file and line.
checked=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
failed=()
stage() { echo "=== test.sh: $* ($(date +%T))"; }

stage "tests"
(cd build && ctest --output-on-failure -j2) || failed+=(tests)

# The program's PostgreSQL tests again, each user connected as his own database role
# under the row-level policies: what a user sees and may do must not change.
stage "the program's PostgreSQL tests under the server's rights"
(cd build && QOR_TEST_PG_ROLES=1 ctest --output-on-failure -j2 -R '^tst_(deallife|users|planner|mainwindow)$') ||
  failed+=(server-rights)

stage "the Debian package"
scripts/package-test.sh build || failed+=(package)

if [ "$sanitize" = 1 ]; then
  stage "tests with AddressSanitizer and UndefinedBehaviorSanitizer"
  # Any report ends the program with an error; leaks are reported at exit.
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
  if cmake -S . -B build-asan "${checked[@]}" -DQOR_SANITIZE=address,undefined >/dev/null \
      && ninja -C build-asan; then
    (cd build-asan && ctest --output-on-failure -j2 --timeout 900) || failed+=(sanitizers)
  else
    failed+=(sanitizer-build)
  fi
fi

if [ "$fuzz" = 1 ]; then
  stage "fuzz targets, ${fuzz_seconds}s each"
  targets=(filterexpr inifile typedtexts)
  if CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz "${checked[@]}" -DQOR_FUZZ=ON \
        >/dev/null && ninja -C build-fuzz "${targets[@]/#/fuzz_}"; then
    for t in "${targets[@]}"; do
      # New inputs go to a scratch folder; the seeds in fuzz/corpus are only read.
      work=build-fuzz/run/$t
      rm -rf "$work" && mkdir -p "$work/corpus"
      dict=()
      [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
      echo "--- fuzz_$t"
      if ! build-fuzz/fuzz/fuzz_"$t" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 -artifact_prefix="$work/" "${dict[@]}" "$work/corpus" "fuzz/corpus/$t" \
          >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "fuzz_$t failed; the input that did it is in $work/ (crash-*, leak-*, timeout-*)"
        failed+=("fuzz_$t")
      else
        grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$work/log" | tail -n 1 || true
      fi
    done
  else
    failed+=(fuzz-build)
  fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "=== test.sh: FAILED: ${failed[*]}"
  exit 1
fi
echo "=== test.sh: all stages passed"
