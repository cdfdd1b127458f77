# Starting the local server for the run script and its tests. Source this file, then
# call start_local_server <server binary> <data folder> <port> [server arguments...]: it starts the server in
# the background (its pid in local_server_pid, also written to <data folder>/server.pid),
# waits until the server itself accepts connections where it listens (the address of
# --listen among the arguments; 127.0.0.1 for none, or for 0.0.0.0), and stops the script
# with a hint when the port is taken or the server exits first. stop_local_server ends it.

local_server_pid=

# True when something accepts TCP connections on port $1 of the address $2 (127.0.0.1 when
# none is given).
port_accepts() {
  (exec 3<>"/dev/tcp/${2:-127.0.0.1}/$1") 2>/dev/null
}

# The address to ask for a server started with these arguments: its --listen address, the
# loopback one of the same family for a server on every network.
probe_address() {
  local address=127.0.0.1
  while [ $# -gt 0 ]; do
    if [ "$1" = --listen ] && [ $# -gt 1 ]; then
      address=$2
      shift
    fi
    shift
  done
  case $address in
    0.0.0.0) address=127.0.0.1 ;;
    ::) address=::1 ;;
  esac
  echo "$address"
}

start_local_server() {
  local binary=$1 data=$2 port=$3
  shift 3
  local address
  address=$(probe_address "$@")
  mkdir -p "$data"
  if port_accepts "$port" "$address"; then
    echo "run: port $port is taken by another program; set DRELK_PORT to a free port" >&2
    return 1
  fi
  "$binary" --data "$data" --port "$port" "$@" >"$data/console.log" 2>&1 &
  local_server_pid=$!
  echo "$local_server_pid" >"$data/server.pid"
  local tries
  for tries in $(seq 1 300); do
    # The server binds its port before it serves, and exits when it cannot bind.
    if ! kill -0 "$local_server_pid" 2>/dev/null; then
      wait "$local_server_pid" 2>/dev/null || true
      local_server_pid=
      if grep -qs "Could not listen" "$data/console.log"; then
        echo "run: the local server could not listen on port $port (taken? set DRELK_PORT); see $data/console.log" >&2
      else
        echo "run: the local server did not start; see $data/console.log" >&2
      fi
      return 1
    fi
    if port_accepts "$port" "$address"; then
      return 0
    fi
    sleep 0.1
  done
  echo "run: the local server did not accept connections on $address:$port within 30 s; see $data/console.log" >&2
  stop_local_server
  return 1
}

stop_local_server() {
  if [ -n "$local_server_pid" ]; then
    kill "$local_server_pid" 2>/dev/null || true
    wait "$local_server_pid" 2>/dev/null || true
    local_server_pid=
  fi
}
