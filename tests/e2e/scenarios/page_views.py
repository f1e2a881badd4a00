"""What the newer views show a user: an untracked nested repository in the
explorer, quick open's key cap and backdrop, and native tooltips that go once
what they named was clicked."""
import json
import os
import re
import subprocess
import time

from functools import partial

import gitrepo
from gitrepo import ON_ONE_DATE, served_with_feature, write
from ui import body_text, button, click_el, click_js, element, explorer_row as row, hover, open_files, point

git = partial(gitrepo.git, env=ON_ONE_DATE)


def make_repo(s):
    path = os.path.join(s.tmp, "views")
    git(s.tmp, "init", "-q", "-b", "main", path)
    git(path, "config", "user.name", "Tess Tester")
    git(path, "config", "user.email", "tess@example.com")
    write(path, "README.md", "# Views\n")
    for i in range(3):
        write(path, f"pkg{i}/mod.py", f"x = {i}\n")
    git(path, "add", "-A")
    git(path, "commit", "-q", "-m", "First")
    # A repository of its own inside the work tree, never added.
    inner = os.path.join(path, "vendor")
    git(path, "init", "-q", inner)
    write(inner, "lib.c", "int lib;\n")
    return path


def viewable_popups(app):
    """Top-level X windows shown besides the program's own windows: a tooltip is one."""
    own = {int(w["xid"]) for w in app.windows()}
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=10).stdout
    shown = []
    for xid in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
        if int(xid, 16) in own:
            continue
        info = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True, timeout=10).stdout
        if "IsViewable" in info:
            shown.append(xid)
    return shown


def test_nested_repository_is_untracked(s):
    path = make_repo(s)
    app = open_files(s, path)
    app.wait_for(lambda: app.eval(f"return !!document.querySelector({json.dumps(row('vendor'))})"), what="vendor row")
    got = app.eval(f"const r = document.querySelector({json.dumps(row('vendor'))});"
                   "return [r.title, r.classList.contains('ignored'), !!r.querySelector('.tag'),"
                   " r.querySelector('.letter') && r.querySelector('.letter').textContent,"
                   " r.querySelector('.letter') && r.querySelector('.letter').title, r.getAttribute('aria-expanded')]")
    assert got == ["vendor", False, False, "?", "Untracked", None], got
    app.screenshot("nested-untracked")


