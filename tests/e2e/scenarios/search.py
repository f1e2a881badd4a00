"""Find in project and quick open, as a user drives them: type in the search
panel, open a hit at its line, a regular expression git refuses, and Mod+P to
a file."""
import json
import os
from functools import partial

import gitrepo
from gitrepo import on_date, write
from ui import APP, Elsewhere, click_el, ready

# Every commit on one date.
git = partial(gitrepo.git, env=on_date("2024-01-01T00:00:00Z"))

REPO_ID = "5ea4c400c0ffee28"


def make_repo(s):
    repo = os.path.join(s.tmp, "finder")
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main")
    git(repo, "config", "user.name", "Test")
    git(repo, "config", "user.email", "test@example.com")
    lines = [f"line {i}\n" for i in range(1, 61)]
    lines[41] = "    let needle = find(haystack);\n"
    write(repo, "src/app.txt", "".join(lines))
    write(repo, "docs/readme.md", "# Readme\nThe <b>needle</b> is here.\n")
    write(repo, "src/deep/nested/viewer.ts", "export const x = 1;\n")
    write(repo, ".gitignore", "ignored.txt\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "start")
    write(repo, "notes-untracked.txt", "a needle untracked\n")
    write(repo, "ignored.txt", "needle that is ignored\n")
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": "finder", "last_opened_at": 1}],
             "ui": {"last_active_repo_id": REPO_ID}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    return repo


def panel_rows(app):
    return app.eval("return [...document.querySelectorAll('.search-panel .vspace > .row')].map(r =>"
                    " r.classList.contains('head') ? '# ' + r.querySelector('.name').textContent"
                    " : r.title)")


def caret(app):
    """The active tab's path and the editor's caret line."""
    return app.eval("const c = document.querySelector('.viewer .cm-content[contenteditable=true]');"
                    "if (!c) return null; const v = c.cmTile.root.view;"
                    "return [document.querySelector('.tabs .tab.active')?.dataset.path,"
                    " v.state.doc.lineAt(v.state.selection.main.head).number]")


def test_search_panel_groups_hits_and_opens_one_at_its_line(s):
    make_repo(s)
    app = s.start()
    ready(app, repo=True)
    app.focus()
    app.key("ctrl+shift+f")
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder === 'Search in project…'"),
                 what="the search field focused")
    assert "Search every tracked and untracked file in this repository." in app.eval(
        "return document.querySelector('.search-panel').innerText")
    app.type_text("needle")
    app.wait_for(lambda: len(panel_rows(app)) == 6, what="the grouped hits")
    # Git's order: by path, a header per file; the ignored file is not searched, the untracked one is.
    assert panel_rows(app) == ["# readme.md", "docs/readme.md:2", "# notes-untracked.txt", "notes-untracked.txt:1",
                               "# app.txt", "src/app.txt:42"], panel_rows(app)
    assert app.eval("return document.querySelector('.search-panel .summary').textContent.trim()") == "3 in 3 files"
    # A hit's markup is its text, highlighted where it matches.
    assert app.eval("return document.querySelector('.search-panel [title=\"docs/readme.md:2\"] .text').textContent"
                    ) == "The <b>needle</b> is here."
    assert app.eval("return [...document.querySelectorAll('.search-panel mark')].map(m => m.textContent)"
                    ) == ["needle"] * 3
    app.screenshot("grouped-hits")
    click_el(app, '.search-panel [title="src/app.txt:42"]')
    app.wait_for(lambda: caret(app) == ["src/app.txt", 42], what="the editor at line 42")
    app.screenshot("hit-opened")


def test_search_regex_git_refuses_shows_its_error(s):
    make_repo(s)
    app = s.start()
    ready(app, repo=True)
    app.focus()
    app.key("ctrl+3")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.search-panel input')"), what="the search panel")
    click_el(app, '.search-panel [title="Regular expression"]')
    app.wait_for(lambda: app.eval("return document.querySelector('.search-panel [title=\"Regular expression\"]')"
                                  ".getAttribute('aria-pressed')") == "true", what="regex on")
    click_el(app, ".search-panel input")
    app.type_text("needle(")
    app.wait_for(lambda: app.eval("return document.querySelector('.search-panel .error')?.textContent || ''") != "",
                 what="git's error")
    error = app.eval("return document.querySelector('.search-panel .error').textContent")
    assert "(" in error or "paren" in error.lower(), error
    app.screenshot("regex-error")
    # Clearing the box empties the panel.
    click_el(app, '.search-panel [aria-label="Clear search"]')
    app.wait_for(lambda: "Search every tracked" in app.eval("return document.querySelector('.search-panel').innerText"),
                 what="the empty panel")


