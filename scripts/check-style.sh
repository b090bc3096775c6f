#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the C++ files changed between BASE and HEAD: clang-format must leave
# them as they are, and clang-tidy (with the checks of .clang-tidy, on the
# compile commands of the build folder) must find nothing in them.
#   scripts/check-style.sh [BASE]
# BASE defaults to the merge-base with origin/main when that is behind HEAD
# (a branch), else HEAD~1 (main itself: its newest commit). Every tracked C++
# file is also held to clang-format, which takes seconds; clang-tidy, which
# takes minutes, sees the changed files only. The build folder is build/ (or $QUARV_BUILD_DIR) and must have been
# configured: CMake writes compile_commands.json there.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QUARV_BUILD_DIR:-build}
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}

if (($# > 0)); then
  base=$1
elif git rev-parse -q --verify origin/main >/dev/null &&
    [ "$(git merge-base origin/main HEAD)" != "$(git rev-parse HEAD)" ]; then
  base=$(git merge-base origin/main HEAD)
elif git rev-parse -q --verify HEAD~1 >/dev/null; then
  base=HEAD~1
else
  echo "check-style: nothing to compare with (a single commit)"
  exit 0
fi

status=0
unformatted=()
mapfile -t tracked < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
for f in "${tracked[@]}"; do
  # The first few places per file are enough to see what is wrong.
  "$CLANG_FORMAT" --style=file --dry-run -Werror --ferror-limit=3 "$f" || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  echo "check-style: clang-format would change ${unformatted[*]} (clang-format -i, or scripts/format.sh)"
  status=1
fi

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" HEAD -- '*.cpp' '*.h' '*.hpp' '*.cc')
if ((${#files[@]} == 0)); then
  echo "check-style: no C++ file changed since $(git rev-parse --short "$base")"
  exit $status
fi
echo "check-style: ${#files[@]} C++ file(s) changed since $(git rev-parse --short "$base")"

db=$BUILD_DIR/compile_commands.json
if [ ! -f "$db" ]; then
  echo "check-style: $db is missing; configure the build first (scripts/build.sh)" >&2
  exit 1
fi
# clang-tidy needs a compile command. A changed source file has its own; a
# changed header is checked through the source file of the same name beside it
# (Foo.h through Foo.cpp), else through the first source that includes it.
# Findings count in the changed files only: a source that is only there to
# carry a changed header reports nothing of its own (--line-filter).
# Each line printed is "own<TAB>source" or "carrier<TAB>source".
mapfile -t picked < <(python3 - "$db" "${files[@]}" <<'PY'
import json, os, sys
db, changed = sys.argv[1], sys.argv[2:]
entries = [os.path.realpath(e["file"]) for e in json.load(open(db))]
known = set(entries)
own, carriers = [], []
for f in changed:
    stem, ext = os.path.splitext(f)
    if ext in (".cpp", ".cc"):
        if os.path.realpath(f) in known and os.path.realpath(f) not in own:
            own.append(os.path.realpath(f))
        continue
    beside = [c for c in (stem + ".cpp", stem + ".cc") if os.path.realpath(c) in known]
    if beside:
        carriers.append(os.path.realpath(beside[0]))
        continue
    # A header without a source of its own: the first source that includes it.
    wanted = '"' + os.path.basename(f) + '"'
    for e in entries:
        try:
            text = open(e, errors="replace").read()
        except OSError:
            continue
        if any(l.startswith("#include") and wanted in l for l in text.splitlines()):
            carriers.append(e)
            break
for path in own:
    print("own\t" + path)
for path in dict.fromkeys(carriers):
    if path not in own:
        print("carrier\t" + path)
PY
)
own=()
carriers=()
for line in "${picked[@]}"; do
  case $line in
    own$'\t'*) own+=("${line#*$'\t'}") ;;
    carrier$'\t'*) carriers+=("${line#*$'\t'}") ;;
  esac
done
headers=()
line_filter=()
for f in "${files[@]}"; do
  case $f in
    *.h | *.hpp)
      headers+=("$(printf '%s' "$f" | sed 's/[.[\\*^$()+?{}|]/\\&/g')")
      line_filter+=("{\"name\":\"$f\"}")
      ;;
  esac
done
header_filter='^$'
((${#headers[@]})) && header_filter="/($(IFS='|'; echo "${headers[*]}"))\$"
# One clang-tidy per file, as many at once as there are processors. The
# compiler's own warnings are the build's to judge (gcc, with -Werror in CI):
# -Wno-error keeps a -Werror build folder from turning clang's different
# warnings (libseccomp's initialiser macros) into findings here.
tidy() { # extra clang-tidy arguments... < NUL-separated sources
  xargs -0 -r -n 1 -P "$(nproc)" "$CLANG_TIDY" -p "$BUILD_DIR" --quiet --warnings-as-errors='*' \
    --extra-arg=-Wno-error --header-filter="$header_filter" "$@" 2> >(grep -v 'warnings\? generated\.$' >&2)
}
found=0
if ((${#own[@]})); then
  printf '%s\0' "${own[@]}" | tidy || found=1
fi
if ((${#carriers[@]})); then
  printf '%s\0' "${carriers[@]}" | tidy --line-filter="[$(IFS=,; echo "${line_filter[*]}")]" || found=1
fi
if ((found)); then
  echo "check-style: clang-tidy found the problems above"
  status=1
fi
exit $status
