"""The shell: window, page, bridge, menu, store, repository windows."""
import json
import os
import subprocess
import time


def test_window_opens_with_page_and_title(s):
    app = s.start()
    main = app.window("main")
    assert main["title"] == "Brimwater", main
    assert main["view_width"] >= 1180 and main["view_height"] >= 560, main
    assert main["uri"] == "brimwater://app/index.html", main
    assert app.eval("return document.title") == "Brimwater"
    assert app.eval("return window.__BRIMWATER__.label") == "main"
    app.screenshot("main-window")
    assert app.snapshot("main-page").endswith("main-page.png")


def test_unknown_command_and_missing_argument_texts(s):
    app = s.start()
    assert app.invoke("no_such_command", {}) == (False, "Command no_such_command not found")
    assert app.invoke("Get_Status", {}) == (False, "Command Get_Status not found")
    ok, value = app.invoke("get_status", {})
    assert not ok
    assert value == (
        "invalid args `repoPath` for command `get_status`: command get_status missing required key repoPath"
    ), value
    ok, value = app.invoke("reveal_path", {"path": "https://example.com"})
    assert (ok, value) == (False, "Expected a local filesystem path.")
    ok, value = app.invoke("open_path", {"path": "file:///etc/passwd"})
    assert (ok, value) == (False, "Only local paths and http(s) URLs can be opened from Brimwater.")
    ok, value = app.invoke("window.set_title", {"title": "x"})
    assert not ok and "window.set_title" in value
    app.screenshot("bridge")


REPO_ID = "9f3a61c0d2b4e5f7"


def open_repo_window(app, repo_id=REPO_ID, name="demo"):
    ok, value = app.invoke("open_repo_window", {"repoId": repo_id, "displayName": name})
    assert ok and value is None, value
    return app.wait_window("repo-" + repo_id)


def listen(app, event, window="main"):
    app.eval("window.__seen = window.__seen || {}; __seen[%s] = [];"
             "await __BRIMWATER__.listen(%s, p => __seen[%s].push(p)); return 1"
             % ((json.dumps(event),) * 3), window=window)


def seen(app, event, window="main"):
    return app.eval("return (window.__seen || {})[%s] || []" % json.dumps(event), window=window)


def test_preferences_reaches_every_window(s):
    app = s.start()
    repo = open_repo_window(app)
    assert repo["title"] == "Brimwater \u2014 demo", repo
    assert app.eval("return location.search", window=repo["label"]) == "?repo=" + REPO_ID
    for label in ("main", repo["label"]):
        listen(app, "menu-preferences", window=label)
    app.action("app.preferences")
    for label in ("main", repo["label"]):
        app.wait_for(lambda: seen(app, "menu-preferences", label) == [None], what=f"menu-preferences in {label}")
    # The accelerator Ctrl+, works while the page has the keyboard.
    app.key("ctrl+comma", window="main")
    app.wait_for(lambda: len(seen(app, "menu-preferences", "main")) == 2, what="Ctrl+, in main")
    app.wait_for(lambda: len(seen(app, "menu-preferences", repo["label"])) == 2, what="Ctrl+, reaching the repo window")
    app.screenshot("two-windows")


def test_open_repo_window_twice_gives_one_window(s):
    app = s.start()
    open_repo_window(app, name="first")
    ok, value = app.invoke("open_repo_window", {"repoId": REPO_ID, "displayName": "renamed"})
    assert ok and value is None
    labels = [w["label"] for w in app.windows()]
    assert labels.count("repo-" + REPO_ID) == 1, labels
    assert app.window("repo-" + REPO_ID)["title"] == "Brimwater \u2014 first"
    ok, value = app.invoke("open_repo_window", {"repoId": "../evil", "displayName": "x"})
    assert not ok and "hexadecimal" in value, value
    ok, value = app.invoke("open_repo_window", {"repoId": "ABC", "displayName": "x"})
    assert not ok
    assert len(app.windows()) == 2
    app.screenshot("repo-window")


