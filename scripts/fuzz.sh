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
# The targets run side by side, as many at once as the machine has cores, each
# for its full time.
slots=$(nproc)

# run_target NAME CORPUS FLAGS...: one target on a copy of its corpus; its
# output goes to $work/NAME.log.
run_target() {
  local name=$1 corpus=$2
  shift 2
  local crashes=build/fuzz/crashes/$name
  rm -rf "$crashes" && mkdir -p "$crashes" "$work/$name"
  if [[ -d $corpus ]]; then cp -r "$corpus"/. "$work/$name"/; fi
  build/fuzz/bin/"$name" "$work/$name" "$@" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" >"$work/$name.log" 2>&1
}

names=()
pids=()
status=()
# finish I: waits for target I and reports it.
finish() {
  local name=${names[$1]}
  if wait "${pids[$1]}"; then
    status[$1]=0
    echo "== $name done"
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs" "$work/$name.log" || true
  else
    status[$1]=1
    tail -n 60 "$work/$name.log"
    echo "fuzz target $name failed; its input is in build/fuzz/crashes/$name" >&2
  fi
}
next=0  # the oldest target not yet waited for
while read -r name corpus flags; do
  [[ -n $name ]] || continue
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  if ((${#pids[@]} - next >= slots)); then finish "$next" && next=$((next + 1)); fi
  echo "== $name (${seconds}s)"
  # shellcheck disable=SC2086 # the flags are separate words
  run_target "$name" "$corpus" $flags &
  names+=("$name")
  pids+=($!)
done <"$list"
while ((next < ${#pids[@]})); do finish "$next" && next=$((next + 1)); done
for s in "${status[@]}"; do ((s == 0)) || exit 1; done
