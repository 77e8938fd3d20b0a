#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when one is missing.
set -euo pipefail

# The clang-format that scripts/check_format.sh uses: the major version the
# tree is formatted with, stated there.
clang_format_major=$(sed -n 's/^clang_format_major=\([0-9]*\)$/\1/p' "$(dirname "$0")/check_format.sh")
packages=(
  build-essential cmake ninja-build pkg-config
  libboost-dev libboost-thread-dev libboost-graph-dev
  libpoco-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libssl-dev
  clang libclang-rt-dev
  "clang-format-$clang_format_major"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  # The package manager's own output (thousands of lines on a fresh machine)
  # goes to a log that is shown only when the install fails.
  log=$(mktemp)
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "installing failed; the whole log is in $log" >&2
    exit 1
  fi
  rm -f "$log"
fi
