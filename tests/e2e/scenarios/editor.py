"""The file viewer and editor: diffs unified and split, editing with tabs,
saving, the changed-on-disk question, formatting, images, restoring."""
import base64
import json
import os
import subprocess
import zlib
import struct
from functools import partial

import gitrepo
from gitrepo import demo_repo, on_date, status_lines, write
from ui import change_row, click_el, ready, register

REPO_ID = "5e1f00d0c0ffee11"
# Every commit on one date.
git = partial(gitrepo.git, env=on_date("2024-01-01T00:00:00Z"))


def png(width, height):
    """A small opaque PNG, blue to green."""
    rows = b"".join(b"\x00" + b"".join(bytes((0, 40 + 3 * x, 200, 255)) for x in range(width)) for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read(repo, name):
    with open(os.path.join(repo, name), encoding="utf-8") as f:
        return f.read()


def read_when_there(repo, name):
    """The file's text, or None while it is missing: git writes a file it
    checks out as a new one, so a poll can fall between the two steps."""
    try:
        return read(repo, name)
    except FileNotFoundError:
        return None


def make_repo(s, theme="brimwater"):
    repo = os.path.join(s.tmp, "demo")
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main")
    git(repo, "config", "user.name", "Test")
    git(repo, "config", "user.email", "test@example.com")
    write(repo, "src/app.txt", "".join(f"line {i}\n" for i in range(1, 41)))
    write(repo, "clean.txt", "first\nsecond\n")
    write(repo, "data.json", '{"id":12345678901234567890,"ratio":1.0,"tags":["a","b"]}\n')
    write(repo, "logo.png", png(64, 48))
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "start")
    # One changed file in the work tree.
    text = read(repo, "src/app.txt").replace("line 5\n", "line five\n").replace("line 30\n", "")
    write(repo, "src/app.txt", text + "line 41\n")
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": "demo", "last_opened_at": 1}],
             "settings": {"theme": theme}, "ui": {"last_active_repo_id": REPO_ID}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    return repo


def select(app, path, section):
    app.eval("const a = __BRIMWATER_APP__.app; a.repo.selected = {kind: 'work', path: %s, section: %s};"
             "a.repo.centerView = 'file'; return 1" % (json.dumps(path), json.dumps(section)))


def click_button(app, text, scope=".viewer .toolbar"):
    app.eval("const b = [...document.querySelectorAll(%s + ' button')].find(b => b.textContent.trim() === %s);"
             "document.querySelectorAll('[data-e2e]').forEach(e => e.removeAttribute('data-e2e'));"
             "b.setAttribute('data-e2e', 'target'); return 1" % (json.dumps(scope), json.dumps(text)))
    click_el(app, "[data-e2e=target]")


def editor_text(app):
    return app.eval("const c = document.querySelector('.viewer .cm-content');"
                    "return c ? c.cmTile.root.view.state.doc.toString() : null")


def wait_editor(app, path):
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .cm-content[contenteditable=true]')"
                                  " && document.querySelector('.tabs .tab.active')?.dataset.path === %s"
                                  % json.dumps(path)), what=f"the editor on {path}")


def draft(app, path):
    return app.eval("const t = Object.values(__BRIMWATER_APP__.editor.tabs).flatMap(t => t.openFiles)"
                    ".find(f => f.path === %s); return t ? t.draft : 'no tab'" % json.dumps(path))


def body(app):
    return app.eval("return document.body.innerText")


def test_changed_file_unified_then_split(s):
    make_repo(s)
    app = s.start()
    ready(app, repo=True)
    select(app, "src/app.txt", "unstaged")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .diff .line')"), what="the unified diff")
    assert "+line five" in app.eval("return document.querySelector('.viewer .diff').textContent")
    app.screenshot("unified")
    click_button(app, "Split")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .cm-mergeView .cm-changedLine')"),
                 what="the split view")
    app.wait_for(lambda: s.read_store()["settings"].get("view_mode") == "split", what="the layout stored")
    # The bars over unchanged lines draw their marks, not a glyph the fonts lack.
    marks = app.eval("const st = getComputedStyle(document.querySelector('.viewer .cm-collapsedLines'), '::before');"
                     "return [st.content, st.webkitMaskImage || st.maskImage]")
    assert "\u299a" not in marks[0] and "svg" in marks[1], marks
    app.screenshot("split")
    # Edit shows the same file in the editor; Diff brings the split view back.
    click_button(app, "Edit")
    wait_editor(app, "src/app.txt")
    click_button(app, "Diff")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .cm-mergeView')"), what="split again")