def store_call(app, op, args, window="main"):
    ok, value = app.invoke("store." + op, args, window=window)
    assert ok, value
    return value


def test_store_write_reaches_disk_and_other_windows(s):
    app = s.start()
    open_repo_window(app)
    repo = "repo-" + REPO_ID
    rid = store_call(app, "open", {"path": "brimwater.json", "autoSave": 200})
    assert store_call(app, "open", {"path": "brimwater.json"}, window=repo) == rid
    listen(app, "store-changed", window=repo)
    store_call(app, "set", {"rid": rid, "key": "settings", "value": {"theme": "dusk"}})
    # The other window sees the write at once, in the core and as an event.
    assert store_call(app, "get", {"rid": rid, "key": "settings"}, window=repo) == {"exists": True, "value": {"theme": "dusk"}}
    app.wait_for(lambda: seen(app, "store-changed", repo), what="store-changed in the repo window")
    event = seen(app, "store-changed", repo)[0]
    assert event["key"] == "settings" and event["value"] == {"theme": "dusk"}
    # On disk 200 ms after the last change.
    app.wait_for(lambda: os.path.exists(s.store_file), timeout=3, what="the store file")
    assert s.read_store() == {"settings": {"theme": "dusk"}}
    # A change made just before quitting is written at exit.
    store_call(app, "set", {"rid": rid, "key": "repos", "value": [{"id": REPO_ID}]}, window=repo)
    app.screenshot("store")
    app.quit()
    assert app.wait_exit() == 0
    assert s.read_store() == {"settings": {"theme": "dusk"}, "repos": [{"id": REPO_ID}]}
    # The next start reads it back.
    again = s.start()
    rid = store_call(again, "open", {"path": "brimwater.json"})
    assert store_call(again, "get", {"rid": rid, "key": "repos"}) == {"exists": True, "value": [{"id": REPO_ID}]}
    ok, value = again.invoke("store.open", {"path": "../escape.json"})
    assert not ok and "Invalid store path" in value


def test_unreadable_store_file_is_moved_aside(s):
    os.makedirs(os.path.dirname(s.store_file))
    with open(s.store_file, "w") as f:
        f.write("{not json")
    app = s.start()
    rid = store_call(app, "open", {"path": "brimwater.json", "autoSave": 50})
    assert store_call(app, "get", {"rid": rid, "key": "ui"}) == {"exists": False, "value": None}
    store_call(app, "set", {"rid": rid, "key": "ui", "value": {}})
    folder = os.path.dirname(s.store_file)
    app.wait_for(lambda: any(n.startswith("brimwater.json.unreadable-") for n in os.listdir(folder)),
                 what="the unreadable file moved aside")
    # Between the move and the first write there is no store file at all.
    app.wait_for(lambda: os.path.exists(s.store_file) and s.read_store() == {"ui": {}}, what="the new store file")
    aside = [n for n in os.listdir(folder) if n.startswith("brimwater.json.unreadable-")]
    assert len(aside) == 1, os.listdir(folder)
    assert open(os.path.join(folder, aside[0])).read() == "{not json"
    assert s.read_store() == {"ui": {}}
    app.screenshot("store-moved-aside")


def test_closing_the_last_window_ends_the_program(s):
    app = s.start()
    open_repo_window(app)
    app.focus("repo-" + REPO_ID)
    app.screenshot("repo-window-open")
    app.close_window("repo-" + REPO_ID)
    app.wait_for(lambda: len(app.windows()) == 1, what="the repo window to close")
    assert app.proc.poll() is None
    # The page's close guard lets a clean window go; the last one ends the program.
    app.close_window("main")
    assert app.wait_exit() == 0


