#!/usr/bin/env python3
"""Loopback peer of the HTTP client's tests: an origin on two ports and a CONNECT proxy.

Prints "PORTS <origin> <second> <proxy>" once listening and appends every request head it
receives to the log as a line "<port> <connection number> <body length> <head length>"
followed by the head itself. Paths of the origin:
  /len/N                 N body bytes with a Content-Length
  /chunk/A,B,...         a chunked body of those chunk sizes
  /redirect/CODE/N       CODE to itself N times, then to ?to= (default /len/10 on the second port)
  /basic, /digest        401 until the Authorization is right (alice / s3cret), then /len/10
                         or, with ?then=, a 302 to that URL; /basic?toclose=1 sends its 401
                         with neither length nor Connection field and closes;
                         /digest?algo=MD5|MD5-sess|SHA-256|SHA-256-sess&qop=auth,auth-int
  /echo                  the request body back
  /silent                never answers; /reset resets the connection
Every body byte is ord('a') + i % 26; a HEAD gets the head alone. ?split=n writes the response n bytes at a time with
?gap= milliseconds between; ?keep=0 answers with Connection: close and closes.
The proxy asks 407 (Basic, proxy / pw) first, keeps the connection, then tunnels CONNECT
to the named loopback port, and answers an absolute-form request itself."""

import base64
import hashlib
import itertools
import re
import socket
import sys
import threading
import time
import urllib.parse

USER, PASSWORD, REALM, NONCE, OPAQUE = "alice", "s3cret", "test", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "5ccc069c403ebaf9f0171e9517f40e41"
PROXY_AUTH = "Basic " + base64.b64encode(b"proxy:pw").decode()
log_lock = threading.Lock()
log_path = sys.argv[1]
ports = {}


def pattern(n, start=0):
    return bytes(ord("a") + (start + i) % 26 for i in range(n))


def record(role, conn, head, body=b""):
    with log_lock, open(log_path, "ab") as out:
        out.write(b"%d %d %d %d\n" % (ports[role], conn.number, len(body), len(head)) + head)


class Conn:
    numbers = itertools.count(1)

    def __init__(self, sock):
        self.sock, self.buf, self.number = sock, b"", next(Conn.numbers)

    def head(self):
        while b"\r\n\r\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buf += data
        end = self.buf.index(b"\r\n\r\n") + 4
        head, self.buf = self.buf[:end], self.buf[end:]
        return head

    def body(self, n):
        while len(self.buf) < n:
            data = self.sock.recv(65536)
            if not data:
                break
            self.buf += data
        body, self.buf = self.buf[:n], self.buf[n:]
        return body


def parse(head):
    lines = head.decode("latin-1").split("\r\n")
    method, target, _ = lines[0].split(" ", 2)
    fields = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields.setdefault(name.strip().lower(), value.strip())
    return method, target, fields


def send(sock, data, query):
    split = int(query.get("split", [len(data) or 1])[0])
    gap = int(query.get("gap", ["20"])[0]) / 1000.0
    for at in range(0, len(data), split):
        sock.sendall(data[at:at + split])
        if at + split < len(data):
            time.sleep(gap)


def response(status, body=b"", extra="", keep=True, chunks=None):
    head = "HTTP/1.1 %s\r\n%s" % (status, extra)
    if chunks is not None:
        head += "Transfer-Encoding: chunked\r\n"
        data, at = b"", 0
        for size in chunks:
            data += b"%x\r\n" % size + pattern(size, at) + b"\r\n"
            at += size
        body = data + b"0\r\n\r\n"
    else:
        head += "Content-Length: %d\r\n" % len(body)
    head += "Connection: %s\r\n\r\n" % ("keep-alive" if keep else "close")
    return head.encode() + body


def digest_ok(method, fields, query, body):
    value = fields.get("authorization", "")
    if not value.startswith("Digest "):
        return False
    params = {name: quoted or bare for name, quoted, bare in
              re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]*))', value[7:])}
    algo = query.get("algo", ["MD5"])[0]
    h = (lambda s: hashlib.sha256(s.encode("latin-1")).hexdigest()) if algo.startswith("SHA-256") \
        else (lambda s: hashlib.md5(s.encode("latin-1")).hexdigest())
    ha1 = h("%s:%s:%s" % (params.get("username"), REALM, PASSWORD))
    if algo.endswith("-sess"):
        ha1 = h("%s:%s:%s" % (ha1, NONCE, params.get("cnonce")))
    qop = params.get("qop")
    ha2 = h("%s:%s" % (method, params.get("uri")))
    if qop == "auth-int":
        ha2 = h("%s:%s:%s" % (method, params.get("uri"), h(body.decode("latin-1"))))
    if qop:
        want = h(":".join([ha1, NONCE, params.get("nc", ""), params.get("cnonce", ""), qop, ha2]))
    else:
        want = h("%s:%s:%s" % (ha1, NONCE, ha2))
    return params.get("response") == want and params.get("username") == USER