def test_quick_open_cap_and_backdrop(s):
    path = make_repo(s)
    app = open_files(s, path)
    app.key("ctrl+p")
    app.wait_for(lambda: app.eval("return document.activeElement && document.activeElement.placeholder") == "Go to file…",
                 what="quick open")
    assert app.eval("return [...document.querySelector('[role=dialog][aria-label=\"Go to file\"] .search').children]"
                    ".map(e => e.tagName.toLowerCase() + ':' + e.textContent.trim())") == ["span:", "input:", "kbd:esc"]
    app.screenshot("quick-open")
    # A real click on the dimmed window below the panel is the "Close" button.
    w = app.window("main")
    app.click(w["view_width"] // 2, w["height"] - 40)
    app.wait_for(lambda: not app.eval("return __BRIMWATER_APP__.app.quickOpen"), what="quick open closed")


def test_tooltip_goes_after_click(s):
    path = make_repo(s)
    app = open_files(s, path)
    app.wait_for(lambda: app.eval(f"return !!document.querySelector({json.dumps(row('pkg0'))})"), what="pkg0 row")
    assert viewable_popups(app) == []
    hover(app, row("pkg0"))
    # Twitch as a hand does, so GTK starts its tooltip timer.
    x, y = point(app, element(row("pkg0")))
    xid = app.focus("main")
    subprocess.run(["xdotool", "mousemove", "--window", xid, str(x + 2), str(y)], check=True, timeout=10)
    app.wait_for(lambda: len(viewable_popups(app)) == 1, timeout=10, what="the folder's tooltip")
    app.screenshot("tooltip-shown")
    # The click opens the folder. Until the pointer moves no tooltip shows:
    # GTK's tooltip delay is 500 ms, and past it none came back.
    subprocess.run(["xdotool", "click", "1"], check=True, timeout=10)
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.explorerDirs.includes('pkg0')"), what="pkg0 open")
    time.sleep(1.0)
    app.screenshot("tooltip-after-click")
    assert viewable_popups(app) == []
    # Moved, the pointer is still on the folder's row: the tooltip that shows is that row's.
    top = y - (app.window("main")["height"] - app.window("main")["view_height"])
    assert app.eval("return document.elementFromPoint(%d, %d).closest('[title]').title" % (x + 2, top)) == "pkg0"
    for dx in (1, 2, 1):
        subprocess.run(["xdotool", "mousemove", "--window", xid, str(x + dx), str(y)], check=True, timeout=10)
        time.sleep(0.3)
    app.wait_for(lambda: len(viewable_popups(app)) == 1, timeout=10, what="the folder's tooltip again")
    # Tooltips still come for what the pointer reaches next.
    hover(app, row("pkg1"))
    x1, y1 = point(app, element(row("pkg1")))
    subprocess.run(["xdotool", "mousemove", "--window", xid, str(x1 + 2), str(y1)], check=True, timeout=10)
    app.wait_for(lambda: len(viewable_popups(app)) == 1, timeout=10, what="the next folder's tooltip")
    app.screenshot("tooltip-next")


def test_account_fix_reloads_the_hub(s):
    """bob is active and cannot see acme's repository: the hub says so. A push
    refused with 403 offers acme; once the retry pushed as acme, the hub holds
    acme's list without a Refresh."""
    from git_remote import LoopbackRemote, use_fake_gh_credentials
    from fakegh import pr_item, read_world, start_hub, world

    root, repo = served_with_feature(s)
    state = os.path.join(s.tmp, "gh-world.json")
    write(s.tmp, "gh-world.json", json.dumps(world(accounts=("bob", "acme"), active="bob",
                                              prs=[pr_item(5, "Keep the panes", "feat/panes")])))
    remote = LoopbackRemote(root=root, state=state)
    try:
        remote.route_github(repo)
        use_fake_gh_credentials(repo)
        app, state, log = start_hub(s, repo, read_world(state))
        click_js(app, button("Pull Requests"))
        app.wait_for(lambda: app.eval("const p = __BRIMWATER_APP__.app.repo.prs;"
                                      " return p.loaded && !p.loading && p.error") or False, timeout=20,
                     what="the list refused as bob")
        assert "Could not resolve to a Repository" in app.eval("return __BRIMWATER_APP__.app.repo.prs.error")
        app.screenshot("account-refused-hub")
        click_js(app, button("Code"))
        app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.view") == "code", what="code view")
        # The push of "feature" from the sidebar's menu.
        open_local = ("const t = [...document.querySelectorAll('.nav .head .toggle')].find(b =>"
                      " b.querySelector('.title').textContent.trim() === 'Local');"
                      "return !!t && t.getAttribute('aria-expanded') === 'true'")
        if not app.eval(open_local):
            click_js(app, "[...document.querySelectorAll('.nav .head .toggle .title')]"
                                ".find(e => e.textContent.trim() === 'Local')")
            app.wait_for(lambda: app.eval(open_local), what="Local open")
        feature = "[...document.querySelectorAll('.nav .row.ref .name')].find(e => e.textContent.trim() === 'feature')"
        app.wait_for(lambda: app.eval(f"return !!{feature}"), what="feature in the sidebar")
        click_js(app, feature, button=3)
        click_js(app, "[...document.querySelectorAll('.menu .item .label')]"
                            ".find(e => e.textContent.trim() === 'Push')")
        app.wait_for(lambda: app.eval("return !!document.querySelector('.choice')"), timeout=30,
                     what="the account-fix dialog")
        click_js(app, "document.querySelector('.choice')")
        app.wait_for(lambda: app.eval("const p = __BRIMWATER_APP__.app.repo.prs;"
                                      " return p.error === null && !p.loading && p.list.length === 1"),
                     timeout=30, what="the list read again as acme")
        click_js(app, button("Pull Requests"))
        app.wait_for(lambda: app.eval("return document.querySelectorAll('.prlist .card').length") == 1,
                     what="acme's pull request listed")
        assert "Couldn't load pull requests" not in body_text(app)
        app.screenshot("account-fixed-hub")
        app.quit()
        app.wait_exit()
    finally:
        remote.stop()


def test_tab_follows_the_diff_shown(s):
    path = make_repo(s)
    write(path, "pkg1/mod.py", "x = 10\n")
    app = open_files(s, path, {"changes_layout": "flat"})
    # The editor's tabs are the ones that carry a path.
    tab = "return [...document.querySelectorAll('[role=tab][data-path][aria-selected=true]')].map(t => t.dataset.path)"
    for name, path in (("pkg1/mod", "pkg1/mod.py"), ("READ", "README.md")):
        app.key("ctrl+p")
        app.wait_for(lambda: app.eval("return document.activeElement && document.activeElement.placeholder")
                     == "Go to file…", what="quick open")
        app.type_text(name)
        app.wait_for(lambda: app.eval("const r = document.querySelector('.row.on'); return r && r.title") == path,
                     what=f"{path} first")
        app.key("Return")
        app.wait_for(lambda: app.eval(tab) == [path], what=f"{path} in the editor")
    # The changes list shows mod.py's diff: its tab is the one marked.
    click_el(app, '.changes .file[data-path="pkg1/mod.py"][data-section="unstaged"]')
    app.wait_for(lambda: app.eval("const s = __BRIMWATER_APP__.app.repo.selected; return s && s.path") == "pkg1/mod.py",
                 what="mod.py's diff")
    app.wait_for(lambda: app.eval(tab) == ["pkg1/mod.py"], what="mod.py's tab marked")
    app.screenshot("tab-follows-diff")
