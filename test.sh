#!/usr/bin/env bash
# Builds and runs every test:
#   1. Release build with the plug-in: all unit, GUI (xvfb), CPU-tier (qemu)
#      and end-to-end tests;
#   2. one clang ASan+UBSan build with libFuzzer instrumentation: every suite,
#      end to end included, then a short libFuzzer run of every fuzz target;
#   3. a clang TSan build of the plug-in, state and UI-loader suites and the
#      end-to-end tests.
# ctest has one entry per GoogleTest case. Ends with one line
# "test.sh: N passed, N failed" counting those entries, builds and fuzz runs.
set -uo pipefail
cd "$(dirname "$0")"
# Compiler cache keyed on paths relative to this checkout, so another clone
# of the project (CI's, say) reuses what this machine already compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
scripts/install-deps.sh --tests || exit 1

jobs=$(nproc)
fuzz_seconds=${ZR_FUZZ_SECONDS:-10}
passed=0
failed=0
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  local total fails
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -n 1)
  fails=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [[ -z "$total" ]]; then
    if grep -q "No tests were found" "$log"; then total=0; fails=0; else total=1; fails=1; fi
  fi
  passed=$((passed + total - fails))
  failed=$((failed + fails))
  rm -f "$log"
}

# A stage's heading, with the minutes spent so far.
stage() {
  echo "=== $* (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"
}

build_or_fail() {
  local what=$1; shift
  if ! "$@"; then
    echo "test.sh: $what failed to build"
    failed=$((failed + 1))
    return 1
  fi
}

stage "Release build and tests"
if build_or_fail "release configure" cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
     "${launcher[@]}" -DZR_BUILD_TESTS=ON -DZR_BUILD_PLUGIN=ON -DZR_BUILD_BENCH=ON \
   && build_or_fail "release" cmake --build build/release -j "$jobs"; then
  run_ctest build/release
fi

stage "ASan+UBSan build (clang, with libFuzzer instrumentation) and every suite"
clang_env=(env CC=clang CXX=clang++)
if build_or_fail "asan configure" "${clang_env[@]}" cmake -S . -B build/asan -G Ninja \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" -DZR_SANITIZE=asan -DZR_FUZZ=ON \
     -DZR_BUILD_TESTS=ON -DZR_BUILD_PLUGIN=ON -DZR_BUILD_BENCH=OFF \
   && build_or_fail "asan" cmake --build build/asan -j "$jobs"; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/asan

  stage "Fuzz targets (libFuzzer, ${fuzz_seconds}s each)"
  while IFS='|' read -r program corpus; do
    [[ -n "$program" ]] || continue
    work=$(mktemp -d)
    [[ -d "$corpus" ]] && cp -R "$corpus"/. "$work"/ 2>/dev/null
    # One allocation above 2 GB is a finding too, not only a process that grows past it.
    if "$program" "$work" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
         -artifact_prefix="$work/" >"$work.log" 2>&1; then
      echo "fuzz $(basename "$program"): ok"
      passed=$((passed + 1))
    else
      echo "fuzz $(basename "$program"): FAILED"; tail -n 40 "$work.log"
      # Keep what it found, to become a corpus file and a test.
      findings="build/fuzz-findings/$(basename "$program")"
      mkdir -p "$findings"
      cp "$work"/crash-* "$work"/timeout-* "$work"/leak-* "$work"/oom-* "$findings"/ 2>/dev/null
      echo "findings kept in $findings"
      failed=$((failed + 1))
    fi
    rm -rf "$work" "$work.log"
  done < build/asan/fuzz_targets.txt
fi

stage "TSan build (clang) of the plug-in, state and UI-loader suites and the end-to-end tests"
tsan_programs=(plugin_tests state_tests modules_ui_tests e2e_tests)
if build_or_fail "tsan configure" "${clang_env[@]}" cmake -S . -B build/tsan -G Ninja \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" -DZR_SANITIZE=tsan \
     -DZR_BUILD_TESTS=ON -DZR_BUILD_PLUGIN=ON -DZR_BUILD_BENCH=OFF \
   && build_or_fail "tsan" cmake --build build/tsan -j "$jobs" --target "${tsan_programs[@]}"; then
  TSAN_OPTIONS="second_deadlock_stack=1 history_size=4" \
    run_ctest build/tsan -R "^($(IFS='|'; echo "${tsan_programs[*]}"))\\."
fi

stage "Done"
echo "test.sh: ${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
