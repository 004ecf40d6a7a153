"""A stand-in for the annealing engine, for the client tests.

Serves GET /v1/health and POST /v1/solve on 127.0.0.1 only, on a free port that
it prints as its first line of output. The test controls the replies through
POST /_control (a JSON object: health_status, health_body, solve_status,
solve_body, solve_delay) and reads the last requests through GET /_requests.
It exits when told to (/_quit), when its parent goes away, or after an idle
minute, so that it can never outlive a test run for long.
"""

import gzip
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_DELAY = 20.0
IDLE_LIMIT = 60.0

state = {
    "health_status": 200,
    "health_body": '{"version":"1.0.0"}',
    "solve_status": 200,
    "solve_body": "{}",
    "solve_delay": 0.0,
}
requests = []
lock = threading.Lock()
last_activity = time.monotonic()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body, content_type="application/json"):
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
        return data.decode("utf-8")

    def _record(self, body=""):
        with lock:
            requests.append({
                "method": self.command,
                "path": self.path,
                "authorization": self.headers.get("Authorization", ""),
                "user_agent": self.headers.get("User-Agent", ""),
                "content_encoding": self.headers.get("Content-Encoding", ""),
                "body": body,
            })

    def _touch(self):
        global last_activity
        with lock:
            last_activity = time.monotonic()

    def do_GET(self):
        self._touch()
        if self.path == "/_requests":
            with lock:
                self._reply(200, json.dumps(requests))
            return
        self._record()
        if self.path == "/v1/health":
            with lock:
                status, body = state["health_status"], state["health_body"]
            self._reply(status, body)
        else:
            self._reply(404, "not found", "text/plain")

    def do_POST(self):
        self._touch()
        body = self._body()
        if self.path == "/_control":
            with lock:
                state.update(json.loads(body))
                requests.clear()
            self._reply(200, "{}")
            return
        if self.path == "/_quit":
            self._reply(200, "{}")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        self._record(body)
        if self.path == "/v1/solve":
            with lock:
                status, reply = state["solve_status"], state["solve_body"]
                delay = min(float(state["solve_delay"]), MAX_DELAY)
            time.sleep(delay)
            self._reply(status, reply)
        else:
            self._reply(404, "not found", "text/plain")


def watchdog(server, parent):
    while True:
        time.sleep(0.5)
        with lock:
            idle = time.monotonic() - last_activity
        if os.getppid() != parent or idle > IDLE_LIMIT:
            server.shutdown()
            return


def main():
    parent = os.getppid()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=watchdog, args=(server, parent), daemon=True).start()
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
