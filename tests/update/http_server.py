#!/usr/bin/env python3
"""The update tests' web server: plain HTTP or HTTPS on 127.0.0.1.

Routes come from a JSON file: {"/path": {"status": 200, "body": "text",
"repeat": 1, "headers": {"Name": "value"}, "mode": "normal"}}, where mode is
"normal", "no-length" (no Content-Length, the body ends with the connection),
"short" (Content-Length of the whole body, half of it sent, then closed) or
"stall" (half of the body in pieces, then nothing until the server ends) or
"endless" (the body again and again, without a length, until the client
goes or the server ends).
Unknown paths get 404. Every request is appended to the log file as one JSON line
(method, path, headers). The chosen port is written to the port file once the
server listens. The server ends when its standard input closes, or after
--lifetime seconds.
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        server = self.server
        server.record({"method": self.command, "path": self.path, "headers": dict(self.headers.items())})
        route = server.routes.get(self.path, {"status": 404, "body": "not found"})
        body = route.get("body", "").encode("utf-8") * int(route.get("repeat", 1))
        mode = route.get("mode", "normal")
        self.send_response(int(route.get("status", 200)))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if mode not in ("no-length", "endless"):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "short":
            self.wfile.write(body[: len(body) // 2])
            return
        if mode == "stall":
            # In pieces, so that the client sees the progress, then nothing.
            half = len(body) // 2
            for start in range(0, half, max(1, half // 10)):
                self.wfile.write(body[start:min(half, start + max(1, half // 10))])
                time.sleep(0.03)
            server.stopping.wait()
            return
        if mode == "endless":
            try:
                while not server.stopping.is_set():
                    self.wfile.write(body)
            except OSError:
                pass
            return
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, routes, log_path, tls_context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.routes = routes
        self.log_path = log_path
        self.tls_context = tls_context
        self.stopping = threading.Event()
        self.log_lock = threading.Lock()

    def record(self, request):
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(request) + "\n")

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client
        # that refuses the certificate holds up nobody else.
        if self.tls_context is None:
            super().finish_request(request, client_address)
            return
        try:
            secure = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(secure, client_address)
        finally:
            secure.close()

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=60)
    args = parser.parse_args()

    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    server = Server(routes, args.log, context)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)

    stdin_closed = threading.Event()

    def wait_for_stdin():
        sys.stdin.buffer.read()
        stdin_closed.set()

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    stdin_closed.wait(args.lifetime)
    server.stopping.set()
    server.shutdown()
    # Stalled connections need not be waited for.
    os._exit(0)


if __name__ == "__main__":
    main()
