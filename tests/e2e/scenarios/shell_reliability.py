"""The shell under faults: a dead web process, two launches, opening files, the close guard, quitting."""
import json
import os
import signal
import subprocess
import time

from ui import ready

REPO_ID = "9f3a61c0d2b4e5f7"


def has_web_extension(pid):
    """Whether the web process loaded the shell's extension (its heap trim)."""
    with open(f"/proc/{pid}/maps") as f:
        return "libbrimwater-web.so" in f.read()


def test_a_killed_web_process_never_traps_the_window(s):
    app = s.start()
    ready(app)  # the page's close guard listens
    pids = app.web_processes()
    assert pids, "no web process found"
    assert all(has_web_extension(pid) for pid in pids), "the web process runs without the shell's extension"
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    # At once, before any reload: the close guard must not wait for the dead page.
    app.close_window("main")
    assert app.wait_exit() == 0
    # Quit ends the program with a dead page too, and the page comes back after a crash.
    app = s.start()
    ready(app)
    for pid in app.web_processes():
        os.kill(pid, signal.SIGKILL)
    app.wait_for(lambda: app.window("main")["loaded"] and app.eval("return document.title") == "Brimwater",
                 what="the page loaded again")
    assert all(has_web_extension(pid) for pid in app.web_processes()), "the new web process has no extension"
    app.screenshot("after-crash")
    for pid in app.web_processes():
        os.kill(pid, signal.SIGKILL)
    app.quit()
    assert app.wait_exit() == 0


def test_two_launches_keep_each_others_keys(s):
    first = s.start()
    second = s.start()
    rid1 = first.invoke("store.open", {"path": "brimwater.json", "autoSave": 50})[1]
    rid2 = second.invoke("store.open", {"path": "brimwater.json", "autoSave": 50})[1]
    assert first.invoke("store.set", {"rid": rid1, "key": "a", "value": 1})[0]
    first.wait_for(lambda: os.path.exists(s.store_file) and s.read_store().get("a") == 1, what="a on disk")
    assert second.invoke("store.set", {"rid": rid2, "key": "b", "value": 2})[0]
    first.wait_for(lambda: s.read_store().get("b") == 2, what="b on disk")
    assert s.read_store().get("a") == 1, s.read_store()
    # The second launch took the first's key from the file it merged into.
    assert second.invoke("store.get", {"rid": rid2, "key": "a"}) == (True, {"exists": True, "value": 1})
    second.screenshot("two-launches")


