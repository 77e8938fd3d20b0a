#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main jobs: a mobile client
# session against the pairing-key security, end to end over loopback
# connections; then the connector host as the environment runs it: the
# environment program ostrel loads quillmere, starts the connector, pairs a
# phone by setting a pairing key through the configuration service, runs the
# phone's session against the routes the host wired, in process and then over
# real connections to the host's connector served on a loopback port, lists the providers and
# the route table, calls a built-in of the switched-off micro-services mode,
# stops the connector and shows that no connector object is left alive; then the system-architecture application as a
# block-diagram tool user runs it, through ostrel.
# Arguments go to the session: --port N chooses its port; --serve [--paired]
# [--settings FILE] serves the host's connector until interrupted instead (and
# skips the rest), with the web server's settings from FILE (lines
# "connector.webServer.<name> = value", TLS certificate and key included); --diagram FILE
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
# --serve [--paired] [--port N] [--settings FILE]: the host's connector, served
# until interrupted; with --paired a phone is paired first (with a new key that
# is not shown), without it no key is set.
for argument in ${session_args[@]+"${session_args[@]}"}; do
  if [ "$argument" = "--serve" ]; then
    statements=("load quillmere" "session ready" "connectorStart")
    port=""
    settings=""
    for ((i = 0; i < ${#session_args[@]}; ++i)); do
      case ${session_args[$i]} in
        --paired) statements+=("pairingKey") ;;
        --port) port=${session_args[$((i + 1))]:-} ;;
        --settings)
          settings=$(realpath "${session_args[$((i + 1))]:?run.sh: --settings needs a file}")
          settings=" '${settings//\'/\'\'}'"
          ;;
      esac
    done
    statements+=("serve $port$settings" "connectorStop")
    OSTREL_INSTALL_PATH="$PWD/build/default" exec build/default/bin/ostrel "${statements[@]}"
  fi
done
build/default/bin/mobile_session ${session_args[@]+"${session_args[@]}"}
echo
echo "== The connector host, loaded by the environment program =="
echo "(each statement is echoed after '>>'; the host's log lines start with"
echo " [connector::us_ostrel_host])"
# The environment's installation folder, below which the host serves its
# static content.
OSTREL_INSTALL_PATH="$PWD/build/default" build/default/bin/ostrel \
  "load quillmere" \
  "session ready" \
  "record" \
  "connectorStart" \
  "pairingKey" \
  "mobileSession" \
  "webSession" \
  "providers" \
  "routes" \
  "connectorListAllBundleNames" \
  "connectorStop" \
  "alive" 2>&1
echo
echo "== The architecture application, loaded by the environment program =="
diagram="$(realpath "$diagram")"
package="$PWD/build/default/$(basename "${diagram%.*}").dkpkg"
exec build/default/bin/ostrel "set diagram '${diagram//\'/\'\'}'" "set package '${package//\'/\'\'}'" \
  --script demo/sysarch/architecture.ostrel
