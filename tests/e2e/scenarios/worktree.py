"""The working tree in the window: changes list, staging, line picks, commit, clone."""
import json
import os
import subprocess
import time
from functools import partial

import gitrepo
from gitrepo import ON_ONE_DATE, demo_repo, status_lines, write
from ui import change_row as row, click_el, hover, idle, ready, register

git = partial(gitrepo.git, env=ON_ONE_DATE)


def rows(app):
    return app.eval("return [...document.querySelectorAll('.changes .slot')].map(e => e.innerText.replace(/\\s+/g, ' ').trim())")


def choose_folder(app, folder):
    """Answers the native folder picker: the location entry, then Return."""
    app.wait_dialog()
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", "ctrl+l"], check=True, timeout=10)
    subprocess.run(["xdotool", "type", "--delay", "10", folder.rstrip("/") + "/"], check=True, timeout=30)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
    try:
        app.wait_no_dialog(timeout=4)
    except Exception:
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
        app.wait_no_dialog()


def test_add_repository_and_see_every_group_flat_and_tree(s):
    path = demo_repo(s, conflict=True)
    app = s.start()
    ready(app)
    click_el(app, ".welcome .choices button.primary")
    choose_folder(app, os.path.join(path, "src"))  # a subfolder registers the top level
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.status !== null"), what="status shown")
    assert app.eval("return __BRIMWATER_APP__.app.repos.map(r => r.path)") == [path]
    app.wait_for(lambda: "Added demo" in app.eval("return document.body.innerText"), what="added toast")
    # Tree layout (the default): folders collapsed, chains joined, conflicts first.
    got = rows(app)
    assert got[0].startswith("Conflicts 1"), got
    assert "U c.txt" in got[1], got
    assert got[2].startswith("Staged 1") and got[3].startswith("src/lib"), got
    assert got[4].startswith("Changes 3") and "Stage all" in got[4] and "Discard all" in got[4], got
    assert got[5].startswith("new") and got[6] == "M a.txt", got
    # Opening a folder in Changes leaves the same-named one in Staged closed.
    click_el(app, '.changes .dir[title="new"]')
    app.wait_for(lambda: "+ n1.txt" in rows(app), what="folder opened")
    assert app.eval("return [...__BRIMWATER_APP__.app.expandedDirs]") == ["unstaged:new"]
    app.screenshot("tree")
    click_el(app, '.changes [aria-label="Flat"]')
    app.wait_for(lambda: "M src/lib/x.ts" in rows(app), what="flat layout")
    assert "+ new/n1.txt" in rows(app)
    app.wait_for(lambda: s.read_store().get("settings", {}).get("changes_layout") == "flat", what="layout stored")
    app.screenshot("flat")
    app.eval("__BRIMWATER_APP__.app.theme = 'light'; return 1")
    click_el(app, row("a.txt", "unstaged"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.diff .line.add')"), what="diff shown")
    app.screenshot("flat-light-selected")


def test_stage_file_folder_all_unstage_and_discard(s):
    path = demo_repo(s)
    write(path, "src/lib/y.ts", "export const y = 99;\n")
    register(s, path)
    app = s.start()
    ready(app)
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row("a.txt", "unstaged"))),
                 what="changes listed")
    # A file: select its row, then its Stage button.
    click_el(app, row("a.txt", "unstaged"))
    click_el(app, row("a.txt", "unstaged") + ' button[aria-label="Stage"]')
    app.wait_for(lambda: "M  a.txt" in status_lines(path), what="a.txt staged")
    # The list settles once the refresh after the change has been stored.
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row("a.txt", "staged"))),
                 what="a.txt listed as staged")
    idle(app)
    # A folder: its button shows while the pointer is over the row.
    hover(app, '.changes .dir[title="new"]')
    app.screenshot("folder-hover")
    click_el(app, '.changes .dir[title="new"] button[aria-label="Stage folder"]')
    app.wait_for(lambda: "A  new/n1.txt" in status_lines(path) and "A  new/n2.txt" in status_lines(path),
                 what="folder staged")
    idle(app)
    # Unstage the folder again from the staged group.
    app.wait_for(lambda: app.eval("return !!document.querySelector('.changes .dir[title=\"new\"] button[aria-label=\"Unstage folder\"]')"),
                 what="staged folder row")
    hover(app, '.changes .dir[title="new"]')
    click_el(app, '.changes .dir[title="new"] button[aria-label="Unstage folder"]')
    app.wait_for(lambda: "?? new/" in status_lines(path), what="folder unstaged")
    idle(app)
    # Discard after the question: "no" keeps the file, "yes" restores it.
    click_el(app, '.changes [aria-label="Flat"]')
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row("src/lib/y.ts", "unstaged"))),
                 what="y.ts listed")
    click_el(app, row("src/lib/y.ts", "unstaged"))
    click_el(app, row("src/lib/y.ts", "unstaged") + ' button[aria-label="Discard"]')
    app.wait_dialog()
    app.screenshot("discard-question")
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
    app.wait_no_dialog()
    time.sleep(0.5)
    assert " M src/lib/y.ts" in status_lines(path)
    # The window takes the keyboard back from the question first.
    idle(app)
    click_el(app, row("src/lib/y.ts", "unstaged"))
    click_el(app, row("src/lib/y.ts", "unstaged") + ' button[aria-label="Discard"]')
    app.press_dialog_button("Yes")
    app.wait_for(lambda: not any("y.ts" in l for l in status_lines(path)), what="y.ts discarded")
    idle(app)
    # Stage all.
    click_el(app, ".changes .group .gactions button")
    app.wait_for(lambda: all(not l.startswith(("??", " M")) for l in status_lines(path)), what="all staged")
    idle(app)
    app.wait_for(lambda: "No changes" in app.eval("return document.querySelector('.changes').innerText"), what="no changes")
    app.screenshot("all-staged")
    # Unstage one file from its row.
    click_el(app, row("a.txt", "staged"))
    click_el(app, row("a.txt", "staged") + ' button[aria-label="Unstage"]')
    app.wait_for(lambda: " M a.txt" in status_lines(path), what="a.txt unstaged")


