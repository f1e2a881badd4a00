"""The explorer's file actions where they meet the editor and the core's
checks: a folder renamed or deleted with open and unsaved tabs below it
(and beside it, under a name that starts the same), names the core refuses,
and the sidebar's shortcuts."""
import json
import os
import time

from functools import partial

import gitrepo
from gitrepo import ON_ONE_DATE, repo_with, status_lines, write
from ui import (answer_prompt, choose, click_el, explorer_row as row, explorer_rows as rows, idle, open_files, ready,
                register, toast, wait_row)

git = partial(gitrepo.git, env=ON_ONE_DATE)


def make_repo(s):
    return repo_with(os.path.join(s.tmp, "tabs"), {
        "src/a.ts": "export const a = 1;\n", "src/deep/b.ts": "export const b = 1;\n",
        "src2/a.ts": "export const other = 1;\n", "README.md": "# Tabs\n"})


def tabs(app):
    return app.eval("return [...document.querySelectorAll('.tabs .tab')].map(t => t.dataset.path)")


def draft(app, path):
    return app.eval("const t = Object.values(__BRIMWATER_APP__.editor.tabs).flatMap(t => t.openFiles)"
                    ".find(f => f.path === %s); return t ? t.draft : 'no tab'" % json.dumps(path))


def editor_text(app):
    return app.eval("const c = document.querySelector('.viewer .cm-content');"
                    "return c ? c.cmTile.root.view.state.doc.toString() : null")


def edit_in_explorer(app, path, text):
    """Opens the file from its row, types `text` at its end, and waits for the unsaved mark on the row."""
    click_el(app, row(path))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.viewer .cm-content[contenteditable=true]')"
                                  " && document.querySelector('.tabs .tab.active')?.dataset.path === %s"
                                  % json.dumps(path)), what=f"the editor on {path}")
    click_el(app, ".viewer .cm-content .cm-line")
    app.key("ctrl+End")
    app.type_text(text)
    app.wait_for(lambda: (draft(app, path) or "").endswith(text), what=f"{path} unsaved")
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row(path) + " .dot")),
                 what="the unsaved mark on the row")


def no_dialog_for(app, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        assert not app.dialogs(), app.dialogs()
        time.sleep(0.1)


def test_folder_moves_with_unsaved_tabs(s):
    path = make_repo(s)
    app = open_files(s, path, {"explorer_density": "modern"})
    for folder in ["src", "src/deep", "src2"]:
        click_el(app, row(folder))
        wait_row(app, folder + ("/deep" if folder == "src" else "/a.ts" if folder == "src2" else "/b.ts"))
    edit_in_explorer(app, "src/deep/b.ts", "// unsaved b")
    edit_in_explorer(app, "src2/a.ts", "// unsaved beside")
    click_el(app, row("src/a.ts"))
    app.wait_for(lambda: tabs(app) == ["src/deep/b.ts", "src2/a.ts", "src/a.ts"], what="three tabs")

    # Rename "src": the tabs at or below it follow with their unsaved text;
    # "src2" starts with the same letters and stays.
    choose(app, "src", "Rename…")
    assert app.eval("return [__BRIMWATER_APP__.app.prompt.title, __BRIMWATER_APP__.app.prompt.label]") == [
        "Rename folder", "src"]
    answer_prompt(app, "lib")
    app.wait_for(lambda: "Renamed to lib" in toast(app), what="the renamed toast")
    wait_row(app, "lib/deep/b.ts")
    assert "src" not in rows(app)
    assert tabs(app) == ["lib/deep/b.ts", "src2/a.ts", "lib/a.ts"], tabs(app)
    assert app.eval("return document.querySelector('.tabs .tab.active')?.dataset.path") == "lib/a.ts"
    assert draft(app, "lib/deep/b.ts") == "export const b = 1;\n// unsaved b", repr(draft(app, "lib/deep/b.ts"))
    assert draft(app, "src2/a.ts") == "export const other = 1;\n// unsaved beside", repr(draft(app, "src2/a.ts"))
    assert sorted(status_lines(path, "--untracked-files=all")) == ["R  src/a.ts -> lib/a.ts", "R  src/deep/b.ts -> lib/deep/b.ts"], status_lines(path, "--untracked-files=all")
    # The moved unsaved text is what the editor shows for the new path.
    click_el(app, '.tabs .tab[data-path="lib/deep/b.ts"]')
    app.wait_for(lambda: editor_text(app) == "export const b = 1;\n// unsaved b", what="the moved draft shown")
    app.screenshot("renamed-folder-tabs-followed")

    # Delete "lib": one question naming it, then its tabs close, the unsaved
    # one too, without a second question; the tab beside it keeps its text.
    idle(app)
    choose(app, "lib", "Delete")
    shown = app.wait_dialog()
    assert shown[0]["text"] == ("Delete lib?\n\nThis removes the folder and everything in it from disk. "
                                "It can be recovered with git only if it was already committed."), shown
    app.screenshot("delete-folder-question")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "Deleted lib" in toast(app), what="the deleted toast")
    no_dialog_for(app, 1.0)
    assert not os.path.exists(os.path.join(path, "lib"))
    assert tabs(app) == ["src2/a.ts"], tabs(app)
    assert draft(app, "src2/a.ts") == "export const other = 1;\n// unsaved beside", repr(draft(app, "src2/a.ts"))
    wait_row(app, "lib", there=False)
    app.screenshot("deleted-folder-tab-beside-kept")
    app.quit()
    # The tab beside still holds unsaved text: the close guard asks.
    app.press_dialog_button("Yes")
    app.wait_exit()


