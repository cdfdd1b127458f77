# Bodies that hold memory against the requests that must still get in: 260 connections
# without a token that declare 1 MB bodies to the sign-in route (half send nothing of it,
# half all of it but one byte, and start again when closed), and four signed-in uploads of
# 64 MB to the AGS check at 20 KB/s. The holders and the uploads run in processes of their
# own (`bodies_probe.py crowd PORT CAFILE SECONDS TOKEN`, "-" for none); the probe
# meanwhile has a signed-in device push and a new user ask for a sign-in code, by turns,
# every quarter of a second, and times each answer.
import asyncio
import os
import ssl
import sys
import time
import uuid

import crowd as crowds

ANSWER_BOUND_S = 1.0
HOLDERS = 260
BODY = 1024 * 1024
UPLOADS = 4
UPLOAD = 64 * 1024 * 1024
UPLOAD_RATE = 20 * 1024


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


def crowd(port, cafile, seconds, token):
    """The holders, or with a token the slow uploads."""
    context = ssl.create_default_context(cafile=cafile)
    head = ("POST /api/v1/auth/email/start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n" % BODY).encode()
    # Half send none of the body, half all of it but its last byte.
    held = [head, head + b" " * (BODY - 1)]

    def connections(stop, counts):
        if token:
            return [slow_upload(port, context, stop, token, counts) for _ in range(UPLOADS)]
        return [crowds.hold(port, context, held[i % 2], stop, counts) for i in range(HOLDERS)]

    asyncio.run(crowds.run_crowd(seconds, connections))


def run(server, short, time_factor):
    from server_process import applied, hole_create

    device = server.sign_in("device@example.com")
    uploader = server.sign_in("uploader@example.com")
    log = server.new_investigation(device)
    seconds = 10 if short else 60
    bound = ANSWER_BOUND_S * time_factor
    # The uploads in a process of their own, so that the holders do not slow them.
    processes = [crowds.start(os.path.abspath(__file__), server.port, os.path.join(server.data, "ca.pem"), seconds + 4, token)
                 for token in ("-", uploader)]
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
    counts = crowds.counts_of(processes)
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
    crowd(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]), "" if sys.argv[5] == "-" else sys.argv[5])
