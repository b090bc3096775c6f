#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the C++ files changed between BASE and HEAD: clang-format must leave
# them as they are, and clang-tidy (with the checks of .clang-tidy, on the
# compile commands of the build folder) must find nothing in them.
#   scripts/check-style.sh [BASE]
# BASE defaults to the merge-base with origin/main when there is one, else
# HEAD~1. The build folder is build/ (or $QUARV_BUILD_DIR) and must have been
# configured: CMake writes compile_commands.json there.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUARV_BUILD_DIR:-build}
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}

if (($# > 0)); then
  base=$1
elif git rev-parse -q --verify origin/main >/dev/null; then
  base=$(git merge-base origin/main HEAD)
elif git rev-parse -q --verify HEAD~1 >/dev/null; then
  base=HEAD~1
else
  echo "check-style: nothing to compare with (a single commit)"
  exit 0
fi

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" HEAD -- '*.cpp' '*.h' '*.hpp' '*.cc')
if ((${#files[@]} == 0)); then
  echo "check-style: no C++ file changed since $(git rev-parse --short "$base")"
  exit 0
fi
echo "check-style: ${#files[@]} C++ file(s) changed since $(git rev-parse --short "$base")"

status=0
unformatted=()
for f in "${files[@]}"; do
  # The first few places per file are enough to see what is wrong.
  "$CLANG_FORMAT" --style=file --dry-run -Werror --ferror-limit=3 "$f" || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  echo "check-style: clang-format would change ${unformatted[*]} (clang-format -i, or scripts/format.sh)"
  status=1
fi

db=$BUILD_DIR/compile_commands.json
if [ ! -f "$db" ]; then
  echo "check-style: $db is missing; configure the build first (scripts/build.sh)" >&2
  exit 1
fi
# clang-tidy needs a compile command. A changed source file has its own; a
# changed header is checked through the source file of the same name beside it
# (Foo.h through Foo.cpp), else through the first source that includes it.
# Findings count in the changed files only, never in the headers they include.
mapfile -t sources < <(python3 - "$db" "${files[@]}" <<'PY'
import json, os, sys
db, changed = sys.argv[1], sys.argv[2:]
entries = [os.path.realpath(e["file"]) for e in json.load(open(db))]
known = set(entries)
picked = []
def pick(path):
    if path not in picked:
        picked.append(path)
for f in changed:
    stem, ext = os.path.splitext(f)
    if ext in (".cpp", ".cc"):
        if os.path.realpath(f) in known:
            pick(os.path.realpath(f))
        continue
    beside = [c for c in (stem + ".cpp", stem + ".cc") if os.path.realpath(c) in known]
    if beside:
        pick(os.path.realpath(beside[0]))
        continue
    # A header without a source of its own: the first source that includes it.
    wanted = '"' + os.path.basename(f) + '"'
    for e in entries:
        try:
            text = open(e, errors="replace").read()
        except OSError:
            continue
        if any(l.startswith("#include") and wanted in l for l in text.splitlines()):
            pick(e)
            break
print("\n".join(picked))
PY
)
headers=()
for f in "${files[@]}"; do
  case $f in *.h | *.hpp) headers+=("$(printf '%s' "$f" | sed 's/[.[\\*^$()+?{}|]/\\&/g')") ;; esac
done
header_filter='^$'
((${#headers[@]})) && header_filter="/($(IFS='|'; echo "${headers[*]}"))\$"
if ((${#sources[@]})) && [ -n "${sources[0]}" ]; then
  # One clang-tidy per file, as many at once as there are processors.
  if ! printf '%s\0' "${sources[@]}" |
      xargs -0 -n 1 -P "$(nproc)" "$CLANG_TIDY" -p "$BUILD_DIR" --quiet --warnings-as-errors='*' \
        --header-filter="$header_filter" 2> >(grep -v 'warnings\? generated\.$' >&2); then
    echo "check-style: clang-tidy found the problems above"
    status=1
  fi
fi
exit $status
