#!/usr/bin/env bash
# Checks that every C++ file git tracks follows .clang-format; lists the files
# that do not and fails. Usage: scripts/check_format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
# The major version of clang-format the tree is formatted with; other
# versions lay out the same .clang-format differently, so only this one is
# used (scripts/install-deps.sh installs it).
clang_format_major=14
clang_format=
for candidate in "clang-format-$clang_format_major" clang-format; do
  if command -v "$candidate" >/dev/null &&
    [[ $("$candidate" --version) =~ version\ ([0-9]+)\. ]] &&
    [[ ${BASH_REMATCH[1]} == "$clang_format_major" ]]; then
    clang_format=$candidate
    break
  fi
done
if [[ -z $clang_format ]]; then
  found=none
  if command -v clang-format >/dev/null; then found=$(clang-format --version); fi
  echo "check_format.sh: the tree is formatted with clang-format $clang_format_major, which is" \
    "not installed (clang-format-$clang_format_major, or clang-format of that version; found:" \
    "$found); scripts/install-deps.sh installs it" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  printf 'not formatted: %s\n' "${bad[@]}" >&2
  echo "run scripts/check_format.sh --fix" >&2
  exit 1
fi
echo "all ${#files[@]} C++ files follow .clang-format"
