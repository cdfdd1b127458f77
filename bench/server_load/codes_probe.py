# Code requests for ever new addresses at full speed, which anyone may send without a token:
# the write-ahead file (server.sqlite-wal) and the log (server.log and its rotated copies)
# each stay under 64 MB throughout, and the write-ahead file shrinks back once it ends.
# Several clients, each on a kept-alive connection of its own, ask as fast as answers come.
import os
import threading
import time

FILE_BOUND = 64 * 1024 * 1024
CLIENTS = 8


def sizes(server):
    """The write-ahead file's size and the log's, its rotated copies with it."""
    def size(name):
        try:
            return os.path.getsize(os.path.join(server.data, name))
        except FileNotFoundError:
            return 0
    return size("server.sqlite-wal"), sum(size(name) for name in ("server.log", "server.log.1", "server.log.2"))


def run(server, short, time_factor):
    from server_process import send

    seconds = 15 if short else 90
    stop = time.monotonic() + seconds
    asked, refused = [0], []

    def client(number):
        connection = server.connection(timeout=30)
        n = 0
        while time.monotonic() < stop:
            n += 1
            try:
                status, _ = send(connection, "POST", "/api/v1/auth/email/start",
                                 {"email": "passer-%d-%d@example.com" % (number, n), "app": "drelk"})
            except OSError:
                connection.close()
                connection = server.connection(timeout=30)
                continue
            if status == 200:
                asked[0] += 1
            else:
                refused.append(status)
        connection.close()

    threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
    for thread in threads:
        thread.start()
    largest_wal = largest_log = 0
    while any(thread.is_alive() for thread in threads):
        wal, log = sizes(server)
        largest_wal, largest_log = max(largest_wal, wal), max(largest_log, log)
        time.sleep(0.2)
    for thread in threads:
        thread.join()
    # Idle, the write-ahead file goes back to nothing within a few seconds.
    deadline = time.monotonic() + 10 * time_factor
    while sizes(server)[0] > 0 and time.monotonic() < deadline:
        time.sleep(0.2)
    wal_after = sizes(server)[0]
    print("  %d code requests in %d s (%d refused); largest write-ahead file %.1f MB, log %.1f MB; "
          "write-ahead file after: %d bytes" % (asked[0], seconds, len(refused), largest_wal / 2**20,
                                               largest_log / 2**20, wal_after))
    return not refused and largest_wal < FILE_BOUND and largest_log < FILE_BOUND and wal_after == 0