def test_staging_a_file_with_conflict_markers_asks_first(s):
    path = demo_repo(s, conflict=True)
    assert "UU c.txt" in status_lines(path)
    register(s, path)
    app = s.start()
    ready(app)
    conflicted = row("c.txt", "unstaged")
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(conflicted)),
                 what="the conflict listed")
    app.wait_for(lambda: "1 file still conflicted" in app.eval("return document.querySelector('.banner').innerText"),
                 what="the banner counts the conflict")
    click_el(app, conflicted)
    click_el(app, conflicted + ' button[aria-label="Stage"]')
    shown = app.wait_dialog()
    assert shown[0]["text"] == "c.txt still holds conflict markers. Stage it anyway?", shown
    assert shown[0].get("default", "").replace("_", "") == "No", shown
    app.screenshot("markers-question")
    # Enter takes the default: No, and nothing is staged.
    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
    app.wait_no_dialog()
    idle(app)
    # One refresh through the page, after any call the answer could have set off.
    app.eval("await __BRIMWATER_APP__.ops.refresh(); return 1")
    assert "UU c.txt" in status_lines(path)
    assert app.eval("return !!document.querySelector(%s)" % json.dumps(conflicted))
    app.screenshot("markers-no")
    # Yes stages the file as it is, markers and all.
    click_el(app, conflicted)
    click_el(app, conflicted + ' button[aria-label="Stage"]')
    app.press_dialog_button("Yes")
    app.wait_for(lambda: "M  c.txt" in status_lines(path), what="c.txt staged")
    app.wait_for(lambda: "Conflicts are resolved" in app.eval("return document.querySelector('.banner').innerText"),
                 what="the banner after the staging")
    idle(app)
    with open(os.path.join(path, "c.txt"), encoding="utf-8") as f:
        assert f.read().startswith("<<<<<<< HEAD\n")
    app.screenshot("markers-yes")


def test_pick_two_lines_of_a_hunk_and_stage_exactly_them(s):
    path = demo_repo(s)
    register(s, path, {"changes_layout": "flat"})
    app = s.start()
    ready(app)
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row("a.txt", "unstaged"))),
                 what="changes listed")
    click_el(app, row("a.txt", "unstaged"))
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.diff .pickable').length") == 5, what="diff rows")
    # The hunk: -two +TWO three -four +FOUR five +six. Pick "+TWO" and "-four".
    picks = app.eval("return [...document.querySelectorAll('.diff .pickable')].map(e => e.innerText.replace(/\\s+/g, ' ').trim())")
    assert any(p.startswith("+TWO") for p in picks), picks
    click_el(app, '.diff .pickable.add')
    # Positions are found in the page; the click is real.
    dels = app.eval("return [...document.querySelectorAll('.diff .pickable')].findIndex(e => e.innerText.includes('four'))")
    app.eval("document.querySelectorAll('.diff .pickable')[%d].setAttribute('data-four', '1'); return 1" % dels)
    click_el(app, '.diff .pickable[data-four]')
    app.wait_for(lambda: "2 lines" in app.eval("return document.querySelector('.diff .bar').innerText"), what="two picked")
    app.screenshot("two-lines-picked")
    click_el(app, ".diff .bar .tools button:nth-of-type(2)")  # "Stage 2"
    app.wait_for(lambda: git(path, "diff", "--cached", "--", "a.txt") != "", what="lines staged")
    # The unpicked "-two" stays as context, the unpicked "+FOUR" and "+six" stay out.
    assert git(path, "show", ":a.txt") == "one\ntwo\nTWO\nthree\nfive\n"
    idle(app)
    app.screenshot("after-partial-stage")


