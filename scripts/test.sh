#!/usr/bin/env bash
# Builds everything and runs every test: the native core and tools, the
# web page and its tests in Chromium, the portable libraries alone, the
# Windows build under Wine, the sanitizer build
# with the fuzz corpus replay, short fuzz runs and one brief benchmark run. The
# native and Windows builds also make the release packages and check them
# (their Package.* tests), and scripts/package.sh collects them. Ends with what failed and was
# skipped, and the line "N passed, N failed, N skipped", which counts every
# GoogleTest case on its own (scripts/test-summary.pl). Exits non-zero when
# anything failed.
# It installs nothing: scripts/install-deps.sh does, and scripts/demo.sh and
# .ci/run run it first.
# VARNOK_FUZZ_SECONDS gives every fuzz target that time instead of its own
# (see fuzz/run-short.sh).
set -uo pipefail
cd "$(dirname "$0")/.."

if ! bash scripts/install-deps.sh --check; then
  echo "test.sh: install what the builds need first: bash scripts/install-deps.sh" \
       "(scripts/demo.sh runs it too)" >&2
  exit 2
fi

# Build and ctest jobs from the machine's cores. With enough of them the
# short fuzz runs go beside the builds and tests, each fuzz target on a core
# kept for it and the builds and tests on the rest; otherwise the fuzz runs
# come after them, on every core.
cores=$(nproc)
fuzz_targets=(fuzz/*_target.cpp)
fuzz_jobs=${#fuzz_targets[@]}
if [ "$cores" -ge $((2 * fuzz_jobs + 2)) ]; then
  fuzz_beside=1
  jobs=$((cores - fuzz_jobs))
else
  fuzz_beside=0
  jobs=$cores
  fuzz_jobs=$cores
fi
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs VARNOK_FUZZ_JOBS=$fuzz_jobs

steps=()  # NAME=STATUS or NAME=STATUS:JUNIT, for test-summary.pl
fuzz_pid=
fuzz_log=$(mktemp)
# Wine's server outlives the tests by a few minutes; end it with us, and the
# fuzz runs if we are stopped before them.
finish() {
  if [ -n "$fuzz_pid" ]; then kill -- -"$fuzz_pid" 2>/dev/null; fi
  WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k 2>/dev/null
  rm -f "$fuzz_log"
}
trap finish EXIT

# Runs a step (a command), notes its status, prints its time.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  local status=$?
  steps+=("$name=$status")
  echo "-- $name: status $status, $((SECONDS - start)) s"
}

# A preset's workflow: configure, build, ctest (which writes JUnit results).
workflow() {
  local preset=$1 start=$SECONDS junit=build/$1/ctest-junit.xml
  echo "== $preset"
  rm -f "$junit"
  cmake --workflow --preset "$preset"
  local status=$?
  steps+=("$preset=$status:$junit")
  echo "-- $preset: status $status, $((SECONDS - start)) s"
}

build_fuzz() {
  cmake --preset fuzz >/dev/null && CMAKE_BUILD_PARALLEL_LEVEL=$cores cmake --build --preset fuzz
}

if [ "$fuzz_beside" -eq 1 ]; then
  step "fuzz build" build_fuzz
  echo "== short fuzz runs, beside the rest (results below)"
  setsid bash fuzz/run-short.sh >"$fuzz_log" 2>&1 &
  fuzz_pid=$!
fi

workflow native

# The web page: the libraries in WebAssembly, bundled into varnok.html, then
# its tests in Chromium (Playwright), held against the native fdi built above.
web_page() {
  local junit=build/web/playwright-junit.xml start=$SECONDS status
  echo "== web page"
  rm -f "$junit"
  NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null &&
    NODE_PATH=/usr/share/nodejs cmake --build --preset web &&
    (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 VARNOK_WEB_JUNIT="$PWD/../$junit" \
       FDI="$PWD/../build/native/tools/fdi/fdi" npx --no-install playwright test --workers="$jobs")
  status=$?
  steps+=("web page=$status:cases:$junit")
  echo "-- web page: status $status, $((SECONDS - start)) s"
}
web_page
# Only the libraries below io/ and host/, on their own: they build and call no
# file or OS function.
workflow portable
# Wine's server crashes now and then when many programs run under it at
# once; the Windows tests run on at most 8 cores.
export CTEST_PARALLEL_LEVEL=$((jobs < 8 ? jobs : 8))
workflow win32
export CTEST_PARALLEL_LEVEL=$jobs
workflow asan
step "benchmark build" sh -c \
  'cmake --preset bench >/dev/null && cmake --build --preset bench --target varnok_bench'

if [ "$fuzz_beside" -eq 1 ]; then
  echo "== short fuzz runs"
  wait "$fuzz_pid"
  status=$?
  fuzz_pid=
  cat "$fuzz_log"
  steps+=("short fuzz runs=$status")
  echo "-- short fuzz runs: status $status"
else
  step "short fuzz runs" bash fuzz/run-short.sh
fi
# After the fuzz runs, so that they do not disturb its timings.
step "benchmark, one brief run" bash bench/run-once.sh
# From the builds above: only the packages' checks run again.
step "release packages (scripts/package.sh)" bash scripts/package.sh

echo "== summary"
perl scripts/test-summary.pl "${steps[@]}"
