#!/usr/bin/env python3
"""TLS origin of the HTTP client's tests that keeps its connections open, as nginx does:
every request head gets "hello" with a Content-Length and Connection: keep-alive, and its
request line is appended to the log as "<connection number> <request line>".

Arguments: certificate, key, log. Prints "PORT <port>" once listening; ends when its
standard input closes."""

import itertools
import socket
import ssl
import sys
import threading

cert, key, log_path = sys.argv[1:4]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
log_lock = threading.Lock()
numbers = itertools.count(1)


def serve(raw, number):
    try:
        conn = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return
    buf = b""
    with conn:
        while True:
            while b"\r\n\r\n" not in buf:
                try:
                    data = conn.recv(65536)
                except (ssl.SSLError, OSError):
                    return
                if not data:
                    return
                buf += data
            head, buf = buf.split(b"\r\n\r\n", 1)
            with log_lock, open(log_path, "ab") as out:
                out.write(b"%d %s\n" % (number, head.split(b"\r\n")[0]))
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                         b"Connection: keep-alive\r\n\r\nhello")


def accept(listener):
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw, next(numbers)), daemon=True).start()


listener = socket.create_server(("127.0.0.1", 0))
threading.Thread(target=accept, args=(listener,), daemon=True).start()
print("PORT %d" % listener.getsockname()[1], flush=True)
sys.stdin.read()