def test_confirm_is_a_modal_yes_no_question(s):
    app = s.start()
    # A key opens the question: confirm() blocks the page, so no eval may be waiting on it when it opens.
    app.eval("window.__answer = 'pending'; addEventListener('keydown', e => {"
             " if (e.key === 'F9') window.__answer = confirm('Discard changes?'); }, {once: true}); return 1")
    app.key("F9")
    assert [d["title"] for d in app.wait_dialog()] == ["Brimwater"]
    app.screenshot("confirm")
    # Enter and Escape both answer No: a Yes is chosen on purpose.
    app.key("Escape")
    app.wait_for(lambda: app.eval("return window.__answer") is False, what="confirm() to answer false")


def test_navigation_away_and_new_windows_are_refused(s):
    app = s.start()
    app.eval("window.open('https://example.com/'); return 1")
    app.eval("location.href = 'https://example.com/'; return 1")
    app.eval("location.href = 'file:///etc/passwd'; return 1")
    time.sleep(1.0)
    assert [w["label"] for w in app.windows()] == ["main"]
    assert app.window("main")["uri"] == "brimwater://app/index.html"
    # Other pages of our own origin are fine, and the index page answers unknown paths.
    app.eval("location.href = 'brimwater://app/no/such/page'; return 1")
    app.wait_for(lambda: app.window("main")["loaded"] and app.window("main")["uri"].endswith("/no/such/page"),
                 what="the fallback page")
    assert app.eval("return document.title") == "Brimwater"
    assert app.eval("return typeof window.__BRIMWATER__.invoke") == "function"
    app.screenshot("fallback-page")


def test_policy_header_and_bundle_are_served(s):
    app = s.start()
    # The bundle loads under the policy, and eval is blocked by it.
    assert app.eval("try { eval('1'); return 'eval ran'; } catch (e) { return 'blocked'; }") == "blocked"
    assert app.eval("const r = await fetch('/favicon.svg'); return [r.status, r.headers.get('content-type')]") == [
        200, "image/svg+xml"]
    script = app.eval("return document.querySelector('script[src]').getAttribute('src')")
    assert app.eval("const r = await fetch(%s); return r.headers.get('content-type')" % json.dumps(script)) == "text/javascript"
    assert app.eval("const r = await fetch('/'); return r.headers.get('content-security-policy')").startswith(
        "default-src 'self'; script-src 'self' 'sha256-")
    # The views' chunks stay unfetched until a view needs them, then load
    # under the same policy; a module from anywhere else is refused.
    fetched = "return performance.getEntriesByType('resource').map(e => new URL(e.name).pathname)"
    assert "/assets/index-codemirror.js" not in app.eval(fetched)
    assert app.eval("const m = await import('/assets/index-codemirror.js'); return typeof m.mountEditor") == "function"
    for source in ("data:text/javascript,export default 1",
                   "URL.createObjectURL(new Blob(['export default 1'], {type: 'text/javascript'}))"):
        expr = json.dumps(source) if source.startswith("data:") else source
        assert app.eval("try { await import(%s); return 'loaded'; } catch (e) { return 'refused'; }" % expr) == "refused"
    app.screenshot("page-under-policy")


def test_edit_keys_stay_with_the_page(s):
    app = s.start()
    app.eval("window.__keys = []; addEventListener('keydown', e => { if (e.ctrlKey) __keys.push(e.key); }, true); return 1")
    for key in ("ctrl+z", "ctrl+y", "ctrl+x", "ctrl+c", "ctrl+v", "ctrl+a"):
        app.key(key)
    app.wait_for(lambda: app.eval("return __keys.length") >= 6, what="the editing keys to reach the page")
    assert app.eval("return __keys") == ["z", "y", "x", "c", "v", "a"]
    app.screenshot("edit-keys")


def test_window_minimum_size(s):
    app = s.start()
    main = app.window("main")
    assert (main["width"], main["height"]) == (1180, 760), main
    assert main["view_width"] >= 880 and main["view_height"] >= 560
    # Shrunk far below its minimum, the page keeps its minimum size.
    subprocess.run(["xdotool", "windowsize", str(main["xid"]), "400", "300"], check=True, timeout=10)
    time.sleep(0.5)
    main = app.window("main")
    assert main["view_width"] >= 880 and main["view_height"] >= 560, main
    app.screenshot("window-size")


