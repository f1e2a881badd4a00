"""A git remote over HTTP on 127.0.0.1 that only the owner's account may use.

It serves the bare repositories under `root` through `git http-backend`
(git's smart HTTP, so fetch and push are real git over a real connection)
and answers like a hosting service guarding a private repository:

- a request without credentials gets 401 with a Basic challenge, so git asks
  its credential helper;
- credentials of another account get 403, and git says
  "The requested URL returned error: 403";
- the owner's credentials pass (pushes included).

The owner is read on every request from the fake gh's world file
(FAKE_GH_STATE, key "owner"), and the fake gh's `auth git-credential`
answers for its active account, so after `gh auth switch` to the owner the
same push goes through.

Use from a scenario:

    from git_remote import LoopbackRemote, use_fake_gh_credentials
    remote = LoopbackRemote(root=bare_root, state=state_file)   # starts serving
    remote.route_github(repo)              # origin http://github.com/acme/app.git,
                                           # reached through this server only
    use_fake_gh_credentials(repo)          # credential.helper = the fake gh
    ...
    remote.requests                        # [(method, path, user, status), ...]
    remote.stop()

`route_github` keeps a github.com address as origin, so the program sees a
GitHub repository (owner "acme"), while the repository's own `http.proxy`
sends every request to this server: nothing leaves the machine. git then
reports "unable to access 'http://github.com/acme/app.git/': The requested
URL returned error: 403". `remote.url("acme/app.git")` is the plain loopback
address, for a scenario that needs no GitHub look.

`bare_root/acme/app.git` is an ordinary bare repository (git init --bare);
seed it by pushing to its path before pointing origin at the address.
Set `open_reads=True` to let fetches through without credentials.
"""
import base64
import json
import os
import shutil
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fakes")


def use_fake_gh_credentials(repo):
    """Makes git in `repo` ask the fake gh for credentials, as `gh auth setup-git` would."""
    helper = "!'%s' auth git-credential" % os.path.join(FAKES, "gh")
    subprocess.run(["git", "-C", repo, "config", "credential.helper", ""], check=True)
    subprocess.run(["git", "-C", repo, "config", "--add", "credential.helper", helper], check=True)


class LoopbackRemote:
    def __init__(self, root, state, open_reads=False):
        self.root = os.path.abspath(root)
        self.state = state
        self.open_reads = open_reads
        self.requests = []
        self._lock = threading.Lock()
        self._backend = subprocess.run(["git", "--exec-path"], capture_output=True, text=True,
                                       check=True).stdout.strip() + "/git-http-backend"
        if not os.path.exists(self._backend):
            self._backend = shutil.which("git-http-backend") or self._backend
        remote = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                remote._serve(self)

            def do_POST(self):
                remote._serve(self)

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path.lstrip("/"))

    def route_github(self, repo, path="acme/app.git", remote="origin"):
        """Points `remote` of `repo` at http://github.com/PATH, served here through the repository's proxy."""
        proxy = "http://127.0.0.1:%d" % self.port
        # The proxy first: no moment in which the address could be reached.
        subprocess.run(["git", "-C", repo, "config", "http.proxy", proxy], check=True)
        names = subprocess.run(["git", "-C", repo, "remote"], capture_output=True, text=True).stdout.split()
        verb = "set-url" if remote in names else "add"
        subprocess.run(["git", "-C", repo, "remote", verb, remote, "http://github.com/" + path], check=True)

    def stop(self):
        self._server.shutdown()
        self._server.server_close()

    def owner(self):
        with open(self.state, encoding="utf-8") as f:
            return json.load(f).get("owner")

    def _note(self, req, user, status):
        with self._lock:
            self.requests.append((req.command, req.path, user, status))

    def _serve(self, req):
        target = req.path
        if target.startswith("http://"):
            # A request through the proxy names the whole address.
            target = "/" + target[len("http://"):].partition("/")[2]
        path, _, query = target.partition("?")
        user = None
        header = req.headers.get("Authorization", "")
        if header.startswith("Basic "):
            try:
                user = base64.b64decode(header[6:]).decode("utf-8").split(":", 1)[0]
            except ValueError:
                user = None
        reading = "git-upload-pack" in path or "service=git-upload-pack" in query
        if not (self.open_reads and reading):
            if user is None:
                self._note(req, None, 401)
                self._plain(req, 401, "Authentication required\n",
                            [("WWW-Authenticate", 'Basic realm="loopback"')])
                return
            if user != self.owner():
                self._note(req, user, 403)
                name = path.strip("/").split(".git/")[0] + ".git"
                self._plain(req, 403, "Permission to %s denied to %s.\n" % (name, user))
                return
        self._note(req, user, 200)
        self._backend_run(req, path, query, user)

    def _plain(self, req, status, text, headers=()):
        data = text.encode()
        req.send_response(status)
        for k, v in headers:
            req.send_header(k, v)
        req.send_header("Content-Type", "text/plain")
        req.send_header("Content-Length", str(len(data)))
        req.end_headers()
        req.wfile.write(data)

    def _body(self, req):
        if req.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(req.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    req.rfile.readline()
                    return data
                data += req.rfile.read(size)
                req.rfile.readline()
        return req.rfile.read(int(req.headers.get("Content-Length", "0") or 0))

    def _backend_run(self, req, path, query, user):
        body = self._body(req) if req.command == "POST" else b""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "GIT_PROJECT_ROOT": self.root,
            "GIT_HTTP_EXPORT_ALL": "1",
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_CONFIG_GLOBAL": "/dev/null",
            "PATH_INFO": path,
            "QUERY_STRING": query,
            "REQUEST_METHOD": req.command,
            "CONTENT_TYPE": req.headers.get("Content-Type", ""),
            "CONTENT_LENGTH": str(len(body)),
            "REMOTE_ADDR": "127.0.0.1",
        }
        if user:
            env["REMOTE_USER"] = user  # lets http-backend take pushes
        if req.headers.get("Content-Encoding"):
            env["HTTP_CONTENT_ENCODING"] = req.headers["Content-Encoding"]
        if req.headers.get("Git-Protocol"):
            env["GIT_PROTOCOL"] = req.headers["Git-Protocol"]
        out = subprocess.run([self._backend], input=body, capture_output=True, env=env).stdout
        head, _, payload = out.partition(b"\r\n\r\n")
        if not _:
            head, _, payload = out.partition(b"\n\n")
        status, headers = 200, []
        for line in head.decode("latin-1").splitlines():
            name, _, val = line.partition(":")
            if name.lower() == "status":
                status = int(val.strip().split()[0])
            elif name:
                headers.append((name, val.strip()))
        req.send_response(status)
        for k, v in headers:
            req.send_header(k, v)
        req.send_header("Content-Length", str(len(payload)))
        req.end_headers()
        req.wfile.write(payload)