def test_long_diff_keeps_only_rows_in_sight_and_picks_at_its_end(s):
    path = demo_repo(s)
    old = "".join(f"line {n}\n" for n in range(3000))
    write(path, "long.txt", old)
    git(path, "add", "long.txt")
    git(path, "commit", "-q", "-m", "Long")
    # Every tenth line changed: 300 hunks, 600 changed lines.
    new = "".join(f"LINE {n}\n" if n % 10 == 5 else f"line {n}\n" for n in range(3000))
    write(path, "long.txt", new)
    # A larger editor font: the diff's rows follow it, and their places still add up at the end.
    register(s, path, {"changes_layout": "flat", "editor_font_size": 16})
    app = s.start()
    ready(app)
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row("long.txt", "unstaged"))),
                 what="changes listed")
    # The viewer starts its read as it is made: still one read per opening.
    app.eval("""const h = window.webkit.messageHandlers.brimwater, post = h.postMessage;
                window.__diffReads = 0;
                h.postMessage = m => { if (JSON.parse(m).cmd === 'get_diff') window.__diffReads++; return post.call(h, m); };
                return 1""")
    click_el(app, row("long.txt", "unstaged"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.diff .line')"), what="diff shown")
    idle(app)
    assert app.eval("return window.__diffReads") == 1
    font = app.eval("const e = document.querySelector('.diff .line'); return [getComputedStyle(e).fontSize, e.offsetHeight]")
    assert font == ["16px", 24], font
    # The scroller is bounded by the viewer: a few screens of rows at most,
    # and the hint under it is in sight.
    shape = app.eval("""
      const e = document.querySelector('.diff .scroll'), h = document.querySelector('.diff .hint');
      return [document.querySelectorAll('.diff .line').length, e.clientHeight, e.scrollHeight,
              h.getBoundingClientRect().bottom <= innerHeight]""")
    assert shape[0] < 150 and shape[1] < 1000 and shape[2] > 50000 and shape[3], shape
    app.focus("main")
    app.eval("document.querySelector('.diff .scroll').focus(); return 1")
    subprocess.run(["xdotool", "key", "End"], check=True, timeout=10)
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.diff .line')].some(e => e.innerText.includes('LINE 2995'))"),
                 what="the last hunk in sight")
    app.eval("""const e = [...document.querySelectorAll('.diff .pickable.add')].find(e => e.innerText.includes('LINE 2995'));
                e.setAttribute('data-last', '1'); return 1""")
    # The number columns beside that row read its own numbers: no old one, new 2996.
    nums = app.eval("""const row = document.querySelector('.diff .pickable[data-last]').getBoundingClientRect();
      const at = sel => [...document.querySelectorAll(sel)].map(e => [e.getBoundingClientRect(), e.textContent.split('\\n')])
        .filter(([r]) => r.top <= row.top + 1 && row.top < r.bottom - 1)
        .map(([r, lines]) => lines[Math.round((row.top - r.top) / row.height)]);
      return [at('.diff .num:not(.new)'), at('.diff .num.new')]""")
    assert nums == [[""], ["2996"]], nums
    click_el(app, '.diff .pickable[data-last]')
    app.wait_for(lambda: app.eval("return !!document.querySelector('.diff .pickable.on[data-last]')"), what="picked")
    # The last hunk's header counts the pick; its "Stage 1" stages exactly that line.
    app.wait_for(lambda: app.eval("""const b = [...document.querySelectorAll('.diff .bar')].find(b => b.innerText.includes('1 line'));
                                     if (b) b.setAttribute('data-picked', '1'); return !!b"""), what="header counts the pick")
    app.screenshot("long-diff-end-picked")
    click_el(app, ".diff .bar[data-picked] .tools button:nth-of-type(2)")  # "Stage 1"
    app.wait_for(lambda: git(path, "diff", "--cached", "--", "long.txt") != "", what="line staged")
    want = "".join(f"line {n}\nLINE {n}\n" if n == 2995 else f"line {n}\n" for n in range(3000))
    assert git(path, "show", ":long.txt") == want


def test_commit_with_ctrl_enter_then_amend_a_pushed_commit(s):
    path = demo_repo(s)
    register(s, path)
    app = s.start()
    ready(app)
    app.wait_for(lambda: "1 file staged" in app.eval("return document.body.innerText"), what="hint")
    click_el(app, '.box input[aria-label="Commit summary"]')
    app.type_text("Change x")
    app.wait_for(lambda: app.eval("return document.activeElement.value") == "Change x", what="summary typed")
    app.screenshot("commit-box")
    app.key("ctrl+Return")
    app.wait_for(lambda: git(path, "log", "-1", "--format=%s").strip() == "Change x", what="committed")
    idle(app)
    app.wait_for(lambda: app.eval("return document.querySelector('.box input').value") == "", what="box cleared")
    git(path, "push", "-q", "origin", "main")
    before = git(path, "rev-parse", "HEAD").strip()
    click_el(app, '.box button[title="git commit --amend"]')
    dialog = app.wait_dialog()
    app.screenshot("amend-pushed-question")
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
    app.wait_no_dialog()
    time.sleep(0.5)
    assert git(path, "rev-parse", "HEAD").strip() == before
    click_el(app, '.box button[title="git commit --amend"]')
    app.press_dialog_button("Yes")
    app.wait_for(lambda: git(path, "rev-parse", "HEAD").strip() != before, what="amended")
    assert git(path, "log", "-1", "--format=%s").strip() == "Change x"
    assert dialog


# What the commit box holds, and whether it says a commit runs.
BOX = ("const b = document.querySelector('.box');"
       "return [b.querySelector('input').value, b.querySelector('textarea').value, b.innerText.includes('Committing')]")


def switch_repo(app, path):
    """The top bar's repository menu, then the repository at `path`."""
    click_el(app, ".repo-chip")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.repo-btn')"), what="the repository menu")
    # By its name: while a menu is open its entries' titles are held.
    click_el(app, ".repo-btn", text=os.path.basename(path))
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repos.find(r => r.id === "
                                  "__BRIMWATER_APP__.app.activeRepoId)?.path") == path
                 and app.eval("return __BRIMWATER_APP__.app.repo.status !== null"), what=f"switched to {path}")


