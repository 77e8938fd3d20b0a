#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: a mobile client
# session against the pairing-key security, end to end; then the connector
# host as the environment runs it: the environment program ostrel loads
# quillmere, starts the connector, pairs a phone by setting a pairing key
# through the configuration service, runs the phone's session against the
# routes the host wired, lists the providers and the route table, calls a
# built-in of the switched-off micro-services mode, stops the connector and
# shows that no connector object is left alive.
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
# The environment's installation folder, below which the host serves its
# static content.
OSTREL_INSTALL_PATH="$PWD/build/default" build/default/bin/ostrel \
  "load quillmere" \
  "session ready" \
  "connectorStart" \
  "pairingKey" \
  "mobileSession" \
  "providers" \
  "routes" \
  "connectorListAllBundleNames" \
  "connectorStop" \
  "alive" 2>&1
