# The local server as the probes see it from outside: a process started on a data folder,
# its port read from its log, its memory read from /proc, and HTTPS requests that trust
# its own certificate authority.
import http.client
import json
import os
import re
import signal
import ssl
import subprocess
import time
import uuid


class Server:
    def __init__(self, binary, data, env=None):
        self.binary = binary
        self.data = data
        self.env = dict(os.environ, **(env or {}))
        self.process = None
        self.port = 0

    @property
    def log_file(self):
        return os.path.join(self.data, "server.log")

    def log(self):
        try:
            with open(self.log_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start(self, port=0):
        os.makedirs(self.data, exist_ok=True)
        seen = len(self.log())
        self.process = subprocess.Popen(
            [self.binary, "--data", self.data, "--port", str(port)],
            stdout=open(os.path.join(self.data, "console.log"), "ab"),
            stderr=subprocess.STDOUT, env=self.env)
        deadline = time.monotonic() + 30
        listening = re.compile(r"Listening on https://127\.0\.0\.1:(\d+)")
        while time.monotonic() < deadline:
            match = listening.search(self.log(), seen)
            if match:
                self.port = int(match.group(1))
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the server did not start; see " + self.data)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def kill9(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def memory_kb(self):
        """VmRSS and VmHWM of the server process, in kB."""
        values = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values["VmRSS"], values["VmHWM"]

    def reset_peak(self):
        """Starts VmHWM again from the present resident size."""
        with open("/proc/%d/clear_refs" % self.process.pid, "w") as f:
            f.write("5")

    def tls(self):
        context = ssl.create_default_context(cafile=os.path.join(self.data, "ca.pem"))
        return context

    def connection(self, timeout=10):
        return http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls(), timeout=timeout)

    def request(self, method, path, body=None, token=None, headers=None, timeout=10):
        """One request on a connection of its own: (status, body bytes)."""
        connection = self.connection(timeout)
        try:
            return send(connection, method, path, body, token, headers)
        finally:
            connection.close()

    def last_code(self, email):
        codes = re.findall(r"Sign-in code for %s: (\d{6})" % re.escape(email.lower()), self.log())
        return codes[-1] if codes else ""

    def sign_in(self, email):
        status, _ = self.request("POST", "/api/v1/auth/email/start", {"email": email, "app": "drelk"})
        if status != 200:
            raise RuntimeError("the server refused a sign-in code for %s: %d" % (email, status))
        status, body = self.request("POST", "/api/v1/auth/email/verify", {
            "email": email, "code": self.last_code(email), "app": "drelk", "device_uuid": str(uuid.uuid4()),
            "device_name": "Probe", "platform": "linux"})
        if status != 200:
            raise RuntimeError("the server refused the sign-in of %s: %d" % (email, status))
        return json.loads(body)["token"]

    def new_investigation(self, token):
        """Pushes a project and an investigation in it; the investigation's uuid."""
        project, log = str(uuid.uuid4()), str(uuid.uuid4())
        status, body = self.request("POST", "/api/v1/sync/push", {"operations": project_and_log(project, log)}, token)
        if not applied(status, body):
            raise RuntimeError("the push of a project was refused: %d" % status)
        return log


def send(connection, method, path, body=None, token=None, headers=None):
    """A request on an open connection: (status, body bytes). JSON bodies are encoded."""
    headers = dict(headers or {})
    if token:
        headers["Authorization"] = "Bearer " + token
    if isinstance(body, (dict, list)):
        body = json.dumps(body).encode()
        headers.setdefault("Content-Type", "application/json")
    connection.request(method, path, body=body, headers=headers)
    answer = connection.getresponse()
    return answer.status, answer.read()


def project_and_log(project, log):
    return [
        {"client_operation_id": "op-" + project, "subject_type": "projects", "operation": "create",
         "uuid": project, "attributes": {"name": project}},
        {"client_operation_id": "op-" + log, "subject_type": "geo_subsurface_investigations",
         "operation": "create", "uuid": log, "parent_uuid": project,
         "attributes": {"name": log, "project_uuid": project}},
    ]


def hole_create(hole, log, identifier):
    return {"client_operation_id": "op-" + hole, "subject_type": "geo_subsurface_locations",
            "operation": "create", "uuid": hole, "parent_uuid": log,
            "attributes": {"identifier": identifier, "investigation_uuid": log}}


def applied(status, body):
    """Whether a push's answer acknowledges every operation it carried."""
    if status != 200:
        return False
    results = json.loads(body).get("results", [])
    return bool(results) and all(r.get("status") == "applied" for r in results)


def upload_photo(server, token, hole, data, connection=None):
    """Announces, stores and commits a photo of the hole: its row's answer, or None."""
    own = connection is None
    connection = connection or server.connection()
    try:
        status, body = send(connection, "POST", "/api/v1/media/uploads", {
            "subject_type": "geo_subsurface_locations", "subject_uuid": hole,
            "mime_type": "image/jpeg", "size": len(data)}, token)
        if status != 200:
            return None
        upload = json.loads(body)
        path = upload["upload_url"].split("://", 1)[1]
        path = path[path.index("/"):]
        status, _ = send(connection, "PUT", path, data, None, {"Content-Type": "image/jpeg"})
        if status != 200:
            return None
        photo = str(uuid.uuid4())
        status, body = send(connection, "POST", "/api/v1/media/uploads/%s/commit" % upload["upload_uuid"],
                            {"photo_uuid": photo, "subject_type": "geo_subsurface_locations",
                             "subject_uuid": hole, "caption": "Probe"}, token)
        if status != 200:
            return None
        row = json.loads(body)["photo"]
        row.setdefault("uuid", photo)
        return row
    finally:
        if own:
            connection.close()


def storage_path(url):
    path = url.split("://", 1)[1]
    return path[path.index("/"):]
