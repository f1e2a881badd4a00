#!/usr/bin/python3
# A small stand-in for GitHub's GraphQL service, over TLS on loopback port
# 443, for the installed gh to talk to inside a private network namespace.
#   server.py DIR
# DIR holds cert.pem and key.pem (made by the test at run time) and
# answers.json, which maps a query's operation name ("PullRequestList") to
# the JSON body answered. Each request is appended to DIR/requests.jsonl;
# DIR/ready is written once the port is open.
import http.server
import json
import os
import re
import ssl
import sys

DIR = sys.argv[1]
with open(os.path.join(DIR, "answers.json"), encoding="utf-8") as f:
    ANSWERS = json.load(f)


class Service(http.server.BaseHTTPRequestHandler):
    def answer(self, code, body):
        out = json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        request = json.loads(raw or b"{}")
        name = re.search(r"query\s+(\w+)", request.get("query", ""))
        name = name.group(1) if name else ""
        with open(os.path.join(DIR, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "operation": name,
                                "variables": request.get("variables", {}),
                                "authorization": self.headers.get("Authorization", "")}) + "\n")
        if self.path != "/graphql" or name not in ANSWERS:
            self.answer(404, {"message": "Not Found"})
            return
        self.answer(200, ANSWERS[name])

    def do_GET(self):
        self.answer(404, {"message": "Not Found"})

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 443), Service)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(DIR, "cert.pem"), os.path.join(DIR, "key.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
open(os.path.join(DIR, "ready"), "w").close()
server.serve_forever()