def authorized(query, keep):
    if "then" in query:
        return response("302 Found", extra="Location: %s\r\n" % query["then"][0], keep=keep)
    return response("200 OK", pattern(10), keep=keep)


def origin_answer(role, method, target, fields, body):
    url = urllib.parse.urlsplit(target)
    query = urllib.parse.parse_qs(url.query)
    keep = query.get("keep", ["1"])[0] != "0"
    parts = url.path.strip("/").split("/")
    if parts[0] == "len":
        return response("200 OK", pattern(int(parts[1])), keep=keep), query, keep
    if parts[0] == "chunk":
        sizes = [int(s) for s in parts[1].split(",")]
        return response("200 OK", keep=keep, chunks=sizes), query, keep
    if parts[0] == "echo":
        return response("200 OK", body, keep=keep), query, keep
    if parts[0] == "redirect":
        code, count = parts[1], int(parts[2])
        if count > 1:
            where = "http://127.0.0.1:%d/redirect/%s/%d" % (ports[role], code, count - 1)
            if url.query:
                where += "?" + url.query
        else:
            where = query.get("to", ["http://127.0.0.1:%d/len/10" % ports["second"]])[0]
        return response("%s Moved" % code, extra="Location: %s\r\n" % where, keep=keep), query, keep
    if parts[0] == "basic":
        want = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        if fields.get("authorization") == want:
            return authorized(query, keep), query, keep
        if "toclose" in query:
            return (b'HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm="test"\r\n\r\n'
                    b"denied"), query, False
        return response("401 Unauthorized", b"denied", 'WWW-Authenticate: Basic realm="test"\r\n',
                        keep=keep), query, keep
    if parts[0] == "digest":
        if digest_ok(method, fields, query, body):
            return authorized(query, keep), query, keep
        challenge = 'WWW-Authenticate: Digest realm="%s", nonce="%s", opaque="%s", algorithm=%s' % (
            REALM, NONCE, OPAQUE, query.get("algo", ["MD5"])[0])
        if "qop" in query:
            challenge += ', qop="%s"' % query["qop"][0]
        return response("401 Unauthorized", b"denied", challenge + "\r\n", keep=keep), query, keep
    return response("404 Not Found", keep=keep), query, keep


def requests(role, conn):
    """The requests of a connection, each recorded as it comes."""
    while True:
        head = conn.head()
        if head is None:
            return
        method, target, fields = parse(head)
        body = conn.body(int(fields.get("content-length", "0")))
        record(role, conn, head, body)
        yield method, target, fields, body


def origin(role, sock):
    conn = Conn(sock)
    for method, target, fields, body in requests(role, conn):
        if target.startswith("/silent"):
            while sock.recv(4096):
                pass
            return
        if target.startswith("/reset"):
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            return
        data, query, keep = origin_answer(role, method, target, fields, body)
        if method == "HEAD":
            data = data[:data.index(b"\r\n\r\n") + 4]
        send(sock, data, query)
        if not keep:
            return


def relay(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def proxy(role, sock):
    conn = Conn(sock)
    for method, target, fields, _ in requests(role, conn):
        if fields.get("proxy-authorization") != PROXY_AUTH:
            sock.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                         b"Proxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n")
            continue
        if method != "CONNECT":
            sock.sendall(response("200 OK", b"proxied"))
            continue
        port = int(target.rsplit(":", 1)[1])
        upstream = socket.create_connection(("127.0.0.1", port))
        sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        if conn.buf:
            upstream.sendall(conn.buf)
        threading.Thread(target=relay, args=(upstream, sock), daemon=True).start()
        relay(sock, upstream)
        return


def serve(role, listener, handler):
    while True:
        sock, _ = listener.accept()

        def run(s=sock):
            try:
                handler(role, s)
            except OSError:
                pass
            finally:
                s.close()
        threading.Thread(target=run, daemon=True).start()


def main():
    listeners = {}
    for role in ("origin", "second", "proxy"):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        listeners[role] = listener
        ports[role] = listener.getsockname()[1]
    for role, listener in listeners.items():
        threading.Thread(target=serve, args=(role, listener, proxy if role == "proxy" else origin),
                         daemon=True).start()
    print("PORTS %d %d %d" % (ports["origin"], ports["second"], ports["proxy"]), flush=True)
    sys.stdin.read()


main()
