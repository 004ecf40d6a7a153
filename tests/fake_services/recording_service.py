"""A service that records what every client sends it, for the HTTP tests.

Listens on 127.0.0.1 (the service) and on 127.0.0.2 (another host), each on a
free port; prints the two ports on its first two lines. POST /_control on the
service sets how both answer (unnamed settings return to their defaults):

    mode      "ok": 200 with `body`; "redirect": `status` with a Location on the
              other host (same path); "close": read the request, close without
              a reply; "stall": read the request, then hold it for `stall`
              seconds (at most 30) and close; "hold": read the request, then
              hold it until POST /_release (at most `stall` seconds) and
              give the "ok" reply; "big": 200 with `size` bytes (at
              most 256 MiB) streamed, announced in Content-Length unless
              `chunked`, until they are sent or the client closes
    methods   the methods that `mode` applies to (others get the "ok" reply)
    status    the redirect status
    body      the "ok" body
    routes    replies of their own, before `mode`: a list of {"method", "path"
              (the end of the request's path), "body_length", "status", "body",
              "hold", "read_rate"}; the first that fits answers `status` with
              `body`, after holding the request as "hold" does when `hold` is
              true; with `body_length` a route fits only a request of that
              Content-Length (0 for none), so that an empty probe can be told
              from the request with a body on the same path; with `read_rate`
              (bytes a second) its body is read at that pace, the request
              listed as it arrives (its "body_length" growing, "ended" once the
              read stopped), and a body that its client cut short gets no reply

POST /_release ends a "hold". GET /_requests lists the requests (listener
"service" or "other", method, path, headers, body length, and "answer": the
mode that answered it, or "route"), so a test can tell which request met the
fault it set; POST /_quit ends the process, which also ends when its parent
goes away or after an idle minute.
"""

import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from server import watch

MAX_STALL = 30.0
MAX_BIG = 256 << 20
BIG_CHUNK = b"7" * (64 << 10)
DEFAULTS = {"mode": "ok", "methods": ["GET", "POST", "DELETE"], "status": 302, "body": "{}"}

state = dict(DEFAULTS)
recorded = []
lock = threading.Lock()
released = threading.Event()
last_activity = time.monotonic()
servers = {}


def make_handler(listener):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def handle_any(self):
            global last_activity
            last_activity = time.monotonic()
            length = int(self.headers.get("Content-Length", 0) or 0)
            if listener == "service" and self.path.startswith("/_"):
                return self.control(self.rfile.read(length) if length > 0 else b"")
            with lock:
                settings = dict(state)
            route = next((r for r in settings.get("routes", [])
                          if r["method"] == self.command and self.path.endswith(r["path"])
                          and r.get("body_length", length) == length), None)
            mode = settings["mode"] if self.command in settings["methods"] else "ok"
            entry = {"listener": listener, "method": self.command, "path": self.path,
                     "headers": dict(self.headers.items()), "body_length": 0,
                     "answer": "route" if route is not None else mode}
            if route is not None and route.get("read_rate"):
                with lock:
                    recorded.append(entry)
                if not self.trickle(entry, length, int(route["read_rate"])):
                    self.close_connection = True
                    return
            else:
                entry["body_length"] = len(self.rfile.read(length)) if length > 0 else 0
                with lock:
                    recorded.append(entry)
            if route is not None:
                if route.get("hold"):
                    released.wait(min(float(settings.get("stall", 5)), MAX_STALL))
                return self.reply(int(route.get("status", 200)), route.get("body", "{}").encode(),
                                  [("Content-Type", "application/json")])
            if mode == "redirect":
                target = f"http://127.0.0.2:{servers['other'].server_port}{self.path}"
                return self.reply(int(settings["status"]), headers=[("Location", target)])
            if mode == "big":
                return self.stream(min(int(settings["size"]), MAX_BIG),
                                   bool(settings.get("chunked")))
            if mode == "hold":
                released.wait(min(float(settings.get("stall", 5)), MAX_STALL))
            elif mode in ("close", "stall"):
                if mode == "stall":
                    time.sleep(min(float(settings.get("stall", 5)), MAX_STALL))
                self.close_connection = True
                return
            self.reply(200, settings["body"].encode(), [("Content-Type", "application/json")])

        def trickle(self, entry, length, rate):
            """Reads the body at `rate` bytes a second; whether all of it came."""
            piece = max(1, rate // 20)
            try:
                while entry["body_length"] < length:
                    data = self.rfile.read(min(piece, length - entry["body_length"]))
                    if not data:
                        break
                    with lock:
                        entry["body_length"] += len(data)
                    time.sleep(0.05)
            except OSError:  # the client closed the connection
                pass
            with lock:
                entry["ended"] = True
            return entry["body_length"] == length

        def stream(self, size, chunked):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(size))
            self.end_headers()
            self.close_connection = True
            try:
                while size > 0:
                    piece = BIG_CHUNK[:size]
                    if chunked:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    else:
                        self.wfile.write(piece)
                    size -= len(piece)
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
            except OSError:  # the client stopped reading
                pass

        def control(self, body):
            if self.path == "/_control":
                with lock:
                    state.clear()
                    state.update(DEFAULTS)
                    state.update(json.loads(body or b"{}"))
                    recorded.clear()
                    released.clear()
                return self.reply(200, b"{}")
            if self.path == "/_release":
                released.set()
                return self.reply(200, b"{}")
            if self.path == "/_requests":
                with lock:
                    text = json.dumps(recorded)
                return self.reply(200, text.encode())
            if self.path == "/_quit":
                self.reply(200, b"{}")
                threading.Thread(target=lambda: os._exit(0)).start()
                return
            self.reply(404)

        do_GET = do_POST = do_DELETE = do_PUT = handle_any

    return Handler


def idle_seconds():
    return time.monotonic() - last_activity


def main():
    for listener, host in (("service", "127.0.0.1"), ("other", "127.0.0.2")):
        server = ThreadingHTTPServer((host, 0), make_handler(listener))
        server.daemon_threads = True
        servers[listener] = server
    print(servers["service"].server_port)
    print(servers["other"].server_port, flush=True)
    threading.Thread(target=watch, args=(os.getppid(), idle_seconds, lambda: os._exit(0)),
                     daemon=True).start()
    threading.Thread(target=servers["other"].serve_forever, daemon=True).start()
    servers["service"].serve_forever()


if __name__ == "__main__":
    sys.exit(main())
