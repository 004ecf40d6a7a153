"""A service that answers with hostile raw replies, for the transport tests.

Listens on 127.0.0.1 on a free port that it prints as its first line. Nothing
is configured: the request's path names the reply, so that a client's service
URL picks it. A path is /<kind>/<size>/<target>/<anything>/<last>: the request
whose last path segment equals <target> ("health" or "solve", say) gets the
hostile reply of <kind>, every other request {"status": "ok"}. Kinds, with
<size> in bytes (at most MAX_SIZE):

    status-line    a status line of <size> bytes ("HTTP/1.1 200 xxx...\\r\\n"),
                   then a well-formed rest of the reply
    garbage        a status line that is not one, then a well-formed rest
    header-flood   a status line, then header lines of 1000 bytes each for
                   <size> bytes in all, and no end of the header section
    endless-line   a status line, then one header line of <size> bytes that
                   never ends
    status-flood   a status line of <size> bytes that never ends

The connection is closed after the reply (or when the client goes away).
POST /_quit ends the process, which also ends when its parent goes away or
after an idle minute.
"""

import os

from server import serve_connections

MAX_SIZE = 256 << 20
PIECE = 64 << 10


def read_request(conn):
    """The request's path, after its head and its Content-Length body are read."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    parts = lines[0].split(b" ")
    return parts[1].decode("latin-1") if len(parts) > 1 else ""


def ok_reply():
    body = b'{"status": "ok"}'
    return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n%s" % (len(body), body))


def stream(conn, head, filler, size):
    """Sends `head`, then `filler` repeated (cut) to `size` bytes."""
    conn.sendall(head)
    sent = 0
    block = (filler * (PIECE // len(filler) + 1))[:PIECE]
    while sent < size:
        piece = block[:min(PIECE, size - sent)]
        conn.sendall(piece)
        sent += len(piece)


def hostile(conn, kind, size):
    rest = b"Content-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"
    if kind == "status-line":
        line = b"HTTP/1.1 200 " + b"x" * max(size - 15, 0) + b"\r\n"
        conn.sendall(line + rest)
    elif kind == "garbage":
        conn.sendall(b"\x16\x03\x01 this is no status line \xff\r\n" + rest)
    elif kind == "header-flood":
        stream(conn, b"HTTP/1.1 200 OK\r\n", b"X-Pad: " + b"p" * 991 + b"\r\n", size)
    elif kind == "endless-line":
        stream(conn, b"HTTP/1.1 200 OK\r\nX-Pad: ", b"p", size)
    elif kind == "status-flood":
        stream(conn, b"HTTP/1.1 200 ", b"x", size)
    else:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")


def handle(conn):
    path = read_request(conn)
    if path is None:
        return
    if path == "/_quit":
        conn.sendall(ok_reply())
        os._exit(0)
    segments = path.split("?")[0].split("/")
    if len(segments) >= 5 and segments[-1] == segments[3]:
        hostile(conn, segments[1], min(int(segments[2]), MAX_SIZE))
    else:
        conn.sendall(ok_reply())


if __name__ == "__main__":
    serve_connections(handle)
