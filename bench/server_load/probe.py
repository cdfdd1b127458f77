#!/usr/bin/env python3
"""The local server held against hostile and busy clients, measured from outside.

  idle    2,000 silent TCP connections that reconnect when closed and 50 that trickle their
          headers a byte at a time: a normal request, signed in or not, on a connection of
          its own, is answered within 1 s every time.
  memory  Eight 60 MB bodies without a token (to unknown paths, to the upload route, and
          to a storage address with a wrong key) and 1,000-range requests on a 1 MB photo:
          the server's resident memory stays within 100 MB of its idle size.
  load    32 clients pushing holes and pulling for a minute: p99 of the answers at most
          180 ms, every acknowledged hole there once. Then kill -9 of the server during
          pushes and photo uploads, five times: nothing acknowledged is lost.
  bodies  260 connections without a token holding 1 MB bodies and four signed-in 64 MB
          uploads at 20 KB/s: a signed-in device's pushes and new users' code requests
          all answered, none 503, within 1 s.
  headers 4,000 TLS connections sending 60 KB of headers and holding, again whenever
          closed: resident memory within 100 MB of idle during and after.
  pulls   64 clients (16 short) pulling a 3 MB workspace whole: a request refused on its
          headers answered within 20 ms, p99 of the pulls within 1 s.
  codes   Code requests for ever new addresses at full speed for 90 s (15 short): the
          write-ahead file and the log each stay under 64 MB, and the write-ahead file is
          emptied once they end.

usage: probe.py [--server BINARY] [--short] [--time-factor F] [idle|memory|load|bodies|headers|pulls|codes ...]
The server is --server, else DRELK_SERVER_BIN, else --default-server (the tests give the
build's), else build/server/drelk-server of this tree. --short is the
version the tests run (shorter phases); --time-factor multiplies the time bounds (never
the memory bound), for a sanitized server on a loaded machine. Exits 1 when a bound is
not held, printing each measure; --skip-without-listen exits 77 (skipped) for a server
without --listen (one before the event-driven connection layer).
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from server_process import Server  # noqa: E402
import bodies_probe  # noqa: E402
import codes_probe  # noqa: E402
import headers_probe  # noqa: E402
import idle_probe  # noqa: E402
import load_probe  # noqa: E402
import memory_probe  # noqa: E402
import pulls_probe  # noqa: E402

PROBES = {"idle": idle_probe.run, "memory": memory_probe.run, "load": load_probe.run, "bodies": bodies_probe.run,
          "headers": headers_probe.run, "pulls": pulls_probe.run, "codes": codes_probe.run}


def server_binary(options):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return (options.server or os.environ.get("DRELK_SERVER_BIN") or options.default_server
            or os.path.join(root, "build", "server", "drelk-server"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server")
    parser.add_argument("--default-server")
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--time-factor", type=float, default=1.0)
    parser.add_argument("--skip-without-listen", action="store_true",
                        help="exit 77 (skipped) when the server has no --listen, as servers before the "
                             "event-driven connection layer, which the idle and memory probes fail")
    parser.add_argument("probes", nargs="*", help="of %s; all when none is named" % ", ".join(PROBES))
    options = parser.parse_args()
    for name in options.probes:
        if name not in PROBES:
            parser.error("no probe %r" % name)
    options.server = server_binary(options)
    if not os.access(options.server, os.X_OK):
        print("probe: no server at %s (build drelk-server or set DRELK_SERVER_BIN)" % options.server)
        return 1
    if options.skip_without_listen:
        usage = subprocess.run([options.server, "--help"], capture_output=True, text=True)
        if "--listen" not in usage.stdout + usage.stderr:
            print("probe: skipped: %s has no --listen, so it is a server before the event-driven "
                  "connection layer" % options.server)
            return 77
    # Thousands of sockets, in the probe and in the server it starts.
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held = True
    for name in options.probes or list(PROBES):
        with tempfile.TemporaryDirectory(prefix="drelk-probe-") as data:
            # A sanitized server keeps freed memory in quarantine, which would count as held,
            # and gives free memory back to the system only when asked to.
            asan = os.environ.get("ASAN_OPTIONS", "")
            server = Server(options.server, data, {"ASAN_OPTIONS": (asan + ":" if asan else "")
                                                   + "quarantine_size_mb=1:allocator_release_to_os_interval_ms=500"})
            server.start()
            try:
                print("== %s (%s, %s)" % (name, options.server, "short" if options.short else "full"), flush=True)
                ok = PROBES[name](server, options.short, options.time_factor)
            finally:
                server.stop()
            print("== %s: %s" % (name, "held" if ok else "NOT HELD"), flush=True)
            held = held and ok
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
