#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats every C++ file of the repository in place with .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 -r "$CLANG_FORMAT" -i --style=file
