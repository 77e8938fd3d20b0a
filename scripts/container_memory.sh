#!/usr/bin/env bash
# What one large container request costs the server: mobile_session --serve is
# started, and the sealed request of ENTRIES (1950000) echo messages, empty
# ({"messages":{"Echo":[{},{},...]}}) or with CONTENT_BYTES (0) of content each,
# is posted to its sealed JSON route ROUNDS (3) times, one after the other. For
# each round it prints the reply's status and size, the peak growth of the
# server's resident memory while it answered (VmHWM, reset before the round,
# less VmRSS before it) and what it still held after (VmRSS after less VmRSS
# before), in MB and as a multiple of the request's JSON. Extra arguments go to
# mobile_session: --max-messages N lifts the container stage's cap of messages
# per request, whose refusal (400) the sealed route answers as 403 "Error.".
# SERVER names another build of mobile_session to measure (an older one, say).
# Needs curl; not run by CI.
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${ENTRIES:-1950000}
content=${CONTENT_BYTES:-0}
server_program=${SERVER:-build/default/bin/mobile_session}
rounds=${ROUNDS:-3}
key=memory-test-pairing-key
command -v curl >/dev/null || { echo "container_memory.sh: curl is missing" >&2; exit 2; }

source "$(dirname "${BASH_SOURCE[0]}")/measure_common.sh"

cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target mobile_session loopback_sealed_body \
  >/dev/null

build/default/bin/loopback_sealed_body "$key" "$entries" "$content" >"$work/body"
entry_bytes=$((content == 0 ? 2 : content + 14))
json_bytes=$(((entry_bytes + 1) * entries + 23))
# On a free port, which the server names in its first line.
"$server_program" --serve --port 0 --key "$key" "$@" >"$work/server.log" 2>&1 &
server=$!
pids+=("$server")
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^serving on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n $port ]] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n $port ]] || { echo "container_memory.sh: the server did not start" >&2; exit 1; }
route=http://127.0.0.1:$port/messageservice/json/pairingkey

kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$server/status"; }
mb() { awk -v kb="$1" 'BEGIN {printf "%.1f", kb / 1000}'; }
echo "request: $entries echo messages of $content bytes, $json_bytes bytes of JSON," \
  "$(stat -c %s "$work/body") bytes sealed"
printf '%-6s %-7s %12s %16s %8s %16s\n' round status "reply bytes" "peak growth MB" "x JSON" \
  "held after MB"
for round in $(seq "$rounds"); do
  before=$(kb VmRSS)
  echo 5 >"/proc/$server/clear_refs"
  reply=$(curl -s -o "$work/reply" -w '%{http_code} %{size_download}' --data-binary @"$work/body" \
    "$route")
  peak=$(($(kb VmHWM) - before))
  held=$(($(kb VmRSS) - before))
  printf '%-6s %-7s %12s %16s %8s %16s\n' "$round" ${reply} "$(mb "$peak")" \
    "$(awk -v p="$peak" -v j="$json_bytes" 'BEGIN {printf "%.1f", p * 1000 / j}')" "$(mb "$held")"
done