def test_two_launches_are_two_processes(s):
    first = s.start()
    second = s.start()
    assert first.proc.pid != second.proc.pid
    assert first.proc.poll() is None and second.proc.poll() is None
    assert [w["label"] for w in second.windows()] == ["main"]
    second.screenshot("two-processes")
    second.quit()
    assert second.wait_exit() == 0
    assert first.proc.poll() is None


def test_malformed_bridge_messages_are_answered_and_change_nothing(s):
    app = s.start()
    post = "return await window.webkit.messageHandlers.brimwater.postMessage(%s).then(r => JSON.parse(r))"
    for message in ('"not json"', "JSON.stringify([1, 2])", 'JSON.stringify({args: {}})', "42",
                    'JSON.stringify({cmd: 5})'):
        reply = app.eval(post % message)
        assert reply["ok"] is False and reply["value"].startswith("Malformed bridge message"), (message, reply)
    ok, value = app.invoke("store.get", {"rid": 999, "key": "x"})
    assert not ok and "no open store" in value
    ok, value = app.invoke("store.open", "not an object")
    assert not ok and "expects an object" in value
    ok, value = app.invoke("dialog.message", {"title": "no message"})
    assert not ok and "missing required key message" in value, value
    assert app.window("main")["loaded"]
    app.screenshot("after-malformed-messages")


def test_open_path_never_runs_programs_or_launchers(s):
    app = s.start()
    script = os.path.join(s.tmp, "run-me.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\ntouch %s/ran\n" % s.tmp)
    os.chmod(script, 0o755)
    launcher = os.path.join(s.tmp, "evil.desktop")
    with open(launcher, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=x\nExec=touch %s/ran\n" % s.tmp)
    for path in (script, launcher):
        ok, value = app.invoke("open_path", {"path": path})
        assert not ok and "Brimwater does not run programs" in value, (path, value)
    time.sleep(0.5)
    assert not os.path.exists(os.path.join(s.tmp, "ran"))
    app.screenshot("nothing-ran")


def test_menu_bar_submenus(s):
    app = s.start()
    time.sleep(0.5)
    app.click(30, 10)  # "Brimwater"
    app.screenshot("menu-brimwater")
    app.key("Escape")
    app.click(100, 10)  # "Edit"
    app.screenshot("menu-edit")
    app.key("Escape")
    app.click(150, 10)  # "Window"
    app.screenshot("menu-window")
    app.key("Escape")
    # Choosing an item sends nothing to the page but its own event.
    listen(app, "menu-preferences")
    app.action("app.show-all")
    app.action("app.hide-others")
    time.sleep(0.3)
    assert seen(app, "menu-preferences") == []


def test_message_box_answers_the_chosen_button(s):
    app = s.start()
    start = ("window.__box = 'pending'; __BRIMWATER__.invoke('dialog.message', %s)"
             ".then(v => { window.__box = v; }); return 1")
    app.eval(start % json.dumps({"message": "Delete branch feature?", "title": "Brimwater", "kind": "warning",
                                 "buttons": "YesNo"}))
    app.wait_dialog()
    app.screenshot("yes-no")
    subprocess.run(["xdotool", "key", "Return"], check=True)  # the default button: No
    app.wait_for(lambda: app.eval("return window.__box") == "No", what="No")
    app.wait_no_dialog()
    app.eval(start % json.dumps({"message": "Keep it?", "buttons": {"ok": "Keep", "cancel": "Throw away"}}))
    app.wait_dialog()
    subprocess.run(["xdotool", "key", "Escape"], check=True)  # dismissing: the cancel label
    app.wait_for(lambda: app.eval("return window.__box") == "Throw away", what="the custom cancel label")
