#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main jobs: a mobile client
# session against the pairing-key security, end to end over loopback
# connections; then the connector host as the environment runs it: the
# environment program ostrel loads quillmere, starts the connector, pairs a
# phone by setting a pairing key through the configuration service, runs the
# phone's session against the routes the host wired, in process and then over
# real connections to the host's connector served on a loopback port, lists the providers and
# the route table, calls a built-in of the switched-off micro-services mode (its
# refusal marked as the expected one),
# stops the connector and shows that no connector object is left alive; then the system-architecture application as a
# block-diagram tool user runs it, through ostrel.
# Arguments go to the session: --port N chooses its port; --serve [--paired]
# [--settings FILE] serves the host's connector until interrupted instead (and
# skips the rest), with the web server's settings from FILE (lines
# "connector.webServer.<name> = value", TLS certificate and key included); --diagram FILE
# gives the architecture application a diagram description of one's own
# (default demo/sysarch/heating_diagram.json).
# A step that fails ends the job with its exit status and a line naming it.
set -euo pipefail
# Files named on the command line are the user's, relative to the folder
# run.sh was started from.
start_dir=$PWD
cd "$(dirname "$0")/.."
user_file() { (cd "$start_dir" && realpath -m -- "$1"); }
# step <name> <command...>
step() {
  local name=$1 status=0
  shift
  "$@" || status=$?
  if ((status != 0)); then
    echo "run.sh: $name failed (exit status $status)" >&2
    exit "$status"
  fi
}
diagram=$PWD/demo/sysarch/heating_diagram.json
session_args=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --diagram)
      [[ $# -ge 2 ]] || { echo "run.sh: --diagram needs a file" >&2; exit 2; }
      diagram=$(user_file "$2")
      shift 2
      ;;
    --settings)
      [[ $# -ge 2 ]] || { echo "run.sh: --settings needs a file" >&2; exit 2; }
      session_args+=(--settings "$(user_file "$2")")
      shift 2
      ;;
    *)
      session_args+=("$1")
      shift
      ;;
  esac
done
step "installing the dependencies" scripts/install-deps.sh
step "configuring the build" cmake --preset default >/dev/null
step "building" cmake --build --preset default -j "$(nproc)" \
  --target mobile_session ostrel quillmere topoweave dksession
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
          settings=${session_args[$((i + 1))]}
          settings=" '${settings//\'/\'\'}'"
          ;;
      esac
    done
    statements+=("serve $port$settings" "connectorStop")
    # In the background, so that the signal that stops run.sh (an interrupt,
    # or a kill of its process) goes on to ostrel, which then stops serving.
    OSTREL_INSTALL_PATH="$PWD/build/default" build/default/bin/ostrel "${statements[@]}" &
    ostrel_pid=$!
    trap 'kill -TERM "$ostrel_pid" 2>/dev/null || true' INT TERM
    # The first wait ends early when a signal comes; the second one gives
    # ostrel's own exit status.
    wait "$ostrel_pid" || true
    step "serving the connector host" wait "$ostrel_pid"
    exit 0
  fi
done
step "the mobile client session" \
  build/default/bin/mobile_session ${session_args[@]+"${session_args[@]}"}
echo
echo "== The connector host, loaded by the environment program =="
echo "(each statement is echoed after '>>'; the host's log lines start with"
echo " [connector::us_ostrel_host])"
echo "(the micro-services mode is switched off, so connectorListAllBundleNames is"
echo " refused; expectError shows that refusal and marks it as the expected one)"
# The environment's installation folder, below which the host serves its
# static content.
host_session() {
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
    "expectError connectorListAllBundleNames" \
    "connectorStop" \
    "alive" 2>&1
}
step "the connector host session" host_session
echo
echo "== The architecture application, loaded by the environment program =="
package="$PWD/build/default/$(basename "${diagram%.*}").dkpkg"
step "the architecture application" build/default/bin/ostrel \
  "set diagram '${diagram//\'/\'\'}'" "set package '${package//\'/\'\'}'" \
  --script demo/sysarch/architecture.ostrel
