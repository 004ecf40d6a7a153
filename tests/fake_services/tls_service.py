"""A TLS service and a tunnelling HTTP proxy on 127.0.0.1, for the transport
tests. They run as threads of the test process: the clients that talk to them
run in child interpreters (see test_http_transport.py), so nothing here waits
on the interpreter lock of a client.

`make_certificates(folder)` writes a test CA and two server certificates with
the openssl command: "good" (localhost, 127.0.0.1, service.test) and "wrong"
(other.test only), each as <name>.pem and <name>.key, and ca.pem.
"""

import os
import socket
import ssl
import subprocess
import threading


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
        "-days", "2", "-subj", "/CN=Kestrin test CA")
    for name, names in (("good", "DNS:localhost,IP:127.0.0.1,DNS:service.test"),
                        ("wrong", "DNS:other.test")):
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out",
            f"{name}.csr", "-subj", f"/CN={name}")
        with open(os.path.join(folder, f"{name}.ext"), "w") as f:
            f.write(f"subjectAltName={names}\nbasicConstraints=CA:FALSE\n")
        run("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", f"{name}.pem", "-days", "2", "-extfile", f"{name}.ext")


def _read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


class _Listener:
    """Accepts on 127.0.0.1 in a thread, one thread a connection; `events`
    lists what happened, in order."""

    def __init__(self):
        self.events = []
        self.lock = threading.Lock()
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self._stopped = False
        threading.Thread(target=self._accept, daemon=True).start()

    def note(self, event):
        with self.lock:
            self.events.append(event)

    def seen(self):
        with self.lock:
            return list(self.events)

    def clear(self):
        with self.lock:
            self.events.clear()

    def _accept(self):
        while not self._stopped:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            self.serve(conn)
        except OSError:
            pass
        finally:
            conn.close()

    def stop(self):
        self._stopped = True
        self.sock.close()


class TlsService(_Listener):
    """Answers every request with `body` over TLS with certificate `name`;
    notes "tcp", then the request head or "handshake failed". From connection
    `held_from` on (counted from 0), the handshake waits until `proceed` is set
    (at most 10 s)."""

    def __init__(self, folder, name, body=b'{"version": "9.9"}', held_from=None):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(folder, f"{name}.pem"),
                                     os.path.join(folder, f"{name}.key"))
        self.body = body
        self.held_from = held_from
        self.proceed = threading.Event()
        super().__init__()

    def serve(self, conn):
        self.note("tcp")
        if self.held_from is not None and self.seen().count("tcp") > self.held_from:
            self.proceed.wait(10)
        try:
            tls = self.context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            self.note("handshake failed")
            return
        try:
            head = _read_head(tls)
            self.note(head.decode("latin-1"))
            if head:
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            b"Content-Length: %d\r\n\r\n%s" % (len(self.body), self.body))
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()


class PlainService(_Listener):
    """Answers anything with a plain-HTTP 400; notes "tcp" each connection."""

    def serve(self, conn):
        self.note("tcp")
        conn.settimeout(5)
        conn.recv(65536)
        conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")


class TunnelProxy(_Listener):
    """An HTTP proxy that takes CONNECT to any port of 127.0.0.1 (whatever
    host is named) and pumps bytes both ways; notes each CONNECT head."""

    def serve(self, conn):
        head = _read_head(conn)
        self.note(head.decode("latin-1"))
        if not head.startswith(b"CONNECT "):
            conn.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        port = int(head.split(b" ")[1].rsplit(b":", 1)[1])
        upstream = socket.create_connection(("127.0.0.1", port))
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")

        def pump(source, sink):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    sink.sendall(data)
            except OSError:
                pass
            finally:
                try:
                    sink.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        other = threading.Thread(target=pump, args=(conn, upstream), daemon=True)
        other.start()
        pump(upstream, conn)
        other.join(timeout=5)
        upstream.close()
