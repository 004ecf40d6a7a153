"""An HTTP proxy that refuses everything with a 407, for the transport tests.

Listens on 127.0.0.1 on a free port that it prints as its first line. Every
proxy request (a CONNECT, or a request in absolute form) is answered with
"407 Proxy Authentication Required", whose body the host it names picks:

    empty.test       no body (Content-Length: 0)
    body-<n>.test    <n> bytes (at most MAX_BODY), announced in Content-Length
    endless.test     a Content-Length of 1 TiB, and bytes until MAX_BODY are
                     sent or the client goes away
    lf-endless.test  the same, its head in lines that end in LF only

GET /_requests lists the proxy requests: their request line and the body
bytes sent before the client went away or the body ended. POST /_quit ends
the process, which also ends when its parent goes away or after an idle
minute.
"""

import json
import os
import re
import threading

from server import serve_connections

MAX_BODY = 256 << 20
PIECE = b"x" * (64 << 10)

recorded = []
lock = threading.Lock()

def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    return data.partition(b"\r\n\r\n")[0]


def answer(body):
    return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n%s" % (len(body), body))


def refuse(conn, line, record):
    match = re.match(r"\S+ (?:https?://)?([^:/ ]+)", line)
    host = match.group(1) if match else ""
    size, lf = 0, False
    if host.startswith("body-"):
        size = min(int(host[5:].split(".")[0]), MAX_BODY)
        length = size
    elif host in ("endless.test", "lf-endless.test"):
        size, length, lf = MAX_BODY, 1 << 40, host.startswith("lf-")
    else:
        length = 0
    head = ("HTTP/1.1 407 Proxy Authentication Required\r\n"
            "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
            "Content-Type: text/html\r\n"
            f"Content-Length: {length}\r\n\r\n")
    if lf:
        head = head.replace("\r\n", "\n")
    conn.sendall(head.encode())
    while record["sent"] < size:
        piece = PIECE[:size - record["sent"]]
        conn.sendall(piece)
        with lock:
            record["sent"] += len(piece)


def handle(conn):
    conn.settimeout(10)
    head = read_head(conn)
    if head is None:
        return
    line = head.split(b"\r\n")[0].decode("latin-1")
    if line.startswith("POST /_quit "):
        conn.sendall(answer(b"{}"))
        os._exit(0)
    if line.startswith("GET /_requests "):
        with lock:
            conn.sendall(answer(json.dumps(recorded).encode()))
        return
    record = {"line": line, "sent": 0}
    with lock:
        recorded.append(record)
    refuse(conn, line, record)


if __name__ == "__main__":
    serve_connections(handle)
