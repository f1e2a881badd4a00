"""The sidebar's refs view: switching (with the blocked-switch dialog), renaming and deleting
branches, stash and tag rows, driven with real clicks and keys against real repositories."""
import json
import os
import re
import subprocess
import time

from gitrepo import git, write
from harness import E2EError
from ui import APP, idle, ready, toast

REPO_ID = "6e2a00d0c0ffee02"

# Neither the developer's configuration nor the machine's reaches the repositories.
GIT_ENV = {
    "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull,
    "GIT_AUTHOR_NAME": "Tess", "GIT_AUTHOR_EMAIL": "tess@example.com",
    "GIT_COMMITTER_NAME": "Tess", "GIT_COMMITTER_EMAIL": "tess@example.com",
}
os.environ.update(GIT_ENV)


LINES = "".join(f"line {i}\n" for i in range(1, 11))


def make_repo(s):
    """main with a.txt of ten lines; feature changes its first line; both pushed to a bare origin."""
    origin = os.path.join(s.tmp, "origin.git")
    path = os.path.join(s.tmp, "demo")
    git(s.tmp, "init", "-q", "--bare", "-b", "main", origin)
    git(s.tmp, "init", "-q", "-b", "main", path)
    git(path, "config", "user.name", "Tess")
    git(path, "config", "user.email", "tess@example.com")
    write(path, "a.txt", LINES)
    git(path, "add", "a.txt")
    git(path, "commit", "-qm", "base")
    git(path, "branch", "topic")
    git(path, "switch", "-qc", "feature")
    write(path, "a.txt", LINES.replace("line 1\n", "line 1 on feature\n"))
    git(path, "commit", "-qam", "feature work")
    git(path, "switch", "-q", "main")
    git(path, "remote", "add", "origin", origin)
    git(path, "push", "-q", "origin", "refs/heads/main:refs/heads/main", "refs/heads/feature:refs/heads/feature")
    git(path, "fetch", "-q", "origin")
    store = {"repos": [{"id": REPO_ID, "path": path, "display_name": "demo", "last_opened_at": 1}]}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    return path


def switch_by_double_click(app, name):
    """Double-clicks a branch row until the window is on it: under load a double-click can
    reach the row as two single clicks."""
    for attempt in range(3):
        click(app, ".nav .row.ref .name", name, double=True)
        try:
            app.wait_for(lambda: current(app) == name, timeout=8, what=f"switched to {name}")
            idle(app)
            return
        except E2EError:
            if attempt == 2:
                raise
            idle(app)


def page_offset(app):
    w = app.window("main")
    return w["height"] - w["view_height"]


def rect_of(app, selector, text=None):
    """Centre of the first element matching selector (and holding exactly `text`, when given)."""
    js = ("const els = [...document.querySelectorAll(%s)].filter(e => %s === null || e.textContent.trim() === %s);"
          "if (!els.length) return null; const r = els[0].getBoundingClientRect();"
          "return r.width ? [r.left + r.width / 2, r.top + r.height / 2] : null") % (
        json.dumps(selector), json.dumps(text), json.dumps(text))
    return app.eval(js)


def click(app, selector, text=None, button=1, double=False):
    at = app.wait_for(lambda: rect_of(app, selector, text), what=f"{selector} {text or ''}")
    x, y = int(at[0]), int(at[1]) + page_offset(app)
    if double:
        xid = app.focus("main")
        subprocess.run(["xdotool", "mousemove", "--window", xid, str(x), str(y), "click", "--repeat", "2", "1"],
                       check=True, timeout=10)
    else:
        app.click(x, y, button=button)


def act_rect(app, name, label):
    """Centre of a row's hover button, once the pointer over the row shows it."""
    js = ("const row = [...document.querySelectorAll('.nav .row.ref')].find(r => r.querySelector('.name').textContent.trim() === %s);"
          "const b = row && [...row.querySelectorAll('.act')].find(b => b.textContent.trim() === %s);"
          "if (!b) return null; const r = b.getBoundingClientRect();"
          "return r.width ? [r.left + r.width / 2, r.top + r.height / 2] : null") % (json.dumps(name), json.dumps(label))
    return app.eval(js)


def hover_row(app, name):
    """A click on the row's icon: the pointer rests on the row, away from where its buttons appear."""
    js = ("const row = [...document.querySelectorAll('.nav .row.ref')].find(r => r.querySelector('.name').textContent.trim() === %s);"
          "if (!row) return null; const r = row.getBoundingClientRect(); return [r.left + 12, r.top + r.height / 2]") % json.dumps(name)
    at = app.wait_for(lambda: app.eval(js), what=f"row {name}")
    app.click(int(at[0]), int(at[1]) + page_offset(app))


