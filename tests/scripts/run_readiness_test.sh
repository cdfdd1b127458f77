#!/usr/bin/env bash
# The run script's start of the local server: it is ready every time it is started in
# the same data folder, it is asked where it listens, and a port that another program
# holds gives the hint instead.
# Usage: run_readiness_test.sh <drelk-server binary>
set -uo pipefail
binary=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/local-server.sh"
data=$(mktemp -d)
holder=
cleanup() {
  stop_local_server
  [ -z "$holder" ] || kill "$holder" 2>/dev/null
  rm -rf "$data"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)

# Five starts in a row in one data folder, each stopped once ready.
for run in 1 2 3 4 5; do
  if start_local_server "$binary" "$data" "$port" 2>"$data/hint"; then
    port_accepts "$port" || fail "start $run: ready but the port does not accept"
    stop_local_server
  else
    fail "start $run: $(cat "$data/hint")"
  fi
done

# A server that listens on another address only: ready is asked where it listens.
if start_local_server "$binary" "$data" "$port" --listen 127.0.0.2 2>"$data/hint"; then
  port_accepts "$port" 127.0.0.2 || fail "--listen 127.0.0.2: ready but 127.0.0.2 does not accept"
  # (A probe of 127.0.0.1 alone would never have found it.)
  ! port_accepts "$port" || fail "--listen 127.0.0.2: the server accepts on 127.0.0.1 too, so this case tells nothing"
  stop_local_server
else
  fail "--listen 127.0.0.2: $(cat "$data/hint")"
fi

# A port that another program listens on.
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$port" &
holder=$!
for _ in $(seq 1 50); do port_accepts "$port" && break; sleep 0.1; done
if start_local_server "$binary" "$data" "$port" 2>"$data/hint"; then
  fail "a taken port reads as ready"
elif ! grep -q "port $port is taken by another program; set DRELK_PORT" "$data/hint"; then
  fail "taken port gives: $(cat "$data/hint")"
fi
[ -z "$local_server_pid" ] || fail "the refused start left a server running"

[ "$failures" -eq 0 ] && echo "run readiness: all passed"
exit "$failures"
