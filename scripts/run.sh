#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main jobs: a mobile client
# session against the pairing-key security, end to end; then the
# system-architecture application as a block-diagram tool user runs it, on
# demo/sysarch/heating_diagram.json or on the diagram description given as
# the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mobile_session ostrel topoweave dksession
build/default/bin/mobile_session
diagram="$(realpath "${1:-demo/sysarch/heating_diagram.json}")"
package="$PWD/build/default/$(basename "${diagram%.*}").dkpkg"
exec build/default/bin/ostrel "set diagram '${diagram//\'/\'\'}'" "set package '${package//\'/\'\'}'" \
  --script demo/sysarch/architecture.ostrel