def click_act(app, name, label):
    """Moves the pointer onto the row, then clicks its hover button."""
    hover_row(app, name)
    at = app.wait_for(lambda: act_rect(app, name, label), what=f"{label} on {name}")
    app.click(int(at[0]), int(at[1]) + page_offset(app))


def branches(app):
    return app.eval(f"return {APP}.repo.branches.filter(b => !b.is_remote).map(b => b.name).sort()")


def current(app):
    return app.eval(f"return {APP}.repo.status && {APP}.repo.status.branch")


def open_section(app, title):
    """Opens a section by a click on its header; a click lost under load is tried again."""
    js = ("const t = [...document.querySelectorAll('.nav .head .toggle')].find(b => b.querySelector('.title')"
          ".textContent.trim() === %s); return !!t && t.getAttribute('aria-expanded') === 'true'") % json.dumps(title)
    for attempt in range(3):
        click(app, ".nav .head .toggle .title", title)
        try:
            app.wait_for(lambda: app.eval(js), timeout=5, what=f"section {title} open")
            return
        except E2EError:
            if attempt == 2:
                raise


def switch_until_blocked(app, name):
    """Double-clicks a branch row until the blocked-switch dialog shows: under
    load a double-click can reach the row as two single clicks."""
    for attempt in range(3):
        click(app, ".nav .row.ref .name", name, double=True)
        try:
            app.wait_for(lambda: app.eval(f"return {APP}.repo.branch.switchConflict !== null"), timeout=8,
                         what="blocked-switch dialog")
            return
        except E2EError:
            if attempt == 2:
                raise
            idle(app)


def test_switch_rename_delete_from_sidebar(s):
    path = make_repo(s)
    app = s.start()
    ready(app, repo=True)
    for title in ("Local", "Remote"):
        open_section(app, title)
    app.wait_for(lambda: rect_of(app, ".nav .row.ref .name", "origin/feature"), timeout=20, what="remote rows")
    assert app.eval("return document.querySelectorAll('.nav .row.ref').length") == 5  # 3 local, 2 remote
    app.screenshot("sections-open")

    # A plain switch: double-click the row.
    switch_by_double_click(app, "feature")
    switch_by_double_click(app, "main")

    # Local edits in the way: the dialog lists the file; stash & switch carries them over.
    write(path, "a.txt", LINES.replace("line 9\n", "line 9 edited\n"))
    switch_until_blocked(app, "feature")
    assert app.eval("return [...document.querySelectorAll('[role=dialog] .file')].map(e => e.innerText)") == ["a.txt"]
    app.screenshot("switch-blocked")
    app.eval("__BRIMWATER_APP__.app.theme = 'light'; return 1")
    app.screenshot("switch-blocked-light")
    app.eval("__BRIMWATER_APP__.app.theme = 'brimwater'; return 1")
    click(app, "[role=dialog] footer button", "Stash & switch")
    app.wait_for(lambda: current(app) == "feature", what="stashed and switched")
    app.wait_for(lambda: "changes reapplied" in toast(app), what="reapplied toast")
    with open(os.path.join(path, "a.txt"), encoding="utf-8") as f:
        text = f.read()
    assert "line 1 on feature" in text and "line 9 edited" in text
    assert git(path, "stash", "list") == ""

    # Discard & switch throws the edit away.
    switch_until_blocked(app, "main")
    click(app, "[role=dialog] footer button", "Discard & switch")
    app.wait_for(lambda: current(app) == "main", what="forced switch")
    assert git(path, "status", "--porcelain") == ""

    # Rename from the context menu.
    click(app, ".nav .row.ref .name", "topic", button=3)
    app.wait_for(lambda: rect_of(app, ".menu .item .label", "Rename…"), what="branch menu")
    app.screenshot("branch-menu")
    click(app, ".menu .item .label", "Rename…")
    app.wait_for(lambda: app.eval("return document.activeElement && document.activeElement.id") == "prompt-field",
                 what="rename prompt")
    app.key("ctrl+a")
    app.type_text("topic-renamed")
    app.key("Return")
    app.wait_for(lambda: "topic-renamed" in branches(app), what="renamed")
    assert "topic" not in branches(app)

    # Delete from the context menu, answering the native question Yes.
    click(app, ".nav .row.ref .name", "topic-renamed", button=3)
    click(app, ".menu .item .label", "Delete branch")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "topic-renamed" not in branches(app), what="deleted")
    app.wait_for(lambda: "Deleted topic-renamed" in toast(app), what="deleted toast")
    app.screenshot("after-delete")

    # Create from a branch row's menu: the prompt names the start point, and
    # the new branch is made there and checked out.
    idle(app)
    click(app, ".nav .row.ref .name", "feature", button=3)
    click(app, ".menu .item .label", "New branch from here…")
    app.wait_for(lambda: app.eval("return document.activeElement && document.activeElement.id") == "prompt-field",
                 what="create-branch prompt")
    assert app.eval(f"return {APP}.prompt.title") == "Create branch"
    app.type_text("from-feature")
    app.wait_for(lambda: app.eval("return document.getElementById('prompt-field').value") == "from-feature",
                 what="the name typed")
    app.screenshot("create-branch-prompt")
    app.key("Return")
    app.wait_for(lambda: "from-feature" in branches(app), what="branch created")
    app.wait_for(lambda: current(app) == "from-feature", what="new branch checked out")
    assert git(path, "branch", "--show-current").strip() == "from-feature"
    assert git(path, "rev-parse", "from-feature") == git(path, "rev-parse", "feature")
    app.wait_for(lambda: rect_of(app, ".nav .row.ref.current .name", "from-feature"), what="current row")
    app.screenshot("branch-created")


