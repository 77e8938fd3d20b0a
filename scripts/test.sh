#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
# Usage: scripts/test.sh [preset]   (default, asan or tsan; default: default)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
jobs=$(nproc)
scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
# Everything, and each public header compiled on its own with only the usage
# requirements of its target (the tests then check every include against the
# links, see scripts/check_includes.py).
cmake --build --preset "$preset" -j "$jobs" --target all all_verify_interface_header_sets
ctest --preset "$preset" -j "$jobs"