def test_quick_open_types_and_opens_a_file(s):
    make_repo(s)
    app = s.start()
    ready(app, repo=True)
    app.focus()
    app.key("ctrl+p")
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder === 'Go to file…'"),
                 what="the palette focused")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('[aria-label=\"Go to file\"] .row').length") >= 5,
                 what="the files listed")
    app.type_text("dnvw")
    app.wait_for(lambda: app.eval("return document.querySelector('[aria-label=\"Go to file\"] .row.on')?.title"
                                  ) == "src/deep/nested/viewer.ts", what="the fuzzy match highlighted")
    # The keys arrive one by one: "dnv" already picks the same row, so wait
    # for the last key's ranking rather than reading the first one shown.
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('[aria-label=\"Go to file\"] .row.on b')]"
                                  ".map(b => b.textContent)") == ["d", "n", "v", "w"], what="the matched runs")
    app.screenshot("quick-open")
    # Ctrl+P inside the palette moves up rather than closing it.
    app.key("ctrl+p")
    assert app.eval("return __BRIMWATER_APP__.app.quickOpen") is True
    app.key("Return")
    app.wait_for(lambda: (caret(app) or [None])[0] == "src/deep/nested/viewer.ts", what="the file opened")
    assert app.eval("return __BRIMWATER_APP__.app.quickOpen") is False
    app.screenshot("quick-open-opened")


def test_search_folds_case_and_finds_words_beyond_ascii(s):
    repo = make_repo(s)
    write(repo, "menu.txt", "Éclair au chocolat\ncafé crème\nla caf table\n")
    app = s.start()
    ready(app, repo=True)
    app.focus()
    app.key("ctrl+shift+f")
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder === 'Search in project…'"),
                 what="the search field focused")
    marks = "return [...document.querySelectorAll('.search-panel mark')].map(m => m.textContent)"
    app.type_text("éclair")
    app.wait_for(lambda: panel_rows(app) == ["# menu.txt", "menu.txt:1"], what="the capital É found")
    assert app.eval(marks) == ["Éclair"], app.eval(marks)
    click_el(app, '.search-panel [aria-label="Clear search"]')
    click_el(app, '.search-panel [title="Whole word"]')
    click_el(app, ".search-panel input")
    app.type_text("caf")
    # "café" is one word: only the line where "caf" stands alone.
    app.wait_for(lambda: panel_rows(app) == ["# menu.txt", "menu.txt:3"], what="the whole word alone")
    assert app.eval(marks) == ["caf"], app.eval(marks)
    app.screenshot("whole-word-unicode")


def test_search_hits_follow_a_file_changed_outside(s):
    repo = make_repo(s)
    lines = [f"row {i}\n" for i in range(1, 901)]
    lines[831] = "needle at 832\n"
    lines[834] = "needle at 835\n"
    write(repo, "zz/big.txt", "".join(lines))
    # Files with a hit before it in git's order, so the list scrolls.
    for i in range(60):
        write(repo, f"many/f{i:02d}.txt", "a needle\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "big")
    app = s.start()
    ready(app, repo=True, settle=True)
    app.key("ctrl+shift+f")
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder === 'Search in project…'"),
                 what="the search field focused")
    app.type_text("needle")
    total = "return %s.repo.search.result?.hits.length ?? 0" % APP
    app.wait_for(lambda: app.eval(total) == 65, what="every hit")
    # Scrolled down to the big file's hits.
    scroller = "document.querySelector('.search-panel .hits')"
    app.eval(f"{scroller}.scrollTop = {scroller}.scrollHeight; return 1")
    app.wait_for(lambda: "zz/big.txt:832" in panel_rows(app), what="the big file's hits in view")
    top = app.eval(f"return {scroller}.scrollTop")
    assert top > 0
    app.screenshot("hits-before")
    with open(os.path.join(repo, "zz/big.txt"), "w", encoding="utf-8") as f:
        f.write("".join([f"new {i}\n" for i in range(10)] + lines))
    with Elsewhere(s) as away:
        away.visit(app)
    app.wait_for(lambda: "zz/big.txt:842" in panel_rows(app), what="the hits searched again")
    rows = panel_rows(app)
    assert "zz/big.txt:845" in rows and "zz/big.txt:832" not in rows, rows
    # The list kept its place.
    assert app.eval(f"return {scroller}.scrollTop") == top
    app.screenshot("hits-after")
    click_el(app, '.search-panel [title="zz/big.txt:842"]')
    app.wait_for(lambda: caret(app) == ["zz/big.txt", 842], what="the editor at line 842")
    assert app.eval("const v = document.querySelector('.viewer .cm-content').cmTile.root.view;"
                    " return v.state.doc.line(842).text") == "needle at 832"
    app.screenshot("hit-opened-after")
