# Silent and trickling connections against normal requests. The crowd runs in a process
# of its own (`idle_probe.py crowd PORT SECONDS SILENT TRICKLING`), so that its event loop
# delays no measured request; the probe meanwhile sends a normal request on a connection
# of its own every quarter of a second, signed in and not by turns, and times its answer.
import asyncio
import json
import os
import ssl
import subprocess
import sys
import time

ANSWER_BOUND_S = 1.0
SILENT = 2000
TRICKLING = 50


async def silent(port, stop, counts):
    """A TCP connection that sends nothing, opened again whenever the server closes it."""
    while time.monotonic() < stop:
        try:
            reader, writer = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 10)
        except (OSError, asyncio.TimeoutError):
            await asyncio.sleep(0.05)
            continue
        counts["opened"] += 1
        try:
            await asyncio.wait_for(reader.read(1), max(0.01, stop - time.monotonic()))
            counts["closed"] += 1
        except (OSError, asyncio.TimeoutError):
            pass
        writer.close()


async def trickling(port, cafile, stop, counts):
    """A TLS connection whose header never ends, a byte every 200 ms, opened again when closed."""
    context = ssl.create_default_context(cafile=cafile)
    header = b"GET /api/v1/sync/pull HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trickle: " + b"a" * 100000
    while time.monotonic() < stop:
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1"), 10)
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            await asyncio.sleep(0.05)
            continue
        counts["trickles"] += 1
        try:
            for byte in header:
                if time.monotonic() >= stop or reader.at_eof():
                    break
                writer.write(bytes([byte]))
                await writer.drain()
                await asyncio.sleep(0.2)
        except (OSError, ssl.SSLError):
            pass
        writer.close()


async def crowd(port, cafile, seconds, silent_count, trickling_count):
    stop = time.monotonic() + seconds
    counts = {"opened": 0, "closed": 0, "trickles": 0}
    tasks = [asyncio.create_task(trickling(port, cafile, stop, counts)) for _ in range(trickling_count)]
    for i in range(silent_count):
        tasks.append(asyncio.create_task(silent(port, stop, counts)))
        if i % 100 == 99:
            await asyncio.sleep(0.01)
    print("crowd ready", flush=True)
    await asyncio.gather(*tasks)
    print(json.dumps(counts), flush=True)


def run(server, short, time_factor):
    token = server.sign_in("idle@example.com")
    seconds = 8 if short else 20
    bound = ANSWER_BOUND_S * time_factor
    process = subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "crowd", str(server.port), os.path.join(server.data, "ca.pem"),
         str(seconds + 3), str(SILENT), str(TRICKLING)], stdout=subprocess.PIPE, text=True)
    process.stdout.readline()
    time.sleep(2)  # the connections are open and the server has met them
    times, failures = [], []
    stop = time.monotonic() + seconds
    turn = 0
    while time.monotonic() < stop:
        signed_in = turn % 2 == 0
        turn += 1
        started = time.monotonic()
        try:
            if signed_in:
                status, _ = server.request("GET", "/api/v1/sync/pull?since=999999999", token=token, timeout=10)
            else:
                status, _ = server.request("GET", "/api/v1/no-such-route", timeout=10)
            if status >= 500 or status != (200 if signed_in else 404):
                failures.append("status %d" % status)
        except (OSError, ssl.SSLError) as error:
            failures.append(repr(error))
        times.append(time.monotonic() - started)
        time.sleep(max(0.0, 0.25 - (time.monotonic() - started)))
    counts = json.loads(process.stdout.readline() or "{}")
    process.wait()
    times.sort()
    print("  %d silent and %d trickling connections; crowd: %s" % (SILENT, TRICKLING, counts))
    print("  %d normal requests: median %.0f ms, slowest %.0f ms (bound %.0f ms); %d failed %s" % (
        len(times), 1000 * times[len(times) // 2], 1000 * times[-1], 1000 * bound, len(failures), failures[:3]))
    return not failures and times[-1] <= bound


if __name__ == "__main__" and sys.argv[1] == "crowd":
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    asyncio.run(crowd(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])))