def type_into(app, selector, text):
    click_el(app, selector)
    app.type_text(text)
    app.wait_for(lambda: app.eval("return document.querySelector(%s).value" % json.dumps(selector)) == text,
                 what=f"{text!r} typed")


def test_commit_box_per_repository(s):
    a = demo_repo(s, name="ra")
    b = demo_repo(s, name="rb")
    ids = {a: "7e0c000000000a01", b: "7e0c000000000b02"}
    store = {"repos": [{"id": ids[p], "path": p, "display_name": os.path.basename(p), "last_opened_at": 1}
                       for p in (a, b)],
             "settings": {"auto_fetch": False}, "ui": {"last_active_repo_id": ids[a]}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    # A's commit runs until the scenario lets its pre-commit hook end.
    flag = os.path.join(s.tmp, "let-commit-end")
    hook = os.path.join(a, ".git", "hooks", "pre-commit")
    with open(hook, "w", encoding="utf-8") as f:
        f.write(f'#!/bin/sh\ni=0\nwhile [ ! -e "{flag}" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n')
    os.chmod(hook, 0o755)
    summary, desc = "Change in ra", "Why ra"
    app = s.start()
    ready(app, repo=True, settle=True)
    app.wait_for(lambda: "1 file staged" in app.eval("return document.body.innerText"), what="hint")
    type_into(app, '.box input[aria-label="Commit summary"]', summary)
    type_into(app, '.box textarea[aria-label="Commit description"]', desc)
    app.screenshot("a-typed")
    # Another repository: its own, empty box; what is typed there stays there.
    switch_repo(app, b)
    assert app.eval(BOX) == ["", "", False], app.eval(BOX)
    app.screenshot("b-empty")
    type_into(app, '.box input[aria-label="Commit summary"]', "Change in rb")
    switch_repo(app, a)
    assert app.eval(BOX) == [summary, desc, False], app.eval(BOX)
    app.screenshot("a-kept")
    # A slow commit of A, and the user in B meanwhile.
    click_el(app, ".box button.primary")
    app.wait_for(lambda: app.eval(BOX)[2], what="A's box committing")
    app.screenshot("a-committing")
    switch_repo(app, b)
    assert app.eval(BOX) == ["Change in rb", "", False], app.eval(BOX)
    type_into(app, '.box textarea[aria-label="Commit description"]', "Why rb")
    app.screenshot("b-while-a-commits")
    with open(flag, "w", encoding="utf-8"):
        pass
    app.wait_for(lambda: git(a, "log", "-1", "--format=%s").strip() == summary, timeout=30, what="A committed")
    idle(app)
    assert git(a, "log", "-1", "--format=%b").strip() == desc
    assert app.eval(BOX) == ["Change in rb", "Why rb", False], app.eval(BOX)
    app.screenshot("b-after-a-committed")
    # Back in A: what was committed has left its box.
    switch_repo(app, a)
    app.wait_for(lambda: app.eval(BOX) == ["", "", False], what="A's box cleared")
    assert git(b, "log", "-1", "--format=%s").strip() != "Change in rb"
    app.screenshot("a-cleared")


def test_clone_from_a_bare_repository_through_the_dialog(s):
    src = demo_repo(s, name="seed")
    remote = os.path.join(s.tmp, "seed-origin.git")
    dest = os.path.join(s.tmp, "clones")
    os.makedirs(dest)
    app = s.start()
    ready(app)
    click_el(app, ".welcome .choices button:nth-child(2)")
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder?.includes('  or  ') ?? false"),
                 what="address field focused")
    assert app.eval("return document.querySelector('[role=dialog] footer .primary').disabled")
    # Relative to the folder the clone runs in (long typed texts get cut under Xvfb).
    app.type_text("../seed-origin.git/")
    app.wait_for(lambda: app.eval("return document.activeElement.value") == "../seed-origin.git/", what="address typed")
    assert os.path.isdir(remote)
    click_el(app, "[role=dialog] .dest button")
    choose_folder(app, dest)
    app.wait_for(lambda: "Will create" in app.eval("return document.querySelector('[role=dialog]').innerText"),
                 what="preview")
    will = app.eval("return document.querySelector('[role=dialog] .will code').innerText")
    assert will == dest + "/seed-origin", will
    app.screenshot("clone-dialog")
    click_el(app, "[role=dialog] footer .primary")
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.status !== null"), timeout=30, what="cloned")
    assert os.path.isdir(os.path.join(dest, "seed-origin", ".git"))
    assert app.eval("return __BRIMWATER_APP__.app.repos[0].display_name") == "seed-origin"
    app.wait_for(lambda: "Cloned seed-origin" in app.eval("return document.body.innerText"), what="toast")
    assert src
    app.screenshot("cloned")


