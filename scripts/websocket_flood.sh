#!/usr/bin/env bash
# A websocket peer that sends and never reads, outside CI: bench/websocket_flood
# sends FRAMES (400000) sealed 1 KiB frames to the sealed websocket route of
# mobile_session --serve and prints the server's resident memory at each 100000,
# when the sending stalls and when the server closes the connection (waited for
# up to WAIT seconds, 90). The server runs with its default settings, except
# writeTimeout when WRITE_TIMEOUT (milliseconds) is given. BUILD (build/default)
# is the build it takes both programs from; it is built first unless NO_BUILD is
# set.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
frames=${FRAMES:-400000}
wait_seconds=${WAIT:-90}
port=${SERVER_PORT:-18090}
key=flood-test-pairing-key
if [ -z "${NO_BUILD:-}" ]; then
  cmake --build "$build" -j "${JOBS:-6}" --target mobile_session websocket_flood >/dev/null
fi

source "$(dirname "${BASH_SOURCE[0]}")/measure_common.sh"

echo "connector.webServer.port = $port" >"$work/web.settings"
if [ -n "${WRITE_TIMEOUT:-}" ]; then
  echo "connector.webServer.writeTimeout = $WRITE_TIMEOUT" >>"$work/web.settings"
fi
"$build/bin/mobile_session" --serve --settings "$work/web.settings" --key "$key" \
  >"$work/server.log" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 100); do
  grep -q "^serving on" "$work/server.log" && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
"$build/bin/websocket_flood" "$port" "$server" "$key" "$frames" "$wait_seconds"