def desktop(folder, name, log, tag):
    script = os.path.join(folder, name + ".sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "%s $1" >> %s\n' % (tag, log))
    os.chmod(script, 0o755)
    with open(os.path.join(folder, name + ".desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%f\n" % (name, script))


def desktop_env(s, handlers):
    """Recording handlers of our own, set as the defaults before the system's."""
    data = os.path.join(s.tmp, "data")
    apps = os.path.join(data, "applications")
    os.makedirs(apps)
    log = os.path.join(s.tmp, "opened.log")
    desktop(apps, "record", log, "text")
    desktop(apps, "runner", log, "RAN")
    with open(os.path.join(s.config_home, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join("%s=%s.desktop\n" % item for item in handlers.items()))
    return {"XDG_DATA_HOME": data}, log


def test_open_path_opens_text_and_refuses_what_would_run(s):
    env, log = desktop_env(s, {"text/plain": "record", "text/markdown": "record",
                               # An interpreter as the scripts' default handler must never get them.
                               "application/javascript": "runner", "text/x-python": "runner",
                               "text/x-python3": "runner", "application/x-ruby": "runner",
                               "application/x-java-archive": "runner", "application/x-desktop": "runner",
                               "application/x-shellscript": "runner"})
    app = s.start(env=env)
    files = {}
    for name, text, mode in (("app.js", "console.log(1)\n", 0o644), ("main.py", "print(1)\n", 0o644),
                             ("lib.rb", "puts 1\n", 0o644), ("README.md", "# hi\n", 0o644),
                             ("run.sh", "#!/bin/sh\necho hi\n", 0o755),
                             ("tool.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=true\n", 0o644),
                             ("app.jar", "PK\x03\x04", 0o644)):
        files[name] = os.path.join(s.tmp, name)
        with open(files[name], "w") as f:
            f.write(text)
        os.chmod(files[name], mode)
    for name in ("app.js", "main.py", "lib.rb", "README.md"):
        ok, value = app.invoke("open_path", {"path": files[name]})
        assert ok and value is None, (name, value)
    for name in ("run.sh", "tool.desktop", "app.jar"):
        ok, value = app.invoke("open_path", {"path": files[name]})
        assert not ok and "Brimwater does not run programs" in value, (name, value)
    ok, value = app.invoke("open_path", {"path": "http:foo"})
    assert (ok, value) == (False, "Only local paths and http(s) URLs can be opened from Brimwater.")
    app.wait_for(lambda: os.path.exists(log) and len(open(log).read().splitlines()) == 4, what="four opened files")
    time.sleep(0.5)
    lines = sorted(open(log).read().splitlines())
    assert lines == sorted("text " + files[n] for n in ("app.js", "main.py", "lib.rb", "README.md")), lines
    app.screenshot("open-path")


def test_reveal_and_open_report_the_systems_failure(s):
    env, log = desktop_env(s, {})
    app = s.start(env=env)
    folder = os.path.join(s.tmp, "demo")
    os.makedirs(folder)
    # No file manager on the bus and no application for folders.
    ok, value = app.invoke("reveal_path", {"path": os.path.join(folder, "a.txt")})
    assert not ok and isinstance(value, str) and value, value
    ok, value = app.invoke("open_path", {"path": folder})
    assert not ok and "No application" in value, value
    app.screenshot("reveal-failed")


def make_dirty(app, window="main"):
    app.eval("__BRIMWATER_APP__.editor.tabs = {r1: {activeFile: null,"
             " openFiles: [{path: 'src/app.ts', draft: 'x', gotoLine: null}]}}; return 1", window=window)


def test_enter_on_the_close_question_keeps_the_window(s):
    app = s.start()
    ready(app)
    make_dirty(app)
    app.close_window("main")
    dialogs = app.wait_dialog()
    assert dialogs[0]["text"] == "You have unsaved changes in app.ts.\n\nClose anyway and lose them?", dialogs
    assert dialogs[0]["default"] == "_No", dialogs
    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
    app.wait_no_dialog()
    time.sleep(1.5)  # past the time a page has to close after its answer
    assert [w["label"] for w in app.windows()] == ["main"]
    # Yes closes it, and with it the program.
    app.close_window("main")
    app.wait_dialog()
    app.screenshot("close-question")
    app.press_dialog_button("Yes")
    assert app.wait_exit() == 0


def test_quit_is_all_or_nothing(s):
    app = s.start()
    ready(app)
    ok, value = app.invoke("open_repo_window", {"repoId": REPO_ID, "displayName": "demo"})
    assert ok, value
    repo = "repo-" + REPO_ID
    app.wait_window(repo)
    ready(app, repo)
    make_dirty(app, repo)
    app.quit()
    app.wait_dialog()
    app.screenshot("quit-question")
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)  # No
    app.wait_no_dialog()
    time.sleep(1.5)
    assert sorted(w["label"] for w in app.windows()) == ["main", repo]
    # Yes this time: everything closes and the program ends.
    app.quit()
    app.press_dialog_button("Yes")
    assert app.wait_exit() == 0


def test_pages_cannot_forge_shell_events(s):
    app = s.start()
    ok, value = app.invoke("open_repo_window", {"repoId": REPO_ID, "displayName": "demo"})
    repo = "repo-" + REPO_ID
    app.wait_window(repo)
    app.eval("window.__forged = []; await __BRIMWATER__.listen('store-changed', p => __forged.push(p)); return 1",
             window=repo)
    for name, args in (("event.emit", {"event": "store-changed", "payload": {"key": "repos", "value": []}}),
                       ("event.emit_to", {"target": repo, "event": "window-close-requested"})):
        ok, value = app.invoke(name, args)
        assert (ok, value) == (False, "Operation %s is not offered by this shell." % name)
    time.sleep(0.3)
    assert app.eval("return __forged", window=repo) == []
    assert app.window(repo) is not None


def test_autosave_does_not_wait_behind_stalled_commands(s):
    repo = os.path.join(s.tmp, "slow")
    subprocess.run(["git", "init", "-q", repo], check=True)
    hook = os.path.join(s.tmp, "fsmonitor.sh")
    with open(hook, "w") as f:
        f.write("#!/bin/sh\nsleep 8\n")
    os.chmod(hook, 0o755)
    subprocess.run(["git", "-C", repo, "config", "core.fsmonitor", hook], check=True)
    app = s.start()
    # Twenty commands stalled in git, more than the command workers.
    app.eval("for (let i = 0; i < 20; i++) __BRIMWATER__.invoke('get_status', {repoPath: %s}).catch(() => 0);"
             " return 1" % json.dumps(repo))
    time.sleep(0.5)
    rid = app.invoke("store.open", {"path": "brimwater.json", "autoSave": 50})[1]
    assert app.invoke("store.set", {"rid": rid, "key": "k", "value": 1})[0]
    started = time.time()
    app.wait_for(lambda: os.path.exists(s.store_file) and s.read_store().get("k") == 1, timeout=4,
                 what="the autosave while commands are stalled")
    assert time.time() - started < 4


def test_menu_labels_order_and_colours(s):
    app = s.start()
    assert app.menu() == [
        ["Brimwater", ["_About", "-", "Preferences\u2026", "-", "_Hide", "Hide Others", "Show All", "-", "_Exit"]],
        ["Edit", ["Undo", "Redo", "-", "Cu_t", "_Copy", "_Paste", "Select _All"]],
        ["Window", ["_Minimize", "-", "Close"]],
    ]
    shot = app.screenshot("menu-bar")
    # The bar is drawn dark above the dark page: a pixel of the bar's empty right part.
    w = app.window("main")
    out = subprocess.run(["convert", shot, "-crop", "1x1+%d+5" % (w["width"] - 20), "-format", "%[fx:luminance]",
                          "info:"], capture_output=True, text=True, check=True).stdout
    assert float(out) < 0.3, out
