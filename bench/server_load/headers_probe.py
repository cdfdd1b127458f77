# Headers held against the server's resident memory: 4,000 TLS connections that each send
# 60 KB of headers without their end and hold, opened again whenever the server closes
# them, in processes of their own (`headers_probe.py crowd PORT CAFILE SECONDS COUNT`).
# The probe samples the server's memory meanwhile and after, until it is back near idle.
import asyncio
import os
import ssl
import sys
import time

import crowd as crowds

GROWTH_BOUND_KB = 100 * 1024
CONNECTIONS = 4000
PROCESSES = 2
HEADERS = 60 * 1024


def crowd(port, cafile, seconds, count):
    context = ssl.create_default_context(cafile=cafile)
    head = b"GET /api/v1/sync/pull HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + b"a" * HEADERS
    asyncio.run(crowds.run_crowd(seconds, lambda stop, counts: [
        crowds.hold(port, context, head, stop, counts) for _ in range(count)]))


def run(server, short, time_factor):
    token = server.sign_in("headers@example.com")
    time.sleep(1)
    idle, _ = server.memory_kb()
    seconds = 10 if short else 30
    processes = [crowds.start(os.path.abspath(__file__), server.port, os.path.join(server.data, "ca.pem"), seconds,
                              CONNECTIONS // PROCESSES) for _ in range(PROCESSES)]
    samples = []
    stop = time.monotonic() + seconds + 2
    while time.monotonic() < stop:
        samples.append(server.memory_kb()[0])
        time.sleep(0.05)
    counts = crowds.counts_of(processes)
    # After: the memory given back within a few seconds.
    settle = time.monotonic() + 10 * time_factor
    after = server.memory_kb()[0]
    while after - idle > GROWTH_BOUND_KB / 2 and time.monotonic() < settle:
        time.sleep(0.25)
        after = server.memory_kb()[0]
    status, _ = server.request("GET", "/api/v1/sync/pull?since=999999999", token=token)
    peak = max(samples)
    print("  %d connections holding %d KB of headers for %d s; crowd: %s" % (CONNECTIONS, HEADERS // 1024, seconds, counts))
    print("  resident memory: %.0f MB at rest, peak %.0f MB (+%.0f MB), after %.0f MB (+%.0f MB), bound +%d MB; "
          "answering after: %d" % (idle / 1024, peak / 1024, (peak - idle) / 1024, after / 1024, (after - idle) / 1024,
                                   GROWTH_BOUND_KB // 1024, status))
    return peak - idle <= GROWTH_BOUND_KB and after - idle <= GROWTH_BOUND_KB and status == 200


if __name__ == "__main__" and sys.argv[1] == "crowd":
    crowds.raise_file_limit()
    crowd(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), int(sys.argv[5]))
