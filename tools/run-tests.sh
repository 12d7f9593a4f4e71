#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build with assertions, and
# an AddressSanitizer + UndefinedBehaviorSanitizer build; then runs every fuzz
# target briefly (tools/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-deps.sh"
jobs=$(nproc)
"$root/tools/build.sh" "$root/build/release" -DTQ_ASSERTIONS=ON
(cd "$root/build/release" && ctest --output-on-failure --parallel "$jobs")
"$root/tools/build.sh" "$root/build/asan" -DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure --parallel "$jobs")
# Every fuzz target for 30 seconds, on a clang build with ASan and UBSan.
TQ_FUZZ_JOBS=${TQ_FUZZ_JOBS:-4} "$root/tools/fuzz.sh" 30
echo "All tests passed (release and sanitizer builds, fuzz targets)."