def test_bad_names_refused(s):
    path = make_repo(s)
    app = open_files(s, path, {"explorer_density": "compact"})
    before = status_lines(path, "--untracked-files=all")
    cases = [
        ("x/", "'x/' is not a valid name: it ends in \"/\""),
        ("../x", "paths must stay inside the repository"),
        ("missing/b.ts", "No such file or directory"),
        ("a/../../b", "paths must stay inside the repository"),
    ]
    for name, text in cases:
        idle(app)
        click_el(app, ".explorer .actions button[title='New file in the repository root']")
        answer_prompt(app, name)
        app.wait_for(lambda: text in toast(app), what=f"the refusal of {name}")
        if name == "x/":
            app.screenshot("bad-name-refused")
    # A rename to an absolute name is refused the same way.
    idle(app)
    choose(app, "README.md", "Rename…")
    answer_prompt(app, "/README.md")
    app.wait_for(lambda: "absolute paths are not allowed here" in toast(app), what="the rename refused")
    assert status_lines(path, "--untracked-files=all") == before, status_lines(path, "--untracked-files=all")
    assert sorted(os.listdir(path)) == [".git", "README.md", "src", "src2"]
    assert not os.path.exists(os.path.join(s.tmp, "README.md")) and not os.path.exists(os.path.join(s.tmp, "x"))
    assert tabs(app) == []
    assert rows(app) == ["src", "src2", "README.md"], rows(app)
    app.quit()
    app.wait_exit()


def test_sidebar_shortcuts(s):
    path = make_repo(s)
    register(s, path)
    app = s.start()
    ready(app)
    app.focus()

    def shown():
        return app.eval("const a = __BRIMWATER_APP__.app; return [a.navVisible, a.sidebarMode]")

    for keys, mode, marker in [("ctrl+2", "files", ".explorer"), ("ctrl+1", "refs", None),
                               ("ctrl+3", "search", ".search-panel"), ("ctrl+shift+f", "search", ".search-panel")]:
        app.key("ctrl+b")
        app.wait_for(lambda: shown()[0] is False, what="the sidebar hidden")
        app.key(keys)
        app.wait_for(lambda: shown() == [True, mode], what=f"{keys} shows {mode}")
        if marker:
            app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(marker)),
                         what=f"{marker} shown")
        app.wait_for(lambda: (s.read_store().get("ui") or {}).get("sidebar_mode") == mode
                     and (s.read_store().get("ui") or {}).get("nav_visible") is True, what=f"{mode} stored")
    app.key("ctrl+b")
    app.key("ctrl+2")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.explorer .row')"), what="explorer rows")
    app.screenshot("ctrl-2-files")
    app.quit()
    app.wait_exit()


def test_discard_keeps_a_folder_of_drafts(s):
    # A committed file "notes" is a folder of untracked drafts now: the
    # explorer's "Discard changes…" must not delete them, and the core's
    # refusal reaches the user.
    path = make_repo(s)
    write(path, "notes", "old notes\n")
    git(path, "add", "notes")
    git(path, "commit", "-q", "-m", "Notes")
    os.remove(os.path.join(path, "notes"))
    write(path, "notes/draft.md", "unsaved work\n")
    app = open_files(s, path, {"explorer_density": "modern"})
    wait_row(app, "notes")
    before = status_lines(path, "--untracked-files=all")
    idle(app)
    choose(app, "notes", "Discard changes…")
    app.wait_dialog()
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    text = "'notes' is now a folder, and untracked files are in it"
    app.wait_for(lambda: text in toast(app), what="the refusal")
    app.screenshot("discard-folder-of-drafts-refused")
    with open(os.path.join(path, "notes/draft.md"), encoding="utf-8") as f:
        assert f.read() == "unsaved work\n"
    assert status_lines(path, "--untracked-files=all") == before, status_lines(path, "--untracked-files=all")
    app.quit()
    app.wait_exit()
