#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs what is missing, then builds and
# runs every test twice, in a plain build and under AddressSanitizer + UndefinedBehaviorSanitizer,
# runs each fuzz target for a fixed number of inputs from a fixed seed, then cross-builds the Windows DLL and the preview for
# x64 and x86 and runs their suites under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

scripts/build.sh build/plain -DVELNOR_BUILD_TESTS=ON
(cd build/plain && ctest --output-on-failure --parallel "$jobs")

# The benchmarks build as a user builds them, without the tests.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WERROR=ON \
  -DVELNOR_BUILD_TESTS=OFF -DVELNOR_BUILD_BENCH=ON -DVELNOR_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build/bench --parallel --target velnor_benchmarks

scripts/build.sh build/sanitize -DVELNOR_BUILD_TESTS=ON -DVELNOR_SANITIZE=ON
(cd build/sanitize &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --parallel "$jobs")

# The fuzz targets, built with clang under AddressSanitizer + UndefinedBehaviorSanitizer: each
# replays its committed corpus, then fuzzes a fixed number of inputs from a fixed seed (about a
# minute on two cores). Fresh seeds and timed fuzzing are scripts/explore.sh's.
# Only the fuzz targets are built there: the test directories register the renderer's and the
# virtual printer's.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELNOR_WERROR=ON -DVELNOR_BUILD_FUZZ=ON -DVELNOR_SANITIZE=ON >/dev/null
cmake --build build/fuzz --parallel --target velnor_fuzz_targets
(cd build/fuzz && ctest --output-on-failure --parallel "$jobs" -L fuzz)

# The Windows DLL, the preview DLL and velnor-preview.exe for x64 and x86 (their libraries
# cross-built once into build/windows-deps), their suites, the spooler end to end and the
# virtual printer, under wine.
scripts/deps.sh windows
bash tests/windows/run-wine-suite.sh

# What users install: the Debian packages and the Windows archives, built by scripts/package.sh
# and tried as a user would (last, so that no suite ever sees an installed copy).
bash tests/install/run-package-tests.sh
