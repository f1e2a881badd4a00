"""The project explorer in the sidebar's Files mode: browsing, opening, the
filter, the ignored toggle, staging from a row and every file action from
the context menu with its prompt or question, in both layouts."""
import json
import os
import time

from functools import partial

import gitrepo
from gitrepo import ON_ONE_DATE, repo_with, status_lines, write
from ui import (answer_prompt, choose, click_el, explorer_row as row, explorer_rows as rows, hover, idle, open_files,
                toast, wait_row)

git = partial(gitrepo.git, env=ON_ONE_DATE)


def make_repo(s):
    path = repo_with(os.path.join(s.tmp, "explore"), {
        ".gitignore": "dist/\n*.log\n", "README.md": "# Explore\n", "src/app.ts": "export const app = 1;\n",
        "src/lib/util.ts": "export const util = 1;\n", "src/lib/[id].ts": "export const id = 1;\n",
        "docs/guide.md": "guide\n"})
    write(path, "src/app.ts", "export const app = 2;\n")
    write(path, "notes.txt", "untracked\n")
    write(path, "debug.log", "ignored file\n")
    write(path, "dist/bundle.js", "ignored folder\n")
    return path


def read_when_there(file):
    try:
        with open(file, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def browse(s, density):
    path = make_repo(s)
    app = open_files(s, path, {"explorer_density": density})
    # Folders first; the files in the order of the page's collator (the
    # user's locale: under C that is code point order).
    files = app.eval("const c = new Intl.Collator(undefined, {sensitivity: 'base'});"
                     "return ['.gitignore', 'debug.log', 'notes.txt', 'README.md'].sort(c.compare)")
    assert rows(app) == ["dist", "docs", "src", *files], rows(app)
    assert app.eval("return document.querySelector('.explorer').classList.contains(%s)" % json.dumps(density))
    step = app.eval("return document.querySelector(%s).getBoundingClientRect().height" % json.dumps(row("docs")))
    assert step == (22 if density == "compact" else 30), step

    # Open folders; the bulk-ignored one stays a leaf.
    click_el(app, row("src"))
    wait_row(app, "src/app.ts")
    click_el(app, row("src/lib"))
    wait_row(app, "src/lib/[id].ts")
    click_el(app, row("dist"))
    time.sleep(0.3)
    assert "dist/bundle.js" not in rows(app)
    assert app.eval("return [...__BRIMWATER_APP__.app.explorerDirs]") == ["src", "src/lib"]

    # Open a file in the editor: its row is the active one.
    click_el(app, row("src/lib/[id].ts"))
    app.wait_for(lambda: app.eval("return document.querySelector('.tabs .tab.active')?.dataset.path") ==
                 "src/lib/[id].ts", what="the file opened")
    app.wait_for(lambda: app.eval("return document.querySelector(%s).classList.contains('active')"
                                  % json.dumps(row("src/lib/[id].ts"))), what="active row")
    hover(app, row("src/app.ts"))
    app.screenshot(f"{density}-browse")
    app.eval("__BRIMWATER_APP__.app.theme = 'light'; return 1")
    hover(app, row("src/app.ts"))
    app.screenshot(f"{density}-browse-light")
    app.eval("__BRIMWATER_APP__.app.theme = 'brimwater'; return 1")

    # Stage and unstage from the row.
    click_el(app, row("src/app.ts") + " .stage[aria-label='Stage app.ts']")
    app.wait_for(lambda: "M  src/app.ts" in status_lines(path, "--untracked-files=all"), what="staged")
    idle(app)
    hover(app, row("src/app.ts"))
    click_el(app, row("src/app.ts") + " .stage[aria-label='Unstage app.ts']")
    app.wait_for(lambda: " M src/app.ts" in status_lines(path, "--untracked-files=all"), what="unstaged")
    idle(app)

    # Filter: every kept folder opens; regex characters are text.
    click_el(app, ".explorer input")
    app.type_text("[ID]")
    app.wait_for(lambda: rows(app) == ["src", "src/lib", "src/lib/[id].ts"], what="filtered rows")
    app.screenshot(f"{density}-filter")
    app.key("ctrl+a")
    app.type_text("zzz(")
    app.wait_for(lambda: app.eval("return document.querySelector('.explorer .note')?.innerText") ==
                 "No files match “zzz(”.", what="no-match text")
    click_el(app, ".explorer [aria-label='Clear filter']")
    app.wait_for(lambda: "src/app.ts" in rows(app) and "docs/guide.md" not in rows(app), what="open state back")

    # Hide and show ignored files.
    click_el(app, ".explorer [aria-label='Hide ignored files']")
    app.wait_for(lambda: "dist" not in rows(app) and "debug.log" not in rows(app), what="ignored hidden")
    app.screenshot(f"{density}-ignored-hidden")
    click_el(app, ".explorer [aria-label='Show ignored files']")
    wait_row(app, "dist")
    app.wait_for(lambda: s.read_store().get("settings", {}).get("show_ignored") is True, what="stored")

    # Keyboard: arrows move the focus, Enter toggles a folder.
    app.eval("document.querySelector(%s).focus(); return 1" % json.dumps(row("docs")))
    app.key("Return")
    wait_row(app, "docs/guide.md")
    app.key("Down")
    app.wait_for(lambda: app.eval("return document.activeElement?.dataset.path") == "docs/guide.md", what="focus moved")

    # The other layout from the action row, kept in the store.
    other = "modern" if density == "compact" else "compact"
    label = f"Switch to the {other} layout"
    click_el(app, f".explorer [aria-label={json.dumps(label)}]")
    app.wait_for(lambda: app.eval("return document.querySelector('.explorer').classList.contains(%s)"
                                  % json.dumps(other)), what="layout switched")
    app.wait_for(lambda: s.read_store().get("settings", {}).get("explorer_density") == other, what="density stored")
    app.screenshot(f"{density}-then-{other}")
    app.quit()
    app.wait_exit()


def test_browse_open_filter_ignored_and_stage_modern(s):
    browse(s, "modern")


def test_browse_open_filter_ignored_and_stage_compact(s):
    browse(s, "compact")


def file_actions(s, density):
    path = make_repo(s)
    app = open_files(s, path, {"explorer_density": density})

    # New file in a folder, from its menu: made, listed, opened.
    choose(app, "docs", "New file…")
    assert app.eval("return __BRIMWATER_APP__.app.prompt.label") == "Inside docs/"
    answer_prompt(app, "intro.md", shot=f"{density}-new-file-prompt")
    app.wait_for(lambda: os.path.isfile(os.path.join(path, "docs/intro.md")), what="file made")
    wait_row(app, "docs/intro.md")
    app.wait_for(lambda: app.eval("return document.querySelector('.tabs .tab.active')?.dataset.path") ==
                 "docs/intro.md", what="new file opened")

    # New empty folder at the top: listed although git cannot list it, and open.
    click_el(app, ".explorer .actions button[title='New folder in the repository root']")
    answer_prompt(app, "assets")
    app.wait_for(lambda: os.path.isdir(os.path.join(path, "assets")), what="folder made")
    wait_row(app, "assets")
    app.wait_for(lambda: "assets" in app.eval("return [...__BRIMWATER_APP__.app.explorerDirs]"), what="shown open")
    idle(app)

    # Rename the new folder: listed under its new name only.
    choose(app, "assets", "Rename…")
    answer_prompt(app, "media")
    wait_row(app, "media")
    wait_row(app, "assets", there=False)
    assert os.path.isdir(os.path.join(path, "media")) and not os.path.exists(os.path.join(path, "assets"))

    # Rename a tracked file: git records the move; its open tab follows.
    choose(app, "docs/intro.md", "Rename…")
    answer_prompt(app, "start.md", shot=f"{density}-rename-prompt")
    wait_row(app, "docs/start.md")
    app.wait_for(lambda: "Renamed to docs/start.md" in toast(app), what="renamed toast")
    app.wait_for(lambda: app.eval("return document.querySelector('.tabs .tab.active')?.dataset.path") ==
                 "docs/start.md", what="tab moved")

    # Duplicate: the copy is listed, not opened.
    choose(app, "README.md", "Duplicate")
    wait_row(app, "README copy.md")
    app.wait_for(lambda: "Created README copy.md" in toast(app), what="created toast")
    assert os.path.isfile(os.path.join(path, "README copy.md"))

    # Delete: the question, then gone from disk and from the list.
    choose(app, "README copy.md", "Delete")
    app.wait_dialog()
    app.screenshot(f"{density}-delete-question")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    wait_row(app, "README copy.md", there=False)
    assert not os.path.exists(os.path.join(path, "README copy.md"))

    # Discard a modified file's changes (restore from the last commit).
    click_el(app, row("src"))
    wait_row(app, "src/app.ts")
    idle(app)
    choose(app, "src/app.ts", "Discard changes…")
    shown = app.wait_dialog()
    assert shown[0]["text"].startswith("Discard all changes to src/app.ts?"), shown
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    # Git writes the file back as a new one: read it once it is there.
    app.wait_for(lambda: read_when_there(os.path.join(path, "src/app.ts")) == "export const app = 1;\n"
                 and " M src/app.ts" not in status_lines(path, "--untracked-files=all"), what="restored")

    # Delete a never-committed file through the same entry.
    hover(app, row("notes.txt"))
    app.screenshot(f"{density}-before-discard-untracked")
    choose(app, "notes.txt", "Delete (never committed)")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    wait_row(app, "notes.txt", there=False)
    assert not os.path.exists(os.path.join(path, "notes.txt"))

    # An ignored file added over its rule, after the question.
    choose(app, "debug.log", "Add to repository (override .gitignore)…")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "A  debug.log" in status_lines(path, "--untracked-files=all"), what="ignored file staged")
    app.wait_for(lambda: "Added debug.log (overriding .gitignore)" in toast(app), what="added toast")

    # The menu of a bulk-ignored folder, as shown.
    click_el(app, row("dist"), button=3)
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=menu]')"), what="menu")
    app.screenshot(f"{density}-ignored-folder-menu")
    app.key("Escape")
    app.quit()
    app.wait_exit()


def test_file_actions_from_the_menu_modern(s):
    file_actions(s, "modern")


def test_file_actions_from_the_menu_compact(s):
    file_actions(s, "compact")
