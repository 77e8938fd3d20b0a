#!/usr/bin/env bash
# Held bodies on loopback, outside CI: HELD (1000) clients each send the head of
# a sealed POST to the mobile JSON route of mobile_session --serve and half of
# its body, then hold the rest back. Prints how long a good sealed POST takes
# before and while they hold (GOOD (50) requests each, one connection each), the
# delay that holding adds, and then how long the held ones waited for their
# answer and how they were answered. Needs python3; CI does not run this.
set -euo pipefail
cd "$(dirname "$0")/.."
held=${HELD:-1000}
good=${GOOD:-50}
server_port=${SERVER_PORT:-18090}
key=held-bodies-pairing-key
ulimit -n "$(ulimit -Hn)"

source "$(dirname "${BASH_SOURCE[0]}")/measure_common.sh"

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mobile_session loopback_sealed_body >/dev/null

build/default/bin/loopback_sealed_body "$key" >"$work/body"
cat >"$work/web.settings" <<EOF
connector.webServer.port = $server_port
connector.webServer.maxConnections = $((held + 1000))
EOF
build/default/bin/mobile_session --serve --settings "$work/web.settings" --key "$key" \
  >"$work/server.log" 2>&1 &
server=$!
pids+=("$server")

python3 - "$server_port" "$held" "$good" "$work/body" <<'EOF'
import resource, socket, statistics, sys, time
port, held_count, good_count, body_file = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
body = open(body_file, "rb").read()
head = ("POST /messageservice/json/pairingkey HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(body)).encode()

def answer(s, wait):
    """All that comes on the socket until the server closes it or the wait passes."""
    s.settimeout(wait)
    got = b""
    try:
        while True:
            part = s.recv(65536)
            if not part:
                break
            got += part
    except socket.timeout:
        pass
    return got

def good_post():
    start = time.monotonic()
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(head.replace(b"HTTP/1.1\r\n", b"HTTP/1.1\r\nConnection: close\r\n", 1) + body)
    reply = answer(s, 60)
    s.close()
    if not reply.startswith(b"HTTP/1.1 200"):
        sys.exit("a good request got: %r" % reply[:80])
    return (time.monotonic() - start) * 1000

for _ in range(100):
    try:
        good_post()
        break
    except OSError:
        time.sleep(0.1)

def times():
    t = sorted(good_post() for _ in range(good_count))
    return statistics.median(t), t[-1]

before = times()
held = []
for _ in range(held_count):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(head + body[: len(body) // 2])
    held.append((s, time.monotonic()))
time.sleep(1)
during = times()
print("good sealed POST, median and slowest of %d, in ms" % good_count)
print("  before holding:          %8.2f %8.2f" % before)
print("  while %5d hold bodies: %8.2f %8.2f" % ((held_count,) + during))
print("  delay of the median:     %8.2f" % (during[0] - before[0]))
waited, answers = [], {}
for s, since in held:
    reply = answer(s, 120)
    waited.append(time.monotonic() - since)
    status = reply[:12].decode(errors="replace") or "(closed without an answer)"
    answers[status] = answers.get(status, 0) + 1
    s.close()
print("held clients answered within %.1f s (the first after %.1f s):" % (max(waited), min(waited)))
for status, count in sorted(answers.items()):
    print("  %5d %s" % (count, status))
EOF
