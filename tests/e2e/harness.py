"""Drives brimwater-e2e (the program plus a test-only control socket)."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


class E2EError(Exception):
    pass


# Logs each key the page receives, from the first listener on the way down,
# so a wait can tell when the last typed key has arrived.
_WATCH_KEYS_JS = """
if (!window.__e2eKeys) {
  window.__e2eKeys = {text: ''};
  window.addEventListener('keydown', (e) => {
    const k = e.key === 'Enter' ? '\\n' : e.key === 'Tab' ? '\\t' : e.key;
    if (k.length === 1) window.__e2eKeys.text += k;
  }, true);
}
window.__e2eKeys.text = '';
return true;
"""

# True once every typed key has arrived and the focused field holds the text.
_TYPED_JS = """
const want = %s;
if (!window.__e2eKeys || !window.__e2eKeys.text.endsWith(want)) return false;
const el = document.activeElement;
let held = null;
if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) held = el.value;
else if (el && el.isContentEditable) held = el.innerText;
return held === null || held.replace(/\\u00a0/g, ' ').includes(want.split('\\n').pop());
"""


class App:
    def __init__(self, session, proc, sock_path):
        self.session = session
        self.proc = proc
        self.sock_path = sock_path
        self.sock = None
        self.buffer = b""
        self.next_id = 1

    # -- control channel -------------------------------------------------
    def connect(self, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise E2EError(f"brimwater-e2e exited early with {self.proc.returncode}")
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.sock_path)
                self.sock = s
                return
            except OSError:
                time.sleep(0.05)
        raise E2EError("the control socket never opened")

    def request(self, op, timeout=30, **fields):
        ident = self.next_id
        self.next_id += 1
        msg = dict(fields, op=op, id=ident)
        self.sock.sendall((json.dumps(msg) + "\n").encode())
        self.sock.settimeout(timeout)
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                reply = json.loads(line)
                if reply.get("id") == ident:
                    if not reply["ok"]:
                        raise E2EError(f"{op}: {reply['value']}")
                    return reply["value"]
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise E2EError(f"{op}: no answer within {timeout} s")
            if not chunk:
                raise E2EError(f"{op}: the program closed the control socket")
            self.buffer += chunk

    # -- pages -------------------------------------------------------------
    def eval(self, js, window="main", timeout=30):
        return self.request("eval", js=js, window=window, timeout=timeout)

    def invoke(self, name, args=None, window="main", timeout=30):
        js = ("try { return {ok: true, value: await window.__BRIMWATER__.invoke(%s, %s)}; }"
              " catch (e) { return {ok: false, value: e}; }") % (json.dumps(name), json.dumps(args if args is not None else {}))
        reply = self.eval(js, window=window, timeout=timeout)
        return reply["ok"], reply["value"]

    def windows(self):
        return self.request("windows")

    def window(self, label):
        for w in self.windows():
            if w["label"] == label:
                return w
        return None

    def wait_for(self, fn, timeout=20, what="condition"):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = fn()
                if last:
                    return last
            except E2EError as error:
                last = error
            time.sleep(0.05)
        raise E2EError(f"timed out waiting for {what} (last: {last!r})")

    def wait_window(self, label, timeout=20):
        return self.wait_for(lambda: (self.window(label) or {}).get("loaded") and self.window(label),
                             timeout=timeout, what=f"window {label} to load")

    def dialogs(self):
        return self.request("dialogs")

    def wait_dialog(self, timeout=15):
        """Waits until a question or message box is shown, so keys reach it and not the page."""
        shown = self.wait_for(lambda: self.dialogs(), timeout=timeout, what="a dialog to show")
        # Under load the question can show before it holds the keyboard; keys
        # sent then reach the page, or a Tab lands before a button holds the
        # keyboard. Wait for both (a window system that never says so leaves
        # the wait after a few seconds).
        deadline = time.time() + 5
        while time.time() < deadline:
            now = self.dialogs()
            if not now or any(d.get("active") and (d.get("focus") or "text" not in d) for d in now):
                return now or shown
            time.sleep(0.05)
        return shown

    def press_dialog_button(self, label, timeout=15):
        """Moves the keyboard to the question's button `label` with Tab and
        presses it, then waits until the question has closed. The focus is
        read back after each Tab: under load a Tab can land before the
        dialog's focus settles, and a blind "Tab Return" then presses the
        other button. Keys go only to a question that holds the keyboard (or
        one shown for a while, on a window system that never says so); a
        Return the question did not take is sent again."""
        self.wait_dialog(timeout=timeout)
        deadline = time.time() + timeout
        shown_since = time.time()
        pressed_at = pressed = None
        while time.time() < deadline:
            try:
                shown = self.dialogs()
            except (E2EError, OSError):
                if pressed_at is not None:
                    return  # the answer ended the program (a quit's question)
                raise
            which = shown and (shown[0].get("title"), shown[0].get("text"))
            if pressed_at is not None and which != pressed:
                return  # closed, or the next question took its place
            if not shown:
                raise E2EError(f"the dialog closed before {label!r} was pressed")
            if not shown[0].get("active") and time.time() - shown_since < 5:
                time.sleep(0.05)
                continue
            if (shown[0].get("focus") or "").replace("_", "") == label:
                if pressed_at is None or time.time() - pressed_at > 3:
                    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
                    pressed_at, pressed = time.time(), which
                time.sleep(0.05)
                continue
            before = shown[0].get("focus")
            subprocess.run(["xdotool", "key", "Tab"], check=True, timeout=10)
            settle = time.time() + 2
            while time.time() < settle:
                now = self.dialogs()
                if not now or now[0].get("focus") != before:
                    break
                time.sleep(0.05)
        if pressed_at is not None:
            raise E2EError(f"the dialog did not close after {label!r} was pressed")
        raise E2EError(f"could not move the keyboard to {label!r}")

    def wait_no_dialog(self, timeout=15):
        return self.wait_for(lambda: not self.dialogs(), timeout=timeout, what="the dialog to close")

    def menu(self):
        return self.request("menu")

    def web_processes(self):
        """Process ids of the program's web processes (children at any depth)."""
        found, todo = [], [self.proc.pid]
        while todo:
            pid = todo.pop()
            out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
            for child in map(int, out):
                todo.append(child)
                try:
                    with open(f"/proc/{child}/comm") as f:
                        if f.read().startswith("WebKitWebProces"):
                            found.append(child)
                except OSError:
                    pass
        return found

    def clipboard(self):
        return self.request("clipboard")

    def action(self, name, window="main"):
        return self.request("action", name=name, window=window)

    def resize(self, width, height, window="main"):
        """Sizes the window as a user would and waits until its page has that width.
        The window keeps its minimum size (the menu bar is not counted in it)."""
        self.request("resize", window=window, width=width, height=height)
        def settled():
            w = self.window(window)
            return w and w["width"] == width and \
                self.eval("return [innerWidth, innerHeight]", window=window) == [w["view_width"], w["view_height"]] and w
        return self.wait_for(settled, timeout=10, what=f"window {window} at {width} x {height}")

    def close_window(self, label):
        return self.request("close", window=label)

    def quit(self):
        return self.request("quit")

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2EError("the program did not exit")

    # -- X11: real input and pixels ---------------------------------------
    def _xid(self, window):
        w = self.wait_window(window)
        if "xid" not in w:
            raise E2EError("no X11 window id (not running under X11?)")
        return str(w["xid"])

    def focus(self, window="main"):
        xid = self._xid(window)
        self.request("present", window=window)
        subprocess.run(["xdotool", "windowfocus", "--sync", xid], check=False, timeout=10)
        return xid

    def key(self, keys, window="main"):
        self.focus(window)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys.split()], check=True, timeout=10)

    def type_text(self, text, window="main", timeout=15):
        """Types text and waits until the page has taken every key: inside the
        web view a click sent through the page can overtake keys still on
        their way from the X server."""
        self.focus(window)
        self.eval(_WATCH_KEYS_JS, window=window)
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=30)
        self.wait_for(lambda: self.eval(_TYPED_JS % json.dumps(text), window=window), timeout=timeout,
                      what=f"the page to hold the typed text {text!r}")

    def click(self, x, y, window="main", button=1):
        xid = self.focus(window)
        subprocess.run(["xdotool", "mousemove", "--window", xid, str(x), str(y), "click", str(button)],
                       check=True, timeout=10)

    def screenshot(self, name, settle=0.7):
        time.sleep(settle)  # let the page paint
        path = os.path.join(self.session.shots, f"{self.session.name}-{name}.png")
        subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
        return path

    def snapshot(self, name, window="main"):
        path = os.path.join(self.session.shots, f"{self.session.name}-{name}.png")
        return self.request("snapshot", window=window, path=path)

    def stop(self):
        if self.sock:
            self.sock.close()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Session:
    def __init__(self, build, name, shots):
        self.build = build
        self.name = name
        self.shots = shots
        self.tmp = tempfile.mkdtemp(prefix=f"bw-e2e-{name}-")
        self.config_home = os.path.join(self.tmp, "config")
        os.makedirs(self.config_home)
        self.store_file = os.path.join(self.config_home, "dev.brimwater.Brimwater", "brimwater.json")
        self.apps = []
        self.starts = 0

    def start(self, env=None):
        self.starts += 1
        sock_path = os.path.join(self.tmp, f"control-{self.starts}.sock")
        env = dict(os.environ, XDG_CONFIG_HOME=self.config_home, **(env or {}))
        log = open(os.path.join(self.tmp, f"program-{self.starts}.log"), "wb")
        proc = subprocess.Popen([os.path.join(self.build, "brimwater-e2e"), "--control", sock_path],
                                env=env, stdout=log, stderr=subprocess.STDOUT)
        app = App(self, proc, sock_path)
        self.apps.append(app)
        app.connect()
        app.wait_window("main")
        return app

    def read_store(self):
        with open(self.store_file, encoding="utf-8") as f:
            return json.load(f)

    def close(self):
        for app in self.apps:
            app.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)
