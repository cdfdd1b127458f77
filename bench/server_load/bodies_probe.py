# Bodies that hold memory against the requests that must still get in: 260 connections
# without a token that declare 1 MB bodies to the sign-in route (half send nothing of it,
# half all of it but one byte, and start again when closed), and four signed-in uploads of
# 64 MB to the AGS check at 20 KB/s. The holders and the uploads run in processes of their
# own (`bodies_probe.py crowd PORT CAFILE SECONDS [TOKEN]`); the probe meanwhile has a signed-in
# device push and a new user ask for a sign-in code, by turns, every quarter of a second,
# and times each answer.
import asyncio
import json
import os
import ssl
import subprocess
import sys
import time
import uuid

ANSWER_BOUND_S = 1.0
HOLDERS = 260
BODY = 1024 * 1024
UPLOADS = 4
UPLOAD = 64 * 1024 * 1024
UPLOAD_RATE = 20 * 1024


async def holder(port, context, stop, sends, counts):
    """A connection that declares a 1 MB body to the sign-in route and sends none of it, or
    all but its last byte; opened again when the server closes it."""
    head = ("POST /api/v1/auth/email/start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n" % BODY).encode()
    while time.monotonic() < stop:
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1"), 10)
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            await asyncio.sleep(0.1)
            continue
        counts["opened"] += 1
        try:
            writer.write(head)
            if sends:
                writer.write(b" " * (BODY - 1))
            await writer.drain()
            answer = await asyncio.wait_for(reader.read(12), max(0.01, stop - time.monotonic()))
            key = "answered " + answer[9:12].decode() if answer.startswith(b"HTTP/1.1 ") else "closed"
            counts[key] = counts.get(key, 0) + 1
        except (OSError, ssl.SSLError, asyncio.TimeoutError):
            pass
        writer.close()


async def slow_upload(port, context, stop, token, counts):
    """A signed-in upload of 64 MB to the AGS check at 20 KB/s."""
    head = ("POST /api/v1/ags/check HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\n"
            "Content-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % (token, UPLOAD)).encode()
    try:
        reader, writer = await asyncio.open_connection("127.0.0.1", port, ssl=context, server_hostname="127.0.0.1")
        writer.write(head)
        sent = 0
        while time.monotonic() < stop and sent < UPLOAD and not reader.at_eof() and not writer.is_closing():
            writer.write(b"a" * (UPLOAD_RATE // 4))
            sent += UPLOAD_RATE // 4
            await writer.drain()
            await asyncio.sleep(0.25)
        counts["upload bytes"] = counts.get("upload bytes", 0) + sent
        if time.monotonic() < stop:
            answer = await reader.read(12)
            key = "upload answered " + answer[9:12].decode() if answer.startswith(b"HTTP/1.1 ") else "upload closed"
            counts[key] = counts.get(key, 0) + 1
        writer.close()
    except (OSError, ssl.SSLError):
        counts["upload failed"] = counts.get("upload failed", 0) + 1


async def crowd(port, cafile, seconds, token):
    """The holders, or with a token the slow uploads."""
    stop = time.monotonic() + seconds
    context = ssl.create_default_context(cafile=cafile)
    counts = {"opened": 0}
    if token:
        tasks = [asyncio.create_task(slow_upload(port, context, stop, token, counts)) for _ in range(UPLOADS)]
    else:
        tasks = []
        for i in range(HOLDERS):
            tasks.append(asyncio.create_task(holder(port, context, stop, i % 2 == 1, counts)))
            if i % 20 == 19:
                await asyncio.sleep(0.05)
    print("crowd ready", flush=True)
    await asyncio.gather(*tasks)
    print(json.dumps(counts), flush=True)


def run(server, short, time_factor):
    from server_process import applied, hole_create, project_and_log

    device = server.sign_in("device@example.com")
    uploader = server.sign_in("uploader@example.com")
    project, log = str(uuid.uuid4()), str(uuid.uuid4())
    status, body = server.request("POST", "/api/v1/sync/push", {"operations": project_and_log(project, log)}, device)
    if not applied(status, body):
        print("  the push of a project was refused: %d" % status)
        return False
    seconds = 10 if short else 60
    bound = ANSWER_BOUND_S * time_factor
    # The uploads in a process of their own, so that the holders do not slow them.
    processes = [subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "crowd", str(server.port), os.path.join(server.data, "ca.pem"),
         str(seconds + 4), token], stdout=subprocess.PIPE, text=True) for token in ("", uploader)]
    for process in processes:
        process.stdout.readline()
    time.sleep(2)  # the connections are open and have sent what they send
    times, failures = {"push": [], "code": []}, []
    stop = time.monotonic() + seconds
    turn = 0
    while time.monotonic() < stop:
        kind = "push" if turn % 2 == 0 else "code"
        started = time.monotonic()
        try:
            if kind == "push":
                status, body = server.request("POST", "/api/v1/sync/push", {
                    "operations": [hole_create(str(uuid.uuid4()), log, "BH-%d" % turn)]}, device)
                ok = applied(status, body)
            else:
                status, body = server.request("POST", "/api/v1/auth/email/start",
                                              {"email": "new%d@example.com" % turn, "app": "drelk"})
                ok = status == 200
            if not ok:
                failures.append("%s %d" % (kind, status))
        except (OSError, ssl.SSLError) as error:
            failures.append("%s %r" % (kind, error))
        times[kind].append(time.monotonic() - started)
        turn += 1
        time.sleep(max(0.0, 0.25 - (time.monotonic() - started)))
    counts = {}
    for process in processes:
        for key, value in json.loads(process.stdout.readline() or "{}").items():
            counts[key] = counts.get(key, 0) + value
        process.wait()
    print("  %d connections holding 1 MB bodies without a token, %d signed-in uploads at %d KB/s; crowd: %s" % (
        HOLDERS, UPLOADS, UPLOAD_RATE // 1024, counts))
    slowest = 0.0
    for kind in ("push", "code"):
        kept = sorted(times[kind])
        slowest = max(slowest, kept[-1])
        print("  %d %s requests: median %.0f ms, slowest %.0f ms (bound %.0f ms)" % (
            len(kept), kind, 1000 * kept[len(kept) // 2], 1000 * kept[-1], 1000 * bound))
    print("  %d failed %s" % (len(failures), failures[:4]))
    # The uploads keep going at their rate: nothing refuses or closes them.
    return not failures and slowest <= bound and not any(key.startswith("upload ") and key != "upload bytes" for key in counts)


if __name__ == "__main__" and sys.argv[1] == "crowd":
    asyncio.run(crowd(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), sys.argv[5]))
