#!/usr/bin/env bash
# Load on loopback, outside CI: wrk posts the sealed 1 KiB body of loopback_bench
# to the web server's sealed mobile JSON route (mobile_session --serve), and the
# same body to nginx answering a fixed 200, for DURATION seconds (10) at each of
# CONNECTIONS (1 8 64 256); then the server's resident memory is sampled while
# IDLE (10000) idle keep-alive connections are held. Prints one table of requests
# per second, the ratio to nginx and the errors of each run, and the memory
# samples. Needs wrk and nginx-light (apt-get install wrk nginx-light) and
# python3; neither is installed by scripts/install-deps.sh, and CI does not run
# this.
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${DURATION:-10}
read -r -a connections <<<"${CONNECTIONS:-1 8 64 256}"
idle=${IDLE:-10000}
server_port=${SERVER_PORT:-18080}
nginx_port=${NGINX_PORT:-18081}
key=load-test-pairing-key
for tool in wrk nginx python3; do
  command -v "$tool" >/dev/null || { echo "web_load.sh: $tool is missing" >&2; exit 2; }
done
ulimit -n "$(ulimit -Hn)"

source "$(dirname "${BASH_SOURCE[0]}")/measure_common.sh"

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mobile_session loopback_sealed_body >/dev/null

build/default/bin/loopback_sealed_body "$key" >"$work/body"
cat >"$work/post.lua" <<EOF
local f = assert(io.open("$work/body", "rb"))
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "application/json"
EOF

mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<EOF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 20000; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { return 200 "ok"; }
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx.conf" &
pids+=($!)

cat >"$work/web.settings" <<EOF
connector.webServer.port = $server_port
connector.webServer.maxConnections = $((idle + 1000))
connector.webServer.keepAliveTimeout = 120000
EOF
build/default/bin/mobile_session --serve --settings "$work/web.settings" --key "$key" \
  >"$work/server.log" 2>&1 &
server=$!
pids+=("$server")

route=http://127.0.0.1:$server_port/messageservice/json/pairingkey
for _ in $(seq 100); do
  if curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" &&
    [ "$(curl -s -o /dev/null -w '%{http_code}' --data-binary @"$work/body" "$route")" = 200 ]; then
    break
  fi
  sleep 0.1
done

# requests/sec and errors (non-2xx answers plus socket errors) of one run
measure() {
  local url=$1 count=$2 threads=$2
  ((threads > 4)) && threads=4
  wrk -t "$threads" -c "$count" -d "${duration}s" -s "$work/post.lua" "$url" >"$work/wrk.out"
  local rps errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
  errors=$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {gsub(/,/, ""); n += $4 + $6 + $8 + $10}
                END {print n + 0}' "$work/wrk.out")
  echo "$rps $errors"
}

echo "wrk, ${duration} s per run, same sealed body to both (loopback, $(nproc) cores)"
printf '%-12s %14s %8s %14s %8s %8s\n' connections "server rps" errors "nginx rps" errors ratio
for count in "${connections[@]}"; do
  read -r ours our_errors <<<"$(measure "$route" "$count")"
  read -r theirs their_errors <<<"$(measure "http://127.0.0.1:$nginx_port/" "$count")"
  printf '%-12s %14s %8s %14s %8s %8.2f\n' "$count" "$ours" "$our_errors" "$theirs" \
    "$their_errors" "$(echo "$ours / $theirs" | bc -l)"
done

rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$server/status"; }
echo
echo "server memory: $(rss) before $idle idle keep-alive connections"
python3 - "$server_port" "$idle" "$work/holding" <<'EOF' &
import resource, socket, sys, time
port, count, ready = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
held = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /idle HTTP/1.1\r\nHost: x\r\n\r\n")
    held.append(s)
for s in held:
    s.settimeout(10)
    if not s.recv(4096).startswith(b"HTTP/1.1 404"):
        sys.exit("an idle connection got no answer")
open(ready, "w").close()
time.sleep(12)
EOF
holder=$!
pids+=("$holder")
for _ in $(seq 600); do
  [ -e "$work/holding" ] && break
  kill -0 "$holder" 2>/dev/null || break
  sleep 0.1
done
for second in 0 3 6 9; do
  echo "server memory: $(rss) with $idle held, after ${second} s"
  sleep 3
done
wait "$holder"
echo "server memory: $(rss) after they closed"
