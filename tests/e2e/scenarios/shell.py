"""The shell: window, page, bridge, menu, store, repository windows."""
import json
import os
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


def test_unknown_command_and_missing_argument_texts(s):
    app = s.start()
    assert app.invoke("no_such_command", {}) == (False, "Command no_such_command not found")
    assert app.invoke("Get_Status", {}) == (False, "Command Get_Status not found")
    ok, value = app.invoke("get_status", {})
    assert not ok
    assert value in (
        "invalid args `repoPath` for command `get_status`: command get_status missing required key repoPath",
        "Command get_status not found",  # until the working-tree commands are wired
    ), value
    ok, value = app.invoke("reveal_path", {"path": "https://example.com"})
    assert (ok, value) == (False, "Expected a local filesystem path.")
    ok, value = app.invoke("open_path", {"path": "file:///etc/passwd"})
    assert (ok, value) == (False, "Only local paths and http(s) URLs can be opened from Brimwater.")
    ok, value = app.invoke("window.set_title", {"title": "x"})
    assert not ok and "window.set_title" in value
    app.screenshot("bridge")
