#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and runs every target that
# fuzz/CMakeLists.txt defines for FUZZ_SECONDS (default 60) each, on a copy of
# its seed corpus. A crash, leak, timeout or failed check ends the script with
# an error, leaving the input under build/fuzz/crashes/<target>/: add it to
# fuzz/corpus/<corpus>/, where the normal test suite replays it.
# Usage: scripts/fuzz.sh [target...]   (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
list=build/fuzz/fuzz_targets.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r name corpus flags; do
  [[ -n $name ]] || continue
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  crashes=build/fuzz/crashes/$name
  rm -rf "$crashes" && mkdir -p "$crashes" "$work/$name"
  if [[ -d $corpus ]]; then cp -r "$corpus"/. "$work/$name"/; fi
  echo "== $name (${seconds}s)"
  # shellcheck disable=SC2086 # the flags are separate words
  build/fuzz/bin/"$name" "$work/$name" $flags -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" 2>"$work/$name.log" || {
    tail -n 60 "$work/$name.log"
    echo "fuzz target $name failed; its input is in $crashes" >&2
    exit 1
  }
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs" "$work/$name.log" || true
done <"$list"