def test_stash_and_tag_rows(s):
    path = make_repo(s)
    write(path, "a.txt", LINES + "more\n")
    git(path, "stash", "push", "-q", "-m", "first idea")
    write(path, "a.txt", LINES + "other\n")
    git(path, "stash", "push", "-q", "-m", "second idea")
    app = s.start()
    ready(app, repo=True)
    open_section(app, "Stashes")
    open_section(app, "Tags")
    app.wait_for(lambda: rect_of(app, ".nav .row.ref .name", "On main: second idea"), what="stash rows")
    assert app.eval("return document.querySelector('.nav').innerText").count("No tags") == 1

    # The hover buttons show under the pointer; Apply keeps the entry.
    hover_row(app, "On main: first idea")
    app.screenshot("stash-hover")
    click_act(app, "On main: first idea", "Apply")
    app.wait_for(lambda: "Applied stash" in toast(app), what="applied")
    assert "more" in open(os.path.join(path, "a.txt"), encoding="utf-8").read()
    assert len(git(path, "stash", "list").splitlines()) == 2

    # Drop asks first; Escape answers no and keeps it, Return drops it.
    click_act(app, "On main: second idea", "Drop")
    app.wait_dialog()
    subprocess.run(["xdotool", "key", "Escape"], check=True, timeout=10)
    app.wait_no_dialog()
    assert len(git(path, "stash", "list").splitlines()) == 2
    click_act(app, "On main: second idea", "Drop")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: app.eval(f"return {APP}.repo.stashes.length") == 1, what="dropped")
    assert "second idea" not in git(path, "stash", "list")

    # A tag on HEAD from the header's "+", then deleted from its row.
    # The pointer leaves the rows first, so no stale row tooltip lies over the header.
    app.click(600, 400)
    time.sleep(0.6)
    click(app, ".nav .head .add")
    app.wait_for(lambda: app.eval(f"return {APP}.prompt && {APP}.prompt.title") == "Create tag", what="tag prompt")
    click(app, "#prompt-field")
    app.type_text("v1.0.0")
    app.key("Return")
    app.wait_for(lambda: rect_of(app, ".nav .row.ref .name", "v1.0.0"), what="tag row")
    assert git(path, "tag", "--list") == "v1.0.0\n"
    app.wait_for(lambda: "Tagged v1.0.0" in toast(app), what="tag toast")
    app.screenshot("tag-made")
    click_act(app, "v1.0.0", "Delete")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: git(path, "tag", "--list") == "", what="tag deleted")
    app.wait_for(lambda: rect_of(app, ".nav .row.note", "No tags"), what="no tags row")

    # The filter opens every section with its matches; clearing restores them.
    click(app, ".nav .filter input")
    app.type_text("feat")
    # "origin/feature" shows after the first key already: wait for the whole
    # query and the rows it leaves.
    names_js = "return [...document.querySelectorAll('.nav .row.ref .name')].map(e => e.innerText)"
    app.wait_for(lambda: app.eval("return document.querySelector('.nav .filter input').value") == "feat"
                 and app.eval(names_js) == ["feature", "origin/feature"], what="filtered")
    app.screenshot("filtered")
    click(app, ".nav .filter button[aria-label='Clear search']")
    app.wait_for(lambda: app.eval("return document.querySelector('.nav .filter input').value") == "", what="cleared")
    time.sleep(0.2)
    assert not rect_of(app, ".nav .row.ref .name", "feature")


