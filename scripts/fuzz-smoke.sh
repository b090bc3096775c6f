#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang into build-fuzz/ (or $QUARV_FUZZ_BUILD_DIR)
# and runs each one, single process, over its seeds and then for
# $QUARV_FUZZ_SECONDS seconds (default 6) of fresh inputs. Any crash, leak or
# sanitizer report fails the run; the input that caused it is kept in the
# build folder's fuzz-artifacts/. New inputs go to a scratch corpus, never to
# the seed folders. Warnings stay warnings here: clang objects to libseccomp's
# own initialiser macros, which the gcc builds accept.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUARV_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${QUARV_FUZZ_SECONDS:-6}
CLANG_VERSION=${QUARV_CLANG_VERSION:-14}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="clang-$CLANG_VERSION" -DCMAKE_CXX_COMPILER="clang++-$CLANG_VERSION" \
  -DQUARV_BUILD_FUZZ=ON -DQUARV_SANITIZE=address,undefined \
  -DQUARV_BUILD_TESTS=OFF -DQUARV_WITH_QT=OFF -DQUARV_WITH_ODBC=OFF "$@" >/dev/null

# Every executable fuzz_* the build defines, so a new target is never left out.
mapfile -t targets < <(ninja -C "$BUILD_DIR" -t targets all |
  sed -n 's|^\(.*/\)\?\(fuzz_[A-Za-z0-9_]*\): CXX_EXECUTABLE_LINKER.*|\2|p' | sort -u)
if ((${#targets[@]} == 0)); then
  echo "fuzz-smoke: the build defines no fuzz target" >&2
  exit 1
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"

# A target's seeds: the fuzz/... folders its usage line names in the CMakeLists
# beside it ("#   fuzz_x -max_total_time=... corpus/x fuzz/area/seeds/x"), else
# fuzz/<area>/seeds/<x> for fuzz_<x> when that folder exists, else none.
seedsOf() {
  local target=$1 found
  found=$(grep -h "^#[[:space:]]*$target[[:space:]]" fuzz/*/CMakeLists.txt | tr ' ' '\n' | grep '^fuzz/' || true)
  if [ -z "$found" ]; then
    found=$(find fuzz -mindepth 3 -maxdepth 3 -type d -path "fuzz/*/seeds/${target#fuzz_}" || true)
  fi
  for d in $found; do [ -d "$d" ] && echo "$d"; done
  return 0
}

artifacts=$BUILD_DIR/fuzz-artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mapfile -t seeds < <(seedsOf "$target")
  corpus=$scratch/$target
  mkdir -p "$corpus"
  binary=$(find "$BUILD_DIR/fuzz" -type f -name "$target" | head -n 1)
  log=$scratch/$target.log
  if ! "$binary" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 80 "$log" >&2
    echo "fuzz-smoke: $target failed; the input is in $artifacts" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "-- $target: ${runs:-?} inputs in ${SECONDS_PER_TARGET}s, seeds from ${seeds[*]:-nowhere}"
done
echo "fuzz-smoke: every target ran clean"
