"""Interface helpers for the scenarios: waiting for the page, reading it, and
real clicks and pointer moves on what a user would click."""
import json
import os
import subprocess
import time

APP = "__BRIMWATER_APP__.app"


def ready(app, window="main", repo=False, settle=False):
    """Waits until the page has started; with `repo`, until it shows the
    repository's state. `settle`: the first paint and focus settle too, for a
    first click right after the start."""
    shown = f" && {APP}.repo.status" if repo else ""
    app.wait_for(lambda: app.eval(
        f"return !!(window.__BRIMWATER_APP__ && {APP}.ready && !document.querySelector('.splash'){shown})",
        window=window), timeout=20, what=f"page ready in {window}")
    if settle:
        time.sleep(1)


def idle(app, window="main"):
    """Waits until no action runs: a click while one runs is ignored, as a user's would be."""
    app.wait_for(lambda: app.eval(f"return !{APP}.busy", window=window), timeout=20, what="the window idle")


def toast(app):
    return app.eval("const t = document.querySelector('.toast'); return t ? t.innerText : ''")


def offset(app, window="main"):
    """The height of the menu bar above the page."""
    w = app.window(window)
    return w["height"] - w["view_height"]


def middle(app, js_element, window="main", scroll=False):
    """The page coordinates of the middle of the element `js_element` (a
    JavaScript expression), or None while it is missing, not shown, or a
    disabled control."""
    return app.eval(
        "const e = %s; if (!e || e.disabled) return null;%s"
        "const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0 ? [r.left + r.width / 2, r.top + r.height / 2] : null"
        % (js_element, " e.scrollIntoView({block: 'nearest'});" if scroll else ""), window=window)


def centre(app, selector, window="main", text=None):
    """The middle of the first element matching `selector` (whose trimmed text
    is `text`, when given), scrolled into view; None while there is none."""
    return middle(app, element(selector, text=text), window, scroll=True)


def point(app, js_element, window="main", scroll=False):
    """The window coordinates of the middle of `js_element`, once it is shown
    and, if it is a control, enabled. A button may show only once its row is
    selected or hovered, and take a click only while no action runs: this
    waits for both, not for a fixed time."""
    at = app.wait_for(lambda: middle(app, js_element, window, scroll), what=f"{js_element[:80]} shown")
    return int(at[0]), int(at[1]) + offset(app, window)


def element(selector, index=0, text=None, holding=None):
    """The JavaScript expression for the `index`th element matching `selector`
    (of those whose trimmed text is `text`, or holds `holding`, when given)."""
    found = "[...document.querySelectorAll(%s)]" % json.dumps(selector)
    if text is not None:
        found += ".filter(e => e.textContent.trim() === %s)" % json.dumps(text)
    if holding is not None:
        found += ".filter(e => e.textContent.includes(%s))" % json.dumps(holding)
    return f"{found}[{index}]"


def button(text, within="document"):
    """The JavaScript expression for the button whose trimmed text is `text`."""
    return ("[...%s.querySelectorAll('button')].find(b => b.textContent.trim() === %s)"
            % (within, json.dumps(text)))


def body_text(app):
    return app.eval("return document.body.innerText")


def click_js(app, js_element, button=1, window="main", scroll=True):
    """A real click in the middle of the element `js_element` (a JavaScript expression)."""
    x, y = point(app, js_element, window, scroll)
    app.click(x, y, window=window, button=button)


def click_el(app, selector, button=1, window="main", index=0, text=None, scroll=False):
    """A real click in the middle of the first element matching `selector`
    (the `index`th, or the first whose trimmed text is `text`)."""
    click_js(app, element(selector, index, text), button, window, scroll=scroll or text is not None)


def click_text(app, selector, text, button=1):
    """A real click on the first element matching `selector` whose text holds `text`."""
    click_js(app, element(selector, holding=text), button, scroll=False)


def hover(app, selector):
    """Moves the pointer over the middle of the first element matching `selector`."""
    x, y = point(app, element(selector))
    xid = app.focus("main")
    subprocess.run(["xdotool", "mousemove", "--window", xid, str(x), str(y)], check=True, timeout=10)
    time.sleep(0.2)


def open_menu(app, selector, menu):
    """Clicks `selector` until `menu` shows: without a window manager the
    first click after a start can go to activating the window."""
    for _ in range(3):
        click_el(app, selector)
        try:
            app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(menu)), timeout=3, what=menu)
            return
        except Exception:
            continue
    raise AssertionError(f"{menu} did not open")


# The one repository a scenario's store lists, unless it names its own.
REPO_ID = "77e0000000000001"


def register(s, path, settings=None, repo_id=REPO_ID):
    """The store lists the one repository `path`, under its folder's name."""
    store = {"repos": [{"id": repo_id, "path": path, "display_name": os.path.basename(path), "last_opened_at": 1}],
             "settings": settings or {}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)


# ---- the changes list and the explorer ----

def change_row(path, section):
    """The changes list's row of `path` in `section`."""
    return f'.changes .file[data-path="{path}"][data-section="{section}"]'


def open_files(s, path, settings=None):
    """The program on `path` with the sidebar's Files mode open."""
    register(s, path, settings)
    app = s.start()
    ready(app)
    app.wait_for(lambda: app.eval("return !!__BRIMWATER_APP__.app.repo.status"), what="status read")
    app.key("ctrl+2")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.explorer .row')"), what="explorer rows")
    return app


def explorer_rows(app):
    return app.eval("return [...document.querySelectorAll('.explorer .row')].map(r => r.dataset.path)")


def explorer_row(path):
    return f'.explorer .row[data-path={json.dumps(path)}]'


def wait_row(app, path, there=True):
    app.wait_for(lambda: (path in explorer_rows(app)) == there, what=f"row {path} {'shown' if there else 'gone'}")


def choose(app, path, label):
    """Right-clicks a row and takes the menu entry `label`."""
    click_el(app, explorer_row(path), button=3)
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('[role=menu] .item')]"
                                  ".some(b => b.textContent.trim() === %s)" % json.dumps(label)),
                 what=f"menu entry {label}")
    app.eval("document.querySelectorAll('[data-e2e]').forEach(e => e.removeAttribute('data-e2e'));"
             "[...document.querySelectorAll('[role=menu] .item')].find(b => b.textContent.trim() === %s)"
             ".setAttribute('data-e2e', 'item'); return 1" % json.dumps(label))
    click_el(app, "[data-e2e=item]")


def answer_prompt(app, text, shot=None):
    app.wait_for(lambda: app.eval("return document.activeElement && document.activeElement.id") == "prompt-field",
                 what="the prompt")
    app.key("ctrl+a")
    app.type_text(text)
    app.wait_for(lambda: app.eval("return document.getElementById('prompt-field').value") == text, what="typed")
    if shot:
        app.screenshot(shot)
    app.key("Return")


# ---- leaving the window and coming back ----

class Elsewhere:
    """Another X window (xmessage), to take the keyboard away from the program
    and give it back, as a user who worked in a terminal comes back. Use as
    a context manager: the window goes with the block."""

    def __init__(self, s):
        self.title = f"elsewhere-{os.getpid()}-{id(self)}"
        self.proc = subprocess.Popen(["xmessage", "-title", self.title, "-geometry", "+1400+900", "elsewhere"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = subprocess.run(["xdotool", "search", "--sync", "--name", self.title], capture_output=True,
                               text=True, timeout=10)
        self.xid = found.stdout.split()[0]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()

    def visit(self, app, window="main"):
        """The keyboard goes to the other window, then back to the program's."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.xid], check=False, timeout=10)
        app.focus(window)
