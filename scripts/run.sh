#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: a mobile client
# session against the pairing-key security, end to end over loopback
# connections. Arguments go to the session: --serve [--key KEY] keeps the
# server up until interrupted, --port N chooses its port.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mobile_session
exec build/default/bin/mobile_session "$@"