def test_edit_save_close_and_save_all_question(s):
    repo = make_repo(s)
    app = s.start()
    ready(app, repo=True)
    select(app, "clean.txt", None)
    wait_editor(app, "clean.txt")
    assert editor_text(app) == "first\nsecond\n"
    click_el(app, ".viewer .cm-content .cm-line")
    app.key("End")
    app.type_text(" edited")
    app.wait_for(lambda: draft(app, "clean.txt") == "first edited\nsecond\n", what="the draft")
    assert app.eval("return !!document.querySelector('.tabs .tab.active .close.dirty')")
    assert "unsaved" in app.eval("return document.querySelector('.viewer .toolbar').innerText").lower()
    # The status bar follows the caret (it is told once a frame, after the last key).
    app.wait_for(lambda: "Ln 1, Col 13" in app.eval("return document.querySelector('.viewer .status').innerText"),
                 what="the caret's place in the status bar")
    app.screenshot("dirty")
    app.key("ctrl+s")
    app.wait_for(lambda: read(repo, "clean.txt") == "first edited\nsecond\n", what="the file saved")
    app.wait_for(lambda: draft(app, "clean.txt") is None, what="the tab clean")
    app.wait_for(lambda: "Saved clean.txt" in body(app), what="the saved toast")
    app.screenshot("saved")

    # A dirty tab's close button asks; Yes drops the text and the disk keeps the saved one.
    app.type_text("!")
    app.wait_for(lambda: draft(app, "clean.txt") not in (None, "no tab"), what="dirty again")
    click_el(app, ".tabs .tab.active .close")
    app.wait_dialog()
    app.screenshot("close-dirty-question")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: draft(app, "clean.txt") == "no tab", what="the tab closed")
    assert read(repo, "clean.txt") == "first edited\nsecond\n"

    # Save all after another program changed the file: the question, and No keeps the disk's text.
    select(app, "clean.txt", None)
    wait_editor(app, "clean.txt")
    assert editor_text(app) == "first edited\nsecond\n"
    click_el(app, ".viewer .cm-content .cm-line")
    app.key("ctrl+End")
    app.type_text("third")
    app.wait_for(lambda: draft(app, "clean.txt") is not None, what="dirty")
    write(repo, "clean.txt", "changed elsewhere\n")
    app.key("ctrl+alt+s")
    app.wait_dialog()
    app.screenshot("save-all-changed-on-disk")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    app.wait_no_dialog()
    assert read(repo, "clean.txt") == "changed elsewhere\n"
    assert draft(app, "clean.txt") == "first edited\nsecond\nthird"


def test_resolve_a_conflict_by_typing_in_the_editor(s):
    path = demo_repo(s, conflict=True)
    register(s, path)
    app = s.start()
    ready(app, repo=True)
    app.eval("__BRIMWATER_APP__.app.viewerMode = 'file'; return 1")
    select(app, "c.txt", "unstaged")
    wait_editor(app, "c.txt")
    assert editor_text(app).startswith("<<<<<<< HEAD\n"), editor_text(app)
    # The markers replaced by two typed lines: the line feed is a Return.
    click_el(app, ".viewer .cm-content .cm-line")
    app.key("ctrl+a")
    app.type_text("RESOLVED\nthree")
    assert editor_text(app) == "RESOLVED\nthree"
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.viewer .cm-line')].map(l => l.textContent)")
                 == ["RESOLVED", "three"], what="two lines drawn")
    app.screenshot("typed-two-lines")
    app.key("ctrl+s")
    app.wait_for(lambda: read(path, "c.txt") == "RESOLVED\nthree", what="the file saved")
    # No markers left: Stage asks nothing, and the banner turns to "resolved".
    conflicted = change_row("c.txt", "unstaged")
    click_el(app, conflicted)
    click_el(app, conflicted + ' button[aria-label="Stage"]')
    app.wait_for(lambda: "M  c.txt" in status_lines(path), what="c.txt staged")
    app.wait_for(lambda: "Conflicts are resolved" in app.eval("return document.querySelector('.banner').innerText"),
                 what="the banner after the staging")
    assert not app.dialogs()
    app.screenshot("resolved")


def test_format_json_view_image_restore(s):
    repo = make_repo(s)
    app = s.start()
    ready(app, repo=True)
    select(app, "data.json", None)
    wait_editor(app, "data.json")
    click_el(app, ".viewer .cm-content .cm-line")
    app.key("ctrl+shift+f")
    # Numbers keep their literal text: no rounding of the big integer, 1.0 stays 1.0.
    app.wait_for(lambda: (editor_text(app) or "").startswith("{\n  \"id\": 12345678901234567890,"), what="formatted")
    assert '"ratio": 1.0' in editor_text(app)
    assert draft(app, "data.json") is not None
    app.screenshot("formatted-json")

    select(app, "logo.png", None)
    app.wait_for(lambda: app.eval("const i = document.querySelector('.viewer .media img');"
                                  "return !!i && i.complete && i.naturalWidth === 64"), what="the image")
    app.screenshot("image")

    # Restore a changed file from the last commit through the toolbar's Discard.
    app.eval("__BRIMWATER_APP__.app.viewerMode = 'file'; return 1")
    select(app, "src/app.txt", "unstaged")
    wait_editor(app, "src/app.txt")
    click_button(app, "Discard")
    app.wait_dialog()
    app.screenshot("restore-question")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    committed = "".join(f"line {i}\n" for i in range(1, 41))
    app.wait_for(lambda: read_when_there(repo, "src/app.txt") == committed, what="the file restored")
    app.wait_for(lambda: "Restored app.txt from the last commit" in body(app), what="the restored toast")
    app.wait_for(lambda: editor_text(app) == committed, what="the editor shows the committed text")
    app.screenshot("restored")


def test_light_theme_editor_and_split(s):
    make_repo(s, theme="light")
    app = s.start()
    ready(app, repo=True)
    select(app, "src/app.txt", "unstaged")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .diff .line')"), what="the diff")
    click_button(app, "Split")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .cm-mergeView')"), what="the split view")
    app.screenshot("light-split")
    select(app, "clean.txt", None)
    wait_editor(app, "clean.txt")
    app.screenshot("light-editor")
