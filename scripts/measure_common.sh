# Sourced by the scripts that measure the web server from outside
# (web_load.sh, held_bodies.sh, websocket_flood.sh, container_memory.sh):
# a scratch folder $work, and the processes they start in the background
# (their ids added to pids), both gone when the script ends, however it ends.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in ${pids[@]+"${pids[@]}"}; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
