#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main jobs: a mobile client
# session against the pairing-key security, end to end over loopback
# connections; then the system-architecture application as a block-diagram
# tool user runs it, through the environment program ostrel.
# Arguments go to the session: --serve [--key KEY] keeps the server up until
# interrupted, --port N chooses its port; --diagram FILE gives the
# architecture application a diagram description of one's own (default
# demo/sysarch/heating_diagram.json).
set -euo pipefail
cd "$(dirname "$0")/.."
diagram=demo/sysarch/heating_diagram.json
session_args=()
while [[ $# -gt 0 ]]; do
  if [[ $1 == --diagram ]]; then
    [[ $# -ge 2 ]] || { echo "run.sh: --diagram needs a file" >&2; exit 2; }
    diagram=$2
    shift 2
  else
    session_args+=("$1")
    shift
  fi
done
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mobile_session ostrel topoweave dksession
build/default/bin/mobile_session ${session_args[@]+"${session_args[@]}"}
diagram="$(realpath "$diagram")"
package="$PWD/build/default/$(basename "${diagram%.*}").dkpkg"
exec build/default/bin/ostrel "set diagram '${diagram//\'/\'\'}'" "set package '${package//\'/\'\'}'" \
  --script demo/sysarch/architecture.ostrel
