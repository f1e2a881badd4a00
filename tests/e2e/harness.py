"""Drives brimwater-e2e (the program plus a test-only control socket)."""
import ctypes
import ctypes.util
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


class E2EError(Exception):
    pass


# The key that marks where typed text begins and ends: one the keyboard map
# holds (a key xdotool must first map can arrive as another), that no page
# binding uses; the listener keeps it from the page.
_MARK = "Pause"

# Reads the field that takes typed text: a focused input's or text area's
# value and selection, or a CodeMirror editor's document and selection.
# `run` is one typing: at the first mark it notes what the focused field
# holds, at the second that every typed key has been handled.
_TYPE_SETUP_JS = """
if (!window.__e2eType) {
  const read = (el) => {
    const cm = el && el.closest ? el.closest('.cm-content') : null;
    const view = cm && cm.cmTile && cm.cmTile.root ? cm.cmTile.root.view : null;
    if (view) {
      const s = view.state.selection.main;
      return {el: cm, kind: 'editor', text: view.state.doc.toString(), from: s.from, to: s.to,
              readOnly: view.state.readOnly || cm.contentEditable !== 'true'};
    }
    if (el instanceof HTMLTextAreaElement || el instanceof HTMLInputElement) {
      const end = el.value.length;
      return {el, kind: el.tagName.toLowerCase(), text: el.value, from: el.selectionStart ?? end,
              to: el.selectionEnd ?? end, readOnly: el.readOnly || el.disabled};
    }
    const what = !el || el === document.body ? 'the page itself'
      : el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + (el.className ? '.' + String(el.className).split(' ').join('.') : '');
    return {el, kind: 'none', what};
  };
  const t = window.__e2eType = {read, run: null};
  window.addEventListener('keydown', (e) => {
    if (e.key !== %s || !t.run) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (!t.run.before) t.run.before = read(document.activeElement);
    else t.run.ended = true;
  }, true);
}
window.__e2eType.run = {text: %%s, before: null, ended: false};
return true;
""" % json.dumps(_MARK)

# Whether the field holds what it held before with the typed text in place
# of its selection, the caret right after it.
_TYPE_CHECK_JS = """
const t = window.__e2eType, r = t && t.run;
if (!r || !r.before) return {state: 'waiting'};
const b = r.before;
if (b.kind === 'none') return {state: 'refused', why: 'nothing that takes text had the keyboard (it was on ' + b.what + ')'};
if (b.kind === 'input' && r.text.includes('\\n')) return {state: 'refused', why: 'an input holds one line; press Return with key()'};
const want = b.text.slice(0, b.from) + r.text + b.text.slice(b.to);
const caret = b.from + r.text.length;
const now = t.read(b.el);
const done = now.text === want && now.from === caret && now.to === caret;
return {state: done ? 'done' : r.ended ? 'ended' : 'typing', kind: b.kind, want, held: now.text,
        caret, at: [now.from, now.to], readOnly: b.readOnly, focused: document.activeElement === b.el};
"""


def _keysym(char):
    return ord(char) if ord(char) <= 0xff else 0x1000000 + ord(char)


def _put_on_keys(text):
    """Gives each character of `text` that the keyboard map lacks a key of
    its own (the map stays so while a program is connected to the X server).
    Without, xdotool maps a spare key to such a character, presses it and
    maps it back at once; a program that reads the map only after that sees
    a key with no character, and the character is lost."""
    chars = sorted({c for c in text if ord(c) > 126})
    if not chars:
        return
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise E2EError("cannot open the X display to map keys")
    try:
        missing = [c for c in chars if not x11.XKeysymToKeycode(display, _keysym(c))]
        if not missing:
            return
        low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
        syms = x11.XGetKeyboardMapping(display, low.value, high.value - low.value + 1, ctypes.byref(per))
        free = [code for code in range(high.value, low.value - 1, -1)
                if not any(syms[(code - low.value) * per.value + j] for j in range(per.value))]
        x11.XFree(syms)
        # xdotool keeps needing a free key for what it maps while it types.
        if len(free) < len(missing) + 2:
            raise E2EError(f"the keyboard map has no free key for {missing}")
        for code, char in zip(free, missing):
            x11.XChangeKeyboardMapping(display, code, 1, (ctypes.c_ulong * 1)(_keysym(char)), 1)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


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
        """Types `text` into the field that has the keyboard (an input, a text
        area or the editor), a line feed as the key Return, and waits until
        the field holds what it held before with the text in place of its
        selection and the caret after it. Raises when it does not: nothing
        that takes text had the keyboard, the page dropped or changed a key
        (a read-only field, a key it handles itself), or the keys went
        elsewhere. The editor indents a new line as the one before it: type
        lines that start at its left edge."""
        if any(ord(c) < 32 and c != "\n" for c in text):
            raise E2EError(f"type_text types text and line feeds, not {text!r}: press other keys with key()")
        _put_on_keys(text)
        self.focus(window)
        self.eval(_TYPE_SETUP_JS % json.dumps(text), window=window)
        # The first mark arrives after every key sent before it: what the
        # field holds then is what the typed text goes into.
        subprocess.run(["xdotool", "key", _MARK], check=True, timeout=10)
        for i, line in enumerate(text.split("\n")):
            if i:
                subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
            if line:
                subprocess.run(["xdotool", "type", "--delay", "20", "--", line], check=True, timeout=30)
        subprocess.run(["xdotool", "key", _MARK], check=True, timeout=10)
        deadline = time.time() + timeout
        ended_at = None
        while True:
            got = self.eval(_TYPE_CHECK_JS, window=window)
            if got["state"] == "done":
                return
            if got["state"] == "refused":
                raise E2EError(f"type_text({text!r}): {got['why']}")
            if got["state"] == "ended" and ended_at is None:
                ended_at = time.time()
            # Every key was handled at the second mark; a moment more lets
            # the page apply what it took (the editor reads its changes in
            # a task of its own).
            if (ended_at is not None and time.time() - ended_at > 2) or time.time() > deadline:
                if got["state"] == "waiting":
                    raise E2EError(f"type_text({text!r}): the page never saw the keys")
                raise E2EError(f"type_text({text!r}): the {got['kind']} holds {got['held']!r} with the caret at "
                               f"{got['at']}, not {got['want']!r} with it at {got['caret']}"
                               + (" (it is read-only)" if got["readOnly"] else "")
                               + ("" if got["focused"] else " (it lost the keyboard)"))
            time.sleep(0.05)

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