# ---- tooltips over menus ----

# GTK waits this long before it shows a tooltip; the checks wait longer.
PAST_TOOLTIP_DELAY = 1.5


def popups(app):
    """The program's windows shown over the main one, as (width, height): a
    tooltip is such a window, and it takes the clicks made on it."""
    main = str(app.window("main")["xid"])
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=True,
                          timeout=10).stdout
    shown = []
    for m in re.finditer(r'^\s+(0x[0-9a-f]+) "[^"]*": \("brimwater-e2e" "brimwater-e2e"\)\s+(\d+)x(\d+)', tree, re.M):
        xid, w, h = m.group(1), int(m.group(2)), int(m.group(3))
        if int(xid, 16) == int(main) or w <= 1 or h <= 1:
            continue
        info = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True, timeout=10).stdout
        if "IsViewable" in info:
            shown.append((w, h))
    return shown


def row_point(app, name):
    """Window coordinates of the middle of a branch row's name."""
    at = app.wait_for(lambda: rect_of(app, ".nav .row.ref .name", name), what=f"row {name}")
    return int(at[0]), int(at[1]) + page_offset(app)


def pointer(xid, x, y, *then):
    """Moves the pointer to x, y and at once does `then` (xdotool words): no
    pause between the move and the input, as a quick hand makes none."""
    subprocess.run(["xdotool", "mousemove", "--window", xid, str(x), str(y), *then], check=True, timeout=10)


def menu_open(app):
    return app.eval("return !!document.querySelector('[role=menu]')")


def test_menu_over_a_row_takes_its_first_click(s):
    path = make_repo(s)
    app = s.start()
    ready(app, repo=True, settle=True)
    open_section(app, "Local")
    xid = app.focus("main")
    x, y = row_point(app, "feature")
    # A place with no title: the sidebar below its sections.
    bottom = app.eval("const r = document.querySelector('.nav').getBoundingClientRect(); return [r.left + 60, r.bottom - 30]")
    away = int(bottom[0]), int(bottom[1]) + page_offset(app)
    assert app.eval("return document.elementFromPoint(%d, %d).closest('[title]')" % (bottom[0], bottom[1])) is None

    # Each input made right as the pointer reaches the row: no tooltip shows
    # after it (with a right-click, over the menu it opened); once the pointer
    # moves on the row again, the row's own tooltip does.
    for what, then in [("a right-click", ["click", "3"]), ("a click", ["click", "1"]),
                       ("a key", ["key", "shift"]), ("a wheel turn", ["click", "5"])]:
        pointer(xid, *away)
        app.wait_for(lambda: popups(app) == [], what="no tooltip away from the rows")
        pointer(xid, x, y, *then)
        time.sleep(PAST_TOOLTIP_DELAY)
        assert popups(app) == [], f"a tooltip shows after {what}"
        if what == "a right-click":
            assert menu_open(app)
            app.key("Escape")
            app.wait_for(lambda: not menu_open(app), what="menu closed")
        pointer(xid, x + 8, y)
        app.wait_for(lambda: popups(app) != [], timeout=5, what=f"the row's tooltip after {what} and a move")

    # The menu's first entry takes the click made past the tooltip's delay.
    pointer(xid, *away)
    app.wait_for(lambda: popups(app) == [], what="no tooltip away from the rows")
    pointer(xid, x, y, "click", "3")
    app.wait_for(lambda: menu_open(app), what="branch menu")
    time.sleep(PAST_TOOLTIP_DELAY)
    app.screenshot("menu-past-tooltip-delay", settle=0)
    assert popups(app) == [], "a tooltip lies over the menu"
    first = app.eval("return document.querySelector('[role=menu] [role=menuitem]').textContent.trim()")
    assert first == "Check out feature", first
    at = app.eval("const r = document.querySelector('[role=menu] [role=menuitem]').getBoundingClientRect();"
                  "return [r.left + r.width / 2, r.top + r.height / 2]")
    pointer(xid, int(at[0]), int(at[1]) + page_offset(app), "click", "1")
    app.wait_for(lambda: current(app) == "feature", what="checked out from the menu")
    assert git(path, "branch", "--show-current").strip() == "feature"
    assert git(path, "rev-parse", "HEAD") == git(path, "rev-parse", "refs/heads/feature")
    app.screenshot("checked-out")
