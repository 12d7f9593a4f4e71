#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build with assertions, and
# an AddressSanitizer + UndefinedBehaviorSanitizer build; then every fuzz
# target briefly (tools/fuzz.sh) and, on a ThreadSanitizer build, the tests
# of the code that runs threads (label tsan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# clang, its sanitizer runtimes and libomp with its Archer tool too.
"$root/tools/setup-deps.sh" --fuzz
jobs=$(nproc)
"$root/tools/build.sh" "$root/build/release" -DTQ_ASSERTIONS=ON
(cd "$root/build/release" && ctest --output-on-failure --parallel "$jobs")
"$root/tools/build.sh" "$root/build/asan" -DTQ_SANITIZE=ON -DTQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build/asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure --parallel "$jobs")
# Every fuzz target for 30 seconds, on a clang build with ASan and UBSan.
TQ_FUZZ_JOBS=${TQ_FUZZ_JOBS:-4} "$root/tools/fuzz.sh" 30
# ThreadSanitizer: clang with libomp, whose Archer tool tells the checker
# what OpenMP's barriers, critical sections and joins order. With Archer's
# setting ignore_noninstrumented_modules=1 the checker passes over the memory
# accesses that libraries built without it (libomp's internals, libstdc++) make
# through its interceptors, but still counts their locks and joins; every
# access of the project's own code is checked. Any report fails the test.
CXX=clang++-14 "$root/tools/build.sh" "$root/build/tsan" -DTQ_TSAN=ON -DTQ_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build/tsan" && TSAN_OPTIONS=ignore_noninstrumented_modules=1:second_deadlock_stack=1 \
   ctest -L tsan --output-on-failure --parallel "$jobs")
echo "All tests passed (release, sanitizer and thread-sanitizer builds, fuzz targets)."
