"""The plumbing every fake service shares; a service script fills in a `Service`
and hands it to `serve`.

`serve` listens on 127.0.0.1 only, on a free port that it prints as its first
line of output, and answers three paths itself:
  POST /_control   sets the settings: the service's `defaults` updated with the
                   posted JSON object; forgets the recorded requests and calls
                   `Service.reset`;
  GET  /_requests  the recorded requests as a JSON list;
  POST /_quit      ends the process.
Every other request is recorded (method, path, the headers the clients' tests
look at, body with a gzip encoding undone) and answered by `Service.handle`. The process also ends when its
parent goes away or after an idle minute, so that it can never outlive a test
run for long.
"""

import base64
import gzip
import json
import os
import socket
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IDLE_LIMIT = 60.0
NOT_FOUND = (404, "not found", "text/plain")
# The most variables a service solves by trying every assignment.
MAX_ENUMERATED_VARIABLES = 16


def keyed_term(coefficient, indices):
    """Reads a term stored as an object: (coefficient, variable indices)."""
    return lambda term: (term[coefficient], term.get(indices, []))


def terms_value(terms, x, split):
    """The value at assignment `x` of a term list, each term read by `split`."""
    total = 0.0
    for term in terms:
        value, indices = split(term)
        for i in indices:
            value *= x[i]
        total += value
    return total


def terms_size(terms, split):
    """The number of variables a term list uses (highest index + 1)."""
    return max((i + 1 for t in terms for i in split(t)[1]), default=0)

# Record key -> request header; an absent header is recorded as "".
RECORDED_HEADERS = {
    "authorization": "Authorization",
    "api_key": "X-Api-Key",
    "accept": "Accept",
    "accept_encoding": "Accept-Encoding",
    "content_type": "Content-Type",
    "content_encoding": "Content-Encoding",
    "user_agent": "User-Agent",
}


class Request:
    """One request as `Service.handle` sees it: method, path, headers, body
    (bytes, gzip already undone) and a copy of the settings taken when it came in."""

    def __init__(self, service, method, path, headers, body, record):
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body
        self.settings = service.settings()
        self._service = service
        self._record = record

    @property
    def text(self):
        return self.body.decode("utf-8")

    def note(self, **fields):
        """Adds fields to this request's record."""
        with self._service.lock:
            self._record.update(fields)


class Service:
    """The state of one fake service. Subclasses set `defaults` and write
    `handle`; whatever else they keep is guarded by `lock`."""

    defaults = {}
    # Bodies are recorded as text, or base64 for a service that receives files.
    binary_bodies = False

    def __init__(self):
        self.lock = threading.Lock()
        self.state = dict(self.defaults)
        self.requests = []
        self.last_activity = time.monotonic()

    def handle(self, request):
        """(status, body) or (status, body, content type) for `request`; a body
        that is not a str is sent as JSON."""
        return NOT_FOUND

    def reset(self):
        """Forgets what the service holds besides settings and requests (jobs,
        say); called with `lock` held."""

    def settings(self):
        with self.lock:
            return dict(self.state)

    def touch(self):
        with self.lock:
            self.last_activity = time.monotonic()

    def idle_seconds(self):
        with self.lock:
            return time.monotonic() - self.last_activity

    def control(self, settings):
        with self.lock:
            self.state = dict(self.defaults)
            self.state.update(settings)
            self.requests.clear()
            self.reset()

    def record(self, method, path, headers, body):
        entry = {"method": method, "path": path}
        for key, header in RECORDED_HEADERS.items():
            entry[key] = headers.get(header, "")
        if self.binary_bodies:
            entry["body"] = base64.b64encode(body).decode()
        else:
            entry["body"] = body.decode("utf-8", errors="replace")
        with self.lock:
            self.requests.append(entry)
        return entry

    def recorded(self):
        with self.lock:
            return json.dumps(self.requests)


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _send(self, status, body, content_type="application/json"):
        if not isinstance(body, str):
            body = json.dumps(body)
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _body(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length) if length else b""
        if self.headers.get("Content-Encoding") == "gzip":
            data = gzip.decompress(data)
        return data

    def _dispatch(self):
        service = self.server.service
        service.touch()
        body = self._body()
        route = (self.command, self.path)
        if route == ("GET", "/_requests"):
            self._send(200, service.recorded())
        elif route == ("POST", "/_control"):
            service.control(json.loads(body))
            self._send(200, "{}")
        elif route == ("POST", "/_quit"):
            self._send(200, "{}")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
        else:
            record = service.record(self.command, self.path, self.headers, body)
            request = Request(service, self.command, self.path, self.headers, body, record)
            self._send(*service.handle(request))

    do_GET = do_POST = do_DELETE = _dispatch


def watch(parent, idle_seconds, stop):
    """Calls `stop()` once the process `parent` is no longer this one's parent
    or `idle_seconds()` exceeds IDLE_LIMIT; meant for a daemon thread."""
    while True:
        time.sleep(0.5)
        if os.getppid() != parent or idle_seconds() > IDLE_LIMIT:
            stop()
            return


def serve_connections(handle):
    """Serves raw connections: prints a free port of 127.0.0.1 as the first line
    of output and runs `handle(conn)` for every connection on a thread of its
    own. Afterwards the connection's sending side is shut and what the client
    still sends is read until it closes (at most 5 s of silence), so that the
    reply is not cut by a reset; an OSError (the client went away) ends a
    connection quietly. The process ends as `watch` says; a connection that is
    open counts as activity."""
    lock = threading.Lock()
    state = {"open": 0, "last": time.monotonic()}

    def idle_seconds():
        with lock:
            return 0.0 if state["open"] else time.monotonic() - state["last"]

    def run(conn):
        with lock:
            state["open"] += 1
        try:
            handle(conn)
            conn.shutdown(socket.SHUT_WR)
            conn.settimeout(5)
            while conn.recv(65536):
                pass
        except OSError:
            pass
        finally:
            conn.close()
            with lock:
                state["open"] -= 1
                state["last"] = time.monotonic()

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    threading.Thread(target=watch, args=(os.getppid(), idle_seconds, lambda: os._exit(0)),
                     daemon=True).start()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=run, args=(conn,), daemon=True).start()


def serve(service):
    """Serves `service` until it is told to quit, its parent goes away or it
    has been idle for IDLE_LIMIT seconds."""
    parent = os.getppid()
    server = ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
    server.daemon_threads = True
    server.service = service
    print(server.server_address[1], flush=True)
    threading.Thread(target=watch, args=(parent, service.idle_seconds, server.shutdown),
                     daemon=True).start()
    server.serve_forever(poll_interval=0.2)
    server.server_close()
