#!/usr/bin/env python3
"""A local stand-in for the update server, for screenshots and manual runs (127.0.0.1 only).

    update_server.py PORTFILE [--version V]

Writes its port to PORTFILE, then serves:
  /version        the version document offering V (default 2.0.0); "1.0.0" means no offer
  /setup.exe      2 MB sent slowly with a Content-Length, so the download can be watched; the
                  document's hash does not match it, so the update ends in the failed state
"""
import argparse
import json
import socketserver
import time
from http.server import BaseHTTPRequestHandler

INSTALLER_SIZE = 2 * 1024 * 1024
CHUNK = 64 * 1024


class Handler(BaseHTTPRequestHandler):
    version = "2.0.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/version":
            port = self.server.server_address[1]
            document = {
                "data": {
                    "version": self.version,
                    "url": f"http://127.0.0.1:{port}/setup.exe",
                    "hash": "0" * 64,
                    "description": "1. 新增密码分类拖动排序\n2. 修复自动锁定后偶尔无法解锁的问题\n3. 界面细节优化",
                }
            }
            body = json.dumps(document, ensure_ascii=False).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif path == "/setup.exe":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(INSTALLER_SIZE))
            self.end_headers()
            sent = 0
            while sent < INSTALLER_SIZE:
                n = min(CHUNK, INSTALLER_SIZE - sent)
                self.wfile.write(b"\x4d" * n)
                self.wfile.flush()
                sent += n
                time.sleep(0.25)
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("portfile")
    parser.add_argument("--version", default="2.0.0")
    args = parser.parse_args()
    Handler.version = args.version
    with Server(("127.0.0.1", 0), Handler) as server:
        with open(args.portfile, "w") as f:
            f.write(str(server.server_address[1]))
        server.serve_forever()


if __name__ == "__main__":
    main()
