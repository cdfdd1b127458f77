# 32 clients pushing and pulling, then kill -9 of the server during pushes and uploads.
# The clients run in a few processes of their own (threads in each, one connection per
# client, kept alive), so that the probe's own interpreter adds little to the times.
import http.client
import json
import multiprocessing
import os
import ssl
import threading
import time
import uuid

from server_process import Server, applied, hole_create, project_and_log, send, storage_path, upload_photo

P99_BOUND_MS = 180.0
CLIENTS = 32
PROCESSES = 4


def client_loop(port, cafile, token, prefix, log, seconds):
    """Pushes a hole and pulls by turns until the time is up: (times in ms, identifiers of
    the acknowledged holes, failures)."""
    context = ssl.create_default_context(cafile=cafile)
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=30)
    times, acknowledged, failures = [], [], 0
    cursor = "0"
    stop = time.monotonic() + seconds
    i = 0
    while time.monotonic() < stop:
        started = time.monotonic()
        try:
            if i % 2 == 0:
                identifier = "%s-%d" % (prefix, i)
                status, body = send(connection, "POST", "/api/v1/sync/push", {
                    "operations": [hole_create(str(uuid.uuid4()), log, identifier)]}, token)
                if applied(status, body):
                    acknowledged.append(identifier)
                else:
                    failures += 1
            else:
                status, body = send(connection, "GET", "/api/v1/sync/pull?since=" + cursor, token=token)
                if status == 200:
                    cursor = json.loads(body).get("server_time", cursor)
                else:
                    failures += 1
        except (OSError, ssl.SSLError, http.client.HTTPException):
            failures += 1
            connection.close()
        times.append(1000 * (time.monotonic() - started))
        i += 1
    connection.close()
    return times, acknowledged, failures


def worker(port, cafile, clients, seconds, results):
    """The clients of one process, in threads; puts their merged results on the queue."""
    outcome = [[], [], 0]
    lock = threading.Lock()

    def one(token, prefix, log):
        times, acknowledged, failures = client_loop(port, cafile, token, prefix, log, seconds)
        with lock:
            outcome[0].extend(times)
            outcome[1].extend(acknowledged)
            outcome[2] += failures

    threads = [threading.Thread(target=one, args=c) for c in clients]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.put(outcome)


def held_holes(server, token):
    """Identifier to count and photo uuid to URL of every hole and photo the server holds."""
    status, body = server.request("GET", "/api/v1/sync/pull", token=token, timeout=120)
    if status != 200:
        raise RuntimeError("the full pull was refused: %d" % status)
    counts, photos = {}, {}
    for hole in json.loads(body)["locations"]:
        identifier = hole.get("identifier")
        counts[identifier] = counts.get(identifier, 0) + 1
        for photo in hole.get("photos", []):
            photos.setdefault(photo.get("uuid"), []).append(photo.get("original_url"))
    return counts, photos


def missing_or_twice(counts, acknowledged):
    missing = [i for i in acknowledged if counts.get(i, 0) == 0]
    twice = [i for i in acknowledged if counts.get(i, 0) > 1]
    return missing, twice


