"""A stand-in for the ABS QUBO solver and the NEC vector annealing service, for
the client tests.

Serves on 127.0.0.1 only, on a free port that it prints as its first line:
  ABS: GET /v1, POST /solver/upload.cgi (multipart form with the CSV file),
       GET /result/<name>.txt (complete after `abs_pending` polls);
  NEC: POST /api/nec/solve (JSON request, JSON reply).
The test controls the replies through POST /_control (a JSON object of the
`state` keys) and reads the recorded requests through GET /_requests.
With mode "enumerate" both services answer from the problem itself by trying
every assignment of the variables that occur in it (at most 16).
It exits when told to (/_quit), when its parent goes away, or after an idle
minute, so that it can never outlive a test run for long.
"""

import email.parser
import itertools
import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IDLE_LIMIT = 60.0
MAX_ENUMERATED_VARIABLES = 16
DEFAULTS = {
    "mode": "enumerate",
    "probe_status": 200,
    "probe_body": "{}",
    "upload_status": 200,
    "abs_pending": 0,
    "poll_status": 200,
    "abs_result": "",
    "nec_status": 200,
    "nec_body": "{}",
}
state = dict(DEFAULTS)
requests = []
results = {}
lock = threading.Lock()
last_activity = time.monotonic()


def best_assignment(n, active, energy):
    """The lowest-energy assignment of `active` variables (others 0)."""
    if len(active) > MAX_ENUMERATED_VARIABLES:
        return None
    best = None
    for bits in itertools.product((0, 1), repeat=len(active)):
        x = [0] * n
        for i, b in zip(active, bits):
            x[i] = b
        e = energy(x)
        if best is None or e < best[0]:
            best = (e, x)
    return best


def abs_result_text(csv):
    lines = csv.strip("\n").split("\n")
    n = int(lines[0].split(",")[0])
    rows = [[int(v) for v in line.split(",")] for line in lines[1:]]
    active = sorted({i for i in range(n) for k, v in enumerate(rows[i]) if v != 0}
                    | {i + k for i in range(n) for k, v in enumerate(rows[i]) if v != 0})

    def energy(x):
        return sum(v * x[i] * x[i + k] for i in active for k, v in enumerate(rows[i]) if v)

    found = best_assignment(n, active, energy)
    if found is None:
        return "[ABS QUBO Solver Terminated]\nFILE ERROR too many variables\n"
    e, x = found
    return ("[ABS QUBO Solver Terminated]\nRunTime: Actual=1.5s Specified=1s\n"
            f"Result: Energy={e} TimeToSolution=0.25s \n---Final Solution---\n"
            + "".join(str(v) for v in x) + "\n")


def nec_reply(body):
    request = json.loads(body)
    triples = request["qubo_param"]
    offset = request["solve_param"]["offset"]
    active = sorted({int(t[0]) for t in triples} | {int(t[1]) for t in triples})
    n = max(active, default=-1) + 1

    def energy(x):
        return sum(t[2] * x[int(t[0])] * x[int(t[1])] for t in triples) + offset

    found = best_assignment(n, active, energy)
    if found is None:
        return 400, json.dumps({"code": "E400", "message": "too many variables"})
    e, x = found
    spin = {str(i): x[i] for i in active}
    return 200, json.dumps({
        "result": [{"spin": spin, "energy": e, "time": 0.5, "constraint": True,
                    "memory_usage": 1.0}],
        "timing": {"execution_time": 12.75, "total_time": 40.0},
    })


def parse_form(content_type, body):
    message = email.parser.BytesParser().parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    form = {}
    for part in message.get_payload():
        name = part.get_param("name", header="content-disposition")
        form[name] = {
            "content": part.get_payload(decode=True).decode(),
            "filename": part.get_filename() or "",
            "content_type": part.get("Content-Type", ""),
        }
    return form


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
        return self.rfile.read(length) if length else b""

    def _record(self, **fields):
        with lock:
            requests.append(dict(method=self.command, path=self.path,
                                 authorization=self.headers.get("Authorization", ""), **fields))

    def _touch(self):
        global last_activity
        with lock:
            last_activity = time.monotonic()
            return dict(state)

    def do_GET(self):
        settings = self._touch()
        if self.path == "/_requests":
            with lock:
                self._reply(200, json.dumps(requests))
            return
        self._record()
        if self.path == "/v1":
            self._reply(settings["probe_status"], settings["probe_body"])
            return
        match = re.fullmatch(r"/result/(R[0-9]+)\.txt", self.path)
        if match is None:
            self._reply(404, "not found", "text/plain")
            return
        with lock:
            entry = results.get(match.group(1))
            if entry is not None:
                entry["polls"] += 1
        if entry is None:
            self._reply(404, "no such result", "text/plain")
        elif settings["poll_status"] != 200:
            self._reply(settings["poll_status"], "poll refused", "text/plain")
        elif entry["polls"] <= settings["abs_pending"]:
            self._reply(200, "[ABS QUBO Solver Running]\n", "text/plain")
        else:
            self._reply(200, entry["text"], "text/plain")

    def do_POST(self):
        settings = self._touch()
        body = self._body()
        if self.path == "/_control":
            with lock:
                state.clear()
                state.update(DEFAULTS)
                state.update(json.loads(body))
                requests.clear()
            self._reply(200, "{}")
            return
        if self.path == "/_quit":
            self._reply(200, "{}")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        if self.path == "/solver/upload.cgi":
            form = parse_form(self.headers.get("Content-Type", ""), body)
            self._record(form=form)
            if settings["upload_status"] != 200:
                self._reply(settings["upload_status"], "refused", "text/plain")
                return
            if settings["mode"] == "enumerate":
                text = abs_result_text(form["filename"]["content"])
            else:
                text = settings["abs_result"]
            with lock:
                name = f"R{len(results) + 1}"
                results[name] = {"text": text, "polls": 0}
            self._reply(200, "<html>\n<script>\n    xmlhttp.open(\"GET\", \"../result/"
                        + name + ".txt\");\n</script>\n</html>\n", "text/html")
            return
        if self.path == "/api/nec/solve":
            text = body.decode("utf-8")
            self._record(body=text)
            if settings["mode"] == "enumerate":
                status, reply = nec_reply(text)
            else:
                status, reply = settings["nec_status"], settings["nec_body"]
            self._reply(status, reply)
            return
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
