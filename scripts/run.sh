#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main jobs: a mobile client
# session against the pairing-key security, end to end over loopback
# connections; then the connector host as the environment runs it: the
# environment program ostrel loads quillmere, starts the connector, lists its
# providers, calls a built-in of the switched-off micro-services mode, and
# stops the connector; then the system-architecture application as a
# block-diagram tool user runs it, through ostrel.
# Arguments go to the session: --serve [--key KEY] keeps the server up until
# interrupted (and skips the rest), --port N chooses its port; --diagram FILE
# gives the architecture application a diagram description of one's own
# (default demo/sysarch/heating_diagram.json).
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
cmake --build --preset default -j "$(nproc)" --target mobile_session ostrel quillmere topoweave dksession
for argument in ${session_args[@]+"${session_args[@]}"}; do
  if [ "$argument" = "--serve" ]; then exec build/default/bin/mobile_session "${session_args[@]}"; fi
done
build/default/bin/mobile_session ${session_args[@]+"${session_args[@]}"}
echo
echo "== The connector host, loaded by the environment program =="
echo "(each statement is echoed after '>>'; the host's log lines start with"
echo " [connector::us_ostrel_host])"
build/default/bin/ostrel \
  "load quillmere" \
  "connectorStart" \
  "providers" \
  "connectorListAllBundleNames" \
  "connectorStop" 2>&1
echo
echo "== The architecture application, loaded by the environment program =="
diagram="$(realpath "$diagram")"
package="$PWD/build/default/$(basename "${diagram%.*}").dkpkg"
exec build/default/bin/ostrel "set diagram '${diagram//\'/\'\'}'" "set package '${package//\'/\'\'}'" \
  --script demo/sysarch/architecture.ostrel
