# Crowds of connections that the probes hold against the server from processes of their
# own (so that their event loops delay no measured request): each connection sends its
# bytes, waits for the server's answer or close, and starts again until the time is up;
# the counts of what came back are printed as JSON when the crowd ends.
import asyncio
import json
import ssl
import subprocess
import sys
import time


async def hold(port, context, data, stop, counts):
    """A TLS connection that sends `data` and holds until the server answers or closes it,
    opened again each time, until `stop`."""
    while time.monotonic() < stop:
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1"), 20)
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            await asyncio.sleep(0.1)
            continue
        counts["opened"] = counts.get("opened", 0) + 1
        try:
            writer.write(data)
            await writer.drain()
            answer = await asyncio.wait_for(reader.read(12), max(0.01, stop - time.monotonic()))
            key = "answered " + answer[9:12].decode() if answer.startswith(b"HTTP/1.1 ") else "closed"
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            key = "cut"
        counts[key] = counts.get(key, 0) + 1
        writer.close()


async def run_crowd(seconds, connections):
    """Runs the coroutines `connections(stop, counts)` makes, started a hundred at a time."""
    stop = time.monotonic() + seconds
    counts = {}
    tasks = []
    for i, connection in enumerate(connections(stop, counts)):
        tasks.append(asyncio.create_task(connection))
        if i % 100 == 99:
            await asyncio.sleep(0.02)
    print("crowd ready", flush=True)
    await asyncio.gather(*tasks)
    print(json.dumps(counts), flush=True)


def start(script, *arguments):
    """A crowd process (`script crowd ARGUMENTS`), once its connections are under way."""
    process = subprocess.Popen([sys.executable, script, "crowd"] + [str(a) for a in arguments],
                               stdout=subprocess.PIPE, text=True)
    process.stdout.readline()
    return process


def counts_of(processes):
    """The counts of the crowds, merged, once they have ended."""
    counts = {}
    for process in processes:
        lines = process.stdout.read().splitlines()
        for key, value in json.loads(lines[-1] if lines else "{}").items():
            counts[key] = counts.get(key, 0) + value
        process.wait()
    return counts


def raise_file_limit():
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