def pushing_and_pulling(server, short, time_factor):
    seconds = 15 if short else 60
    clients = []
    for c in range(CLIENTS):
        token = server.sign_in("load%d@example.com" % c)
        project, log = str(uuid.uuid4()), str(uuid.uuid4())
        status, body = server.request("POST", "/api/v1/sync/push", {"operations": project_and_log(project, log)}, token)
        if not applied(status, body):
            raise RuntimeError("the push of a project was refused: %d" % status)
        clients.append((token, "c%d" % c, log))
    results = multiprocessing.get_context("fork").Queue()
    cafile = os.path.join(server.data, "ca.pem")
    processes = [multiprocessing.get_context("fork").Process(
        target=worker, args=(server.port, cafile, clients[p::PROCESSES], seconds, results)) for p in range(PROCESSES)]
    for process in processes:
        process.start()
    times, acknowledged, failures = [], [], 0
    for _ in processes:
        t, a, f = results.get()
        times += t
        acknowledged += a
        failures += f
    for process in processes:
        process.join()
    times.sort()
    p50, p99 = times[len(times) // 2], times[min(len(times) - 1, int(0.99 * len(times)))]
    counts, _ = held_holes(server, clients[0][0])
    missing, twice = missing_or_twice(counts, acknowledged)
    bound = P99_BOUND_MS * time_factor
    print("  %d clients for %d s: %d answers (%.0f a second), p50 %.1f ms, p99 %.1f ms (bound %.0f ms), "
          "slowest %.0f ms; %d failed" % (CLIENTS, seconds, len(times), len(times) / seconds, p50, p99, bound,
                                          times[-1], failures))
    print("  %d acknowledged holes: %d missing, %d there more than once" % (len(acknowledged), len(missing), len(twice)))
    return p99 <= bound and failures == 0 and not missing and not twice


def killed_during_writes(server, short):
    """Pushes and photo uploads from eight clients while the server is killed and started
    again; what the server acknowledged must all be there, photos with their bytes."""
    rounds = 2 if short else 5
    token = server.sign_in("kill@example.com")
    project, log = str(uuid.uuid4()), str(uuid.uuid4())
    anchor = str(uuid.uuid4())
    status, body = server.request("POST", "/api/v1/sync/push", {
        "operations": project_and_log(project, log) + [hole_create(anchor, log, "anchor")]}, token)
    if not applied(status, body):
        raise RuntimeError("the push of a project was refused: %d" % status)
    acknowledged, photos = ["anchor"], {}
    lock = threading.Lock()
    stop = threading.Event()

    def pusher(c):
        n = 0
        connection = None
        while not stop.is_set():
            try:
                connection = connection or server.connection(timeout=10)
                identifier = "k%d-%d" % (c, n)
                n += 1
                batch = [hole_create(str(uuid.uuid4()), log, "%s-%d" % (identifier, j)) for j in range(5)]
                status, body = send(connection, "POST", "/api/v1/sync/push", {"operations": batch}, token)
                if applied(status, body):
                    with lock:
                        acknowledged.extend(op["attributes"]["identifier"] for op in batch)
            except (OSError, ssl.SSLError, http.client.HTTPException, ValueError):
                connection = None
                time.sleep(0.02)

    def uploader(c):
        n = 0
        while not stop.is_set():
            data = b"\xff\xd8\xff\xe0" + os.urandom(16) + bytes(64 * 1024 + n)
            n += 1
            try:
                row = upload_photo(server, token, anchor, data)
            except (OSError, ssl.SSLError, http.client.HTTPException, ValueError, KeyError):
                row = None
                time.sleep(0.02)
            if row:
                with lock:
                    photos[row["uuid"]] = data

    threads = [threading.Thread(target=pusher, args=(c,)) for c in range(6)]
    threads += [threading.Thread(target=uploader, args=(c,)) for c in range(2)]
    for thread in threads:
        thread.start()
    for _ in range(rounds):
        time.sleep(2 if short else 5)
        server.kill9()
        server.start()
    time.sleep(1)
    stop.set()
    for thread in threads:
        thread.join()
    counts, held = held_holes(server, token)
    missing, twice = missing_or_twice(counts, acknowledged)
    lost_photos = []
    for photo, data in photos.items():
        urls = held.get(photo, [])
        status, body = server.request("GET", storage_path(urls[0])) if len(urls) == 1 else (0, b"")
        if status != 200 or body != data:
            lost_photos.append(photo)
    print("  %d kill -9 rounds: %d acknowledged holes, %d missing, %d there more than once; "
          "%d acknowledged photos, %d lost or changed" % (rounds, len(acknowledged), len(missing), len(twice),
                                                          len(photos), len(lost_photos)))
    return not missing and not twice and not lost_photos and len(photos) > 0


def run(server, short, time_factor):
    timed = pushing_and_pulling(server, short, time_factor)
    return killed_during_writes(server, short) and timed
