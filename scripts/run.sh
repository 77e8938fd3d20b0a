#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: a mobile client
# session against the pairing-key security, end to end; then the connector
# host as the environment runs it: the environment program ostrel loads
# quillmere, starts the connector, lists its providers, calls a built-in of
# the switched-off micro-services mode, and stops the connector.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mobile_session ostrel quillmere
build/default/bin/mobile_session "$@"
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