def test_a_name_that_is_not_valid_utf8_offers_no_changing_action(s):
    path = demo_repo(s, name="names")
    # Two untracked files the page lists under one text: bad bytes, and the
    # replacement character itself.
    for raw, text in ((b"\xff.txt", b"bad bytes\n"), ("\ufffd.txt".encode(), b"replacement\n")):
        with open(os.path.join(path.encode(), raw), "wb") as f:
            f.write(text)
    register(s, path)
    app = s.start()
    ready(app)
    sel = row("\ufffd.txt", "untracked")
    app.wait_for(lambda: app.eval("return document.querySelectorAll(%s).length" % json.dumps(sel)) > 0,
                 what="the name listed")
    got = app.eval("return [...document.querySelectorAll(%s)].map(e => [e.querySelectorAll('button').length,"
                   " e.querySelector('.undecoded')?.getAttribute('title') ?? ''])" % json.dumps(sel))
    assert all(buttons == 0 and "not valid UTF-8" in hint for buttons, hint in got), got
    click_el(app, sel, button=3)
    app.wait_for(lambda: app.eval("return document.querySelectorAll('[role=\"menuitem\"]').length") > 0,
                 what="context menu")
    labels = app.eval("return [...document.querySelectorAll('[role=\"menuitem\"]')].map(e => e.innerText.trim())")
    assert len(labels) == 1 and "not valid UTF-8" in labels[0], labels
    app.screenshot("undecoded-name")
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
    with open(os.path.join(path.encode(), b"\xff.txt"), "rb") as f:
        assert f.read() == b"bad bytes\n"
    with open(os.path.join(path, "\ufffd.txt"), "rb") as f:
        assert f.read() == b"replacement\n"
