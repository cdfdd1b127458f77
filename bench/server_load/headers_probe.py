# Headers held against the server's resident memory: 4,000 TLS connections that each send
# 60 KB of headers without their end and hold, opened again whenever the server closes
# them, in processes of their own (`headers_probe.py crowd PORT CAFILE SECONDS COUNT`).
# The probe samples the server's memory meanwhile and after, until it is back near idle.
import asyncio
import json
import os
import ssl
import subprocess
import sys
import time

GROWTH_BOUND_KB = 100 * 1024
CONNECTIONS = 4000
PROCESSES = 2
HEADERS = 60 * 1024


async def holder(port, context, stop, counts):
    head = b"GET /api/v1/sync/pull HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + b"a" * HEADERS
    while time.monotonic() < stop:
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1"), 20)
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            await asyncio.sleep(0.1)
            continue
        counts["opened"] += 1
        try:
            writer.write(head)
            await writer.drain()
            answer = await asyncio.wait_for(reader.read(12), max(0.01, stop - time.monotonic()))
            key = "answered " + answer[9:12].decode() if answer.startswith(b"HTTP/1.1 ") else "closed"
            counts[key] = counts.get(key, 0) + 1
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            counts["cut"] = counts.get("cut", 0) + 1
        writer.close()


async def crowd(port, cafile, seconds, count):
    stop = time.monotonic() + seconds
    context = ssl.create_default_context(cafile=cafile)
    counts = {"opened": 0}
    tasks = []
    for i in range(count):
        tasks.append(asyncio.create_task(holder(port, context, stop, counts)))
        if i % 100 == 99:
            await asyncio.sleep(0.02)
    print("crowd ready", flush=True)
    await asyncio.gather(*tasks)
    print(json.dumps(counts), flush=True)


def run(server, short, time_factor):
    token = server.sign_in("headers@example.com")
    time.sleep(1)
    idle, _ = server.memory_kb()
    seconds = 10 if short else 30
    processes = [subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "crowd", str(server.port), os.path.join(server.data, "ca.pem"),
         str(seconds), str(CONNECTIONS // PROCESSES)], stdout=subprocess.PIPE, text=True) for _ in range(PROCESSES)]
    samples = []
    stop = time.monotonic() + seconds + 2
    while time.monotonic() < stop:
        samples.append(server.memory_kb()[0])
        time.sleep(0.05)
    counts = {}
    for process in processes:
        lines = process.stdout.read().splitlines()  # "crowd ready", then the counts
        for key, value in json.loads(lines[-1] if lines else "{}").items():
            counts[key] = counts.get(key, 0) + value
        process.wait()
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
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    asyncio.run(crowd(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), int(sys.argv[5])))
