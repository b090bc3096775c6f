#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the dependencies, builds, and runs every test: the normal build with
# the window tests offscreen, then the Qt-free parts again under AddressSanitizer
# and UndefinedBehaviorSanitizer, the spreadsheet tests under ThreadSanitizer, a
# short run of every fuzz target over its seeds, and the style check of the
# files changed since main. Every build treats a warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

echo "== build and test (RelWithDebInfo)"
QUARV_BUILD_DIR=build scripts/build.sh -DQUARV_WERROR=ON
ctest --test-dir build --output-on-failure -j 2 --timeout 600

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer (Qt-free parts)"
QUARV_BUILD_DIR=build-asan QUARV_BUILD_TYPE=Debug scripts/build.sh -DQUARV_WERROR=ON \
  -DQUARV_SANITIZE=address,undefined -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j 2 --timeout 900 -LE "slow|server"

echo "== spreadsheet tests under ThreadSanitizer (the .xlsx sheet is parsed on two threads)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARV_WERROR=ON \
  -DQUARV_SANITIZE=thread -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF >/dev/null
cmake --build build-tsan -j "$(nproc)" --target spreadsheet_reader_tests spreadsheet_values_tests spreadsheet_batch_tests
for t in spreadsheet_reader_tests spreadsheet_values_tests spreadsheet_batch_tests; do
  TSAN_OPTIONS="halt_on_error=1" "$(find build-tsan/tests -type f -name "$t" | head -n 1)" --gtest_brief=1
done

echo "== fuzz smoke run: every target over its seeds, then a few seconds of fuzzing"
scripts/fuzz-smoke.sh

echo "== style of the C++ files changed since main"
scripts/check-style.sh
