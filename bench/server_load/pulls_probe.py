# 64 clients (16 short) pulling a 3 MB workspace whole, in a few processes of their own (threads in
# each, one kept-alive connection a client), against requests the server refuses on their
# headers (an unknown path, a route without its token), timed on a connection of their own
# kept open, ten a second.
import http.client
import json
import multiprocessing
import os
import ssl
import threading
import time
import uuid

from server_process import applied, send

REFUSAL_BOUND_MS = 20.0
P99_BOUND_MS = 1000.0
CLIENTS = 64
SHORT_CLIENTS = 16  # the tests' sanitized server on a shared machine
PROCESSES = 4
HOLES = 3000
NOTE = 900  # characters of each hole's notes: about 3 MB in all


def puller(port, cafile, token, clients, seconds, results):
    context = ssl.create_default_context(cafile=cafile)
    outcome = {"times": [], "statuses": {}}
    lock = threading.Lock()

    def one():
        connection = http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=60)
        stop = time.monotonic() + seconds
        while time.monotonic() < stop:
            started = time.monotonic()
            try:
                status, _ = send(connection, "GET", "/api/v1/sync/pull", token=token)
            except (OSError, ssl.SSLError, http.client.HTTPException) as error:
                status = type(error).__name__
                connection.close()
            with lock:
                outcome["times"].append(1000 * (time.monotonic() - started))
                outcome["statuses"][str(status)] = outcome["statuses"].get(str(status), 0) + 1
            if status == 503:
                time.sleep(1)  # its Retry-After
        connection.close()

    threads = [threading.Thread(target=one) for _ in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.put(outcome)


def run(server, short, time_factor):
    token = server.sign_in("pulls@example.com")
    log = server.new_investigation(token)
    for first in range(0, HOLES, 300):
        batch = [{"client_operation_id": "op-%d" % i, "subject_type": "geo_subsurface_locations", "operation": "create",
                  "uuid": str(uuid.uuid4()), "parent_uuid": log,
                  "attributes": {"identifier": "BH-%d" % i, "investigation_uuid": log, "notes": "n" * NOTE}}
                 for i in range(first, first + 300)]
        status, body = server.request("POST", "/api/v1/sync/push", {"operations": batch}, token, timeout=60)
        if not applied(status, body):
            print("  the push of holes was refused: %d %s" % (status, body[:200]))
            return False
    status, body = server.request("GET", "/api/v1/sync/pull", token=token, timeout=60)
    size = len(body)
    seconds = 10 if short else 30
    clients = SHORT_CLIENTS if short else CLIENTS
    results = multiprocessing.get_context("fork").Queue()
    cafile = os.path.join(server.data, "ca.pem")
    processes = [multiprocessing.get_context("fork").Process(
        target=puller, args=(server.port, cafile, token, clients // PROCESSES, seconds, results)) for _ in range(PROCESSES)]
    for process in processes:
        process.start()
    time.sleep(1)  # every client is pulling
    refusals, failures = [], []
    connection = server.connection()
    stop = time.monotonic() + seconds - 2
    turn = 0
    while time.monotonic() < stop:
        path, expected = ("/api/v1/no-such-route", 404) if turn % 2 == 0 else ("/api/v1/sync/push", 401)
        turn += 1
        started = time.monotonic()
        try:
            status, _ = send(connection, "POST" if expected == 401 else "GET", path, {"operations": []} if expected == 401 else None)
            if status != expected:
                failures.append(status)
        except (OSError, ssl.SSLError, http.client.HTTPException) as error:
            failures.append(repr(error))
            connection.close()
            connection = server.connection()
        refusals.append(1000 * (time.monotonic() - started))
        time.sleep(max(0.0, 0.1 - (time.monotonic() - started)))
    connection.close()
    times, statuses = [], {}
    for _ in processes:
        outcome = results.get()
        times += outcome["times"]
        for key, value in outcome["statuses"].items():
            statuses[key] = statuses.get(key, 0) + value
    for process in processes:
        process.join()
    times.sort()
    refusals.sort()
    p99 = times[min(len(times) - 1, int(0.99 * len(times)))]
    refusal_bound, p99_bound = REFUSAL_BOUND_MS * time_factor, P99_BOUND_MS * time_factor
    print("  %d clients pulling %.1f MB whole for %d s: %d pulls %s, p50 %.0f ms, p99 %.0f ms (bound %.0f ms)" % (
        clients, size / 1e6, seconds, len(times), statuses, times[len(times) // 2], p99, p99_bound))
    print("  %d requests refused on their headers: median %.1f ms, slowest %.1f ms (bound %.0f ms); %d wrong %s" % (
        len(refusals), refusals[len(refusals) // 2], refusals[-1], refusal_bound, len(failures), failures[:3]))
    shed = sum(v for k, v in statuses.items() if k == "503")
    failed = sum(v for k, v in statuses.items() if k not in ("200", "503"))
    return not failures and not failed and refusals[-1] <= refusal_bound and p99 <= p99_bound and shed < len(times) / 20


