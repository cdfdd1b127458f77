# Large bodies nobody asked for and answers that multiply, against the server's resident
# memory: its size at rest is read once the server has served a sign-in, a push and a
# photo, its peak (VmHWM, started again from there) and samples of VmRSS meanwhile.
import json
import ssl
import threading
import time
import uuid

from server_process import applied, hole_create, project_and_log, send, storage_path, upload_photo

GROWTH_BOUND_KB = 100 * 1024
BODY = 60 * 1024 * 1024
RANGES = 1000


def unasked_body(server, method, path, headers=None):
    """Sends a 60 MB body (zeros, in 64 kB pieces) and gives the server's answer, or how the
    server ended it; the probe reads an answer that comes before the body has gone."""
    connection = server.connection(timeout=60)
    piece = bytes(64 * 1024)
    try:
        connection.putrequest(method, path)
        connection.putheader("Content-Length", str(BODY))
        connection.putheader("Content-Type", "application/octet-stream")
        for key, value in (headers or {}).items():
            connection.putheader(key, value)
        connection.endheaders()
        for _ in range(BODY // len(piece)):
            connection.send(piece)
        return str(connection.getresponse().status)
    except (OSError, ssl.SSLError) as error:
        try:
            return "%s after an early answer %d" % (type(error).__name__, connection.getresponse().status)
        except Exception:  # noqa: BLE001 - no answer came at all
            return type(error).__name__
    finally:
        connection.close()


def many_ranges(server, path):
    """A GET of the photo with 1,000 ranges; gives the status and the size of the answer,
    read and thrown away as it comes (at most 64 MB of it)."""
    connection = server.connection(timeout=60)
    try:
        connection.request("GET", path, headers={"Range": "bytes=" + ",".join(["0-"] * RANGES)})
        answer = connection.getresponse()
        size = 0
        while size < 64 * 1024 * 1024:
            piece = answer.read(1024 * 1024)
            if not piece:
                break
            size += len(piece)
        return "%d, %s bytes" % (answer.status, size if size < 64 * 1024 * 1024 else "64 MB and more")
    except (OSError, ssl.SSLError) as error:
        return type(error).__name__
    finally:
        connection.close()


def run(server, short, time_factor):
    token = server.sign_in("memory@example.com")
    project, log, hole = (str(uuid.uuid4()) for _ in range(3))
    status, body = server.request("POST", "/api/v1/sync/push", {
        "operations": project_and_log(project, log) + [hole_create(hole, log, "BH-memory")]}, token)
    if not applied(status, body):
        print("  the push of a hole was refused: %d %s" % (status, body[:200]))
        return False
    photo = upload_photo(server, token, hole, b"\xff\xd8\xff\xe0" + bytes(1024 * 1024))
    if not photo:
        print("  the photo upload was refused")
        return False
    photo_path = storage_path(photo["original_url"])
    # An announced upload whose key the senders do not know.
    status, body = server.request("POST", "/api/v1/media/uploads", {
        "subject_type": "geo_subsurface_locations", "subject_uuid": hole, "mime_type": "image/jpeg",
        "size": BODY}, token)
    upload = json.loads(body)["upload_uuid"] if status == 200 else str(uuid.uuid4())

    time.sleep(1)
    idle, _ = server.memory_kb()
    server.reset_peak()
    samples = []
    done = threading.Event()

    def sample():
        while not done.is_set():
            samples.append(server.memory_kb()[0])
            time.sleep(0.02)

    sampler = threading.Thread(target=sample)
    sampler.start()
    senders = [("POST", "/no/such/path/%d" % i, None) for i in range(3)]
    senders += [("POST", "/api/v1/media/uploads", None) for _ in range(3)]
    senders += [("PUT", "/storage/%s?key=wrong" % upload, {"Content-Type": "image/jpeg"}) for _ in range(2)]
    outcomes = {}

    def send_body(i, method, path, headers):
        outcomes["body %d %s %s" % (i, method, path.split("?")[0])] = unasked_body(server, method, path, headers)

    def send_ranges(i):
        outcomes["ranges %d" % i] = many_ranges(server, photo_path)

    threads = [threading.Thread(target=send_body, args=(i, *s)) for i, s in enumerate(senders)]
    threads += [threading.Thread(target=send_ranges, args=(i,)) for i in range(2 if short else 4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # A second round of ranges alone, after the bodies.
    for i in range(2 if short else 8):
        send_ranges(100 + i)
    done.set()
    sampler.join()
    _, peak = server.memory_kb()
    peak = max([peak] + samples)
    status, _ = server.request("GET", "/api/v1/sync/pull?since=999999999", token=token)
    for key in sorted(outcomes):
        print("  %s: %s" % (key, outcomes[key]))
    print("  resident memory: %.0f MB at rest, peak %.0f MB, growth %.0f MB (bound %d MB); answering after: %d" % (
        idle / 1024, peak / 1024, (peak - idle) / 1024, GROWTH_BOUND_KB // 1024, status))
    return peak - idle <= GROWTH_BOUND_KB and status == 200
