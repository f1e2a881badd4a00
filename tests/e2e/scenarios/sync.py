"""Sync and operations in the real window: push, pull, the operation banner,
cherry-pick, the branch switcher and the pull-mode menu."""
import json
import os
import subprocess
import time

import gitrepo
from gitrepo import isolated
from ui import click_el, click_text, idle, offset, open_menu, ready

REPO_ID = "5e1f00d0c0ffee02"


def git(s, cwd, *args):
    """git as Ada, with the session's folder as its home."""
    return gitrepo.git(cwd, *args, env=isolated(HOME=s.tmp, LC_ALL="C", GIT_AUTHOR_NAME="Ada",
                                                 GIT_AUTHOR_EMAIL="ada@example.com", GIT_COMMITTER_NAME="Ada",
                                                 GIT_COMMITTER_EMAIL="ada@example.com")).strip()


def commit(s, cwd, name, text, msg):
    with open(os.path.join(cwd, name), "w", encoding="utf-8") as f:
        f.write(text)
    git(s, cwd, "add", "--", name)
    git(s, cwd, "commit", "-q", "-m", msg)


def setup(s, theme=None):
    """A working clone of a bare remote with one pushed commit, and the store
    pointing at it. Background fetch is off so nothing runs unasked."""
    remote = os.path.join(s.tmp, "origin.git")
    work = os.path.join(s.tmp, "work")
    git(s, s.tmp, "init", "-q", "--bare", "-b", "main", remote)
    git(s, s.tmp, "clone", "-q", remote, work)
    for c in (work,):
        git(s, c, "config", "user.name", "Ada")
        git(s, c, "config", "user.email", "ada@example.com")
    commit(s, work, "README.md", "hello\n", "First commit")
    git(s, work, "push", "-q", "-u", "origin", "main")
    settings = {"auto_fetch": False}
    if theme:
        settings["theme"] = theme
    store = {"repos": [{"id": REPO_ID, "path": work, "display_name": "work", "last_opened_at": 1}],
             "settings": settings}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    return remote, work


def other_clone(s, remote):
    path = os.path.join(s.tmp, "other")
    git(s, s.tmp, "clone", "-q", remote, path)
    return path


def click_until(app, selector, text, started, tries=3):
    """Clicks until `started()` holds: without a window manager the first click
    after a start can go to activating the window, and a loaded machine may
    take longer than the settle time to take it."""
    for _ in range(tries):
        click_text(app, selector, text)
        try:
            app.wait_for(started, timeout=5, what="the click to take")
            return
        except Exception:
            continue
    raise AssertionError(f"clicking {text!r} started nothing")


def refresh(app):
    app.eval("await __BRIMWATER_APP__.ops.refresh(); return 1")


def watch_toasts(app):
    """Records every toast text as it appears: a toast shows for a few seconds
    only, and a slow machine may poll past it."""
    app.eval("""window.__toasts = [];
      const seen = () => {
        const t = document.querySelector('.toast')?.innerText;
        if (t && __toasts[__toasts.length - 1] !== t) __toasts.push(t);
      };
      new MutationObserver(seen).observe(document.body, {childList: true, subtree: true, characterData: true});
      seen(); return 1""")


def toasts(app):
    return app.eval("return window.__toasts") or []


def wait_toast(app, text, since=0):
    """Waits until a toast holding `text` has shown, at or after the `since`-th one."""
    try:
        app.wait_for(lambda: any(text in t for t in toasts(app)[since:]), what=f"a toast {text!r}")
    except Exception:
        raise AssertionError(f"no toast {text!r}; seen {toasts(app)!r}")


def upstream(s, work, branch):
    try:
        return git(s, work, "rev-parse", "--abbrev-ref", f"{branch}@{{upstream}}")
    except AssertionError:
        return None


def test_push_new_branch_sets_upstream(s):
    remote, work = setup(s)
    git(s, work, "switch", "-q", "-c", "feature/login")
    commit(s, work, "login.txt", "x\n", "Add login")
    app = s.start()
    ready(app, repo=True, settle=True)
    refresh(app)
    assert app.eval("return document.querySelector('.branch-chip')?.innerText.trim()") == "feature/login"
    app.screenshot("before-push")
    watch_toasts(app)
    # The push has begun once the page is busy, a toast came, or git already
    # holds the upstream: a click is repeated only when none of them happened.
    pushed = lambda: upstream(s, work, "feature/login") == "origin/feature/login"
    click_until(app, "button.primary", "Push",
                lambda: app.eval("return __BRIMWATER_APP__.app.busy") or toasts(app) or pushed())
    app.wait_for(pushed, timeout=30, what="the upstream set in git")
    idle(app)
    assert git(s, remote, "rev-parse", "refs/heads/feature/login") == git(s, work, "rev-parse", "HEAD")
    wait_toast(app, "Pushed to feature/login")
    app.screenshot("pushed")
    # Pushing again with nothing ahead runs nothing.
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.ab?.ahead") == 0, what="counts after push")
    before = len(toasts(app))
    click_until(app, "button.primary", "Push", lambda: len(toasts(app)) > before)
    wait_toast(app, "Nothing to push — already up to date", since=before)
    assert git(s, remote, "rev-parse", "refs/heads/feature/login") == git(s, work, "rev-parse", "HEAD")


def test_pull_after_remote_change_and_pull_modes(s):
    remote, work = setup(s, theme="light")
    other = other_clone(s, remote)
    commit(s, other, "news.txt", "news\n", "Remote news")
    git(s, other, "push", "-q")
    app = s.start()
    ready(app, repo=True, settle=True)
    watch_toasts(app)
    # The pull-mode menu: the three modes, the saved one marked.
    open_menu(app, "button[aria-label='Update options']", ".pull-menu")
    text = app.eval("return document.querySelector('.pull-menu').innerText")
    for part in ("Fetch only (don't change my branch)", "How Update integrates incoming commits",
                 "Merge (fast-forward when possible)", "Fast-forward only", "Rebase my commits on top"):
        assert part in text, (part, text)
    app.screenshot("pull-menu-light")
    # Fetch only: the count appears on Update, the branch stays.
    click_text(app, ".pull-menu button", "Fetch only")
    idle(app)
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.ab?.behind") == 1, what="one behind")
    assert "Bring in 1 commit by merging" in app.eval("return [...document.querySelectorAll('button')].find(b => b.innerText.includes('Update')).title")
    app.screenshot("behind-one-light")
    click_text(app, "button.main", "Update")
    idle(app)
    app.wait_for(lambda: git(s, work, "rev-parse", "HEAD") == git(s, remote, "rev-parse", "main"), what="pulled")
    wait_toast(app, "")
    assert os.path.exists(os.path.join(work, "news.txt"))
    app.screenshot("pulled-light")


def test_merge_conflict_shows_banner_and_abort(s):
    remote, work = setup(s)
    git(s, work, "switch", "-q", "-c", "other")
    commit(s, work, "README.md", "theirs\n", "Their change")
    git(s, work, "switch", "-q", "main")
    commit(s, work, "README.md", "ours\n", "Our change")
    before = git(s, work, "rev-parse", "HEAD")
    app = s.start()
    ready(app, repo=True, settle=True)
    watch_toasts(app)
    app.eval("__BRIMWATER_APP__.ops.mergeBranch('other'); return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.banner[role=status]')?.innerText.includes('Merge in progress')"),
                 timeout=20, what="the banner")
    text = app.eval("return document.querySelector('.banner[role=status]').innerText")
    assert "1 file still conflicted. Resolve it and stage the result, then continue." in text, text
    assert "Skip commit" not in text
    assert app.eval("return [...document.querySelectorAll('.banner[role=status] button')].find(b => b.innerText === 'Continue').disabled")
    app.screenshot("merge-conflict-banner")
    click_text(app, ".banner[role=status] button", "Abort")
    app.wait_dialog()
    app.screenshot("abort-question")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: not app.eval("return !!document.querySelector('.banner[role=status]')"), timeout=20, what="banner gone")
    assert git(s, work, "rev-parse", "HEAD") == before
    assert git(s, work, "status", "--porcelain") == ""
    wait_toast(app, "Aborted the merge")
    app.screenshot("merge-aborted")


def test_cherry_pick_conflict_then_continue(s):
    remote, work = setup(s)
    git(s, work, "switch", "-q", "-c", "topic")
    commit(s, work, "README.md", "topic\n", "Topic edit")
    pick = git(s, work, "rev-parse", "HEAD")
    git(s, work, "switch", "-q", "main")
    commit(s, work, "README.md", "main\n", "Main edit")
    app = s.start()
    ready(app, repo=True, settle=True)
    watch_toasts(app)
    app.eval("__BRIMWATER_APP__.ops.cherryPick(%s); return 1" % json.dumps(pick))
    app.wait_for(lambda: app.eval("return document.querySelector('.banner[role=status]')?.innerText ?? ''").startswith("Cherry-pick in progress"),
                 timeout=20, what="the cherry-pick banner")
    assert "Skip commit" in app.eval("return document.querySelector('.banner[role=status]').innerText")
    # Resolved and staged outside: the banner turns to "resolved" and Continue finishes it.
    with open(os.path.join(work, "README.md"), "w", encoding="utf-8") as f:
        f.write("both\n")
    git(s, work, "add", "README.md")
    refresh(app)
    app.wait_for(lambda: "Conflicts are resolved. Continue to finish the cherry-pick." in
                 app.eval("return document.querySelector('.banner[role=status]')?.innerText ?? ''"), what="resolved")
    app.screenshot("cherry-pick-resolved")
    click_text(app, ".banner[role=status] button", "Continue")
    idle(app)
    app.wait_for(lambda: not app.eval("return !!document.querySelector('.banner[role=status]')"), timeout=20, what="banner gone")
    assert git(s, work, "log", "-1", "--format=%s") == "Topic edit"
    wait_toast(app, "Continued the cherry-pick")


def test_branch_switcher_filters_and_switches(s):
    remote, work = setup(s)
    git(s, work, "branch", "dev")
    other = other_clone(s, remote)
    git(s, other, "switch", "-q", "-c", "remote-only")
    commit(s, other, "r.txt", "r\n", "Remote only")
    git(s, other, "push", "-q", "-u", "origin", "remote-only")
    git(s, work, "fetch", "-q")
    app = s.start()
    ready(app, repo=True, settle=True)
    open_menu(app, ".branch-chip", ".branch-menu")
    names = app.eval("return [...document.querySelectorAll('.branch-menu .rows .entry')].map(e => e.innerText.trim())")
    assert names and all("remote-only" not in n for n in names), names
    app.screenshot("switcher-open")
    app.type_text("remote")
    app.wait_for(lambda: "Remote" in app.eval("return document.querySelector('.branch-menu').innerText"), what="remote group")
    app.screenshot("switcher-filtered")
    click_text(app, ".branch-menu .rows .entry", "remote-only")
    idle(app)
    app.wait_for(lambda: git(s, work, "branch", "--show-current") == "remote-only", timeout=20, what="switched")
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.status?.branch") == "remote-only", what="page follows")
    # The context menu of a branch in the drop-down.
    open_menu(app, ".branch-chip", ".branch-menu")
    click_text(app, ".branch-menu .rows .entry", "dev", button=3)
    app.wait_for(lambda: "Check out dev" in app.eval("return document.body.innerText"), what="the context menu")
    app.screenshot("branch-context-menu")


def test_ref_picker_keys_and_limits(s):
    remote, work = setup(s)
    app = s.start()
    ready(app, repo=True, settle=True)
    names = [f"feature/item-{i:03d}" for i in range(350)] + ["main", "release"]
    app.eval("window.__pk = __BRIMWATER_APP__.ops.openRefPicker('Branches', %s, 'release'); return 1" % json.dumps(names))
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder ?? ''") == "Search branches… (352)",
                 what="the focused search")
    # 350 matches: 300 listed (only those in view are drawn) and the rest counted.
    app.type_text("item")
    app.wait_for(lambda: "+50 more — keep typing to narrow." in app.eval("return document.body.innerText"), what="the more row")
    drawn = app.eval("return document.querySelectorAll('[role=dialog] .row').length")
    assert 0 < drawn < 60, drawn
    assert app.eval("return document.querySelector('[role=dialog] .rows').style.height") == "9000px"
    app.screenshot("ref-picker-more")
    # No match: Enter does nothing; the first match is chosen even while another row is current.
    app.key("ctrl+a")
    app.type_text("zzz")
    app.wait_for(lambda: "No matches" in app.eval("return document.body.innerText"), what="no matches")
    app.key("Return")
    assert app.eval("return __pk.picked") == []
    app.key("ctrl+a")
    app.type_text("e")
    app.wait_for(lambda: "No matches" not in app.eval("return document.body.innerText"), what="matches again")
    app.screenshot("ref-picker-list")
    app.key("Return")
    app.wait_for(lambda: app.eval("return __pk.picked") == ["feature/item-000"], what="first match chosen")
    assert app.eval("return !!document.querySelector('[role=dialog][aria-label=Branches]')") is False


def push_button(app):
    return app.eval("const b = [...document.querySelectorAll('button.primary')].find(b => b.textContent.includes('Push'));"
                    " return b ? [b.disabled, b.title, b.querySelector('.count')?.textContent ?? null] : null")


def test_push_without_a_remote(s):
    work = os.path.join(s.tmp, "alone")
    git(s, s.tmp, "init", "-q", "-b", "main", work)
    commit(s, work, "a.txt", "a\n", "First")
    commit(s, work, "b.txt", "b\n", "Second")
    store = {"repos": [{"id": REPO_ID, "path": work, "display_name": "alone", "last_opened_at": 1}],
             "settings": {"auto_fetch": False}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    app = s.start()
    ready(app, repo=True, settle=True)
    app.wait_for(lambda: (push_button(app) or [False])[0], what="Push disabled")
    assert push_button(app) == [True, "There's no remote to push to", None], push_button(app)
    # The pointer over the disabled button: its tooltip says why.
    x, y = app.eval("const r = [...document.querySelectorAll('button.primary')].find(b =>"
                    " b.textContent.includes('Push')).getBoundingClientRect();"
                    " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]")
    xid = app.focus()
    subprocess.run(["xdotool", "mousemove", "--window", xid, str(x), str(y + offset(app))], check=True, timeout=10)
    time.sleep(1.5)
    app.screenshot("no-remote")
    # A remote added outside: the next refresh offers Push again, with the count.
    remote = os.path.join(s.tmp, "origin.git")
    git(s, s.tmp, "init", "-q", "--bare", "-b", "main", remote)
    git(s, work, "remote", "add", "origin", remote)
    refresh(app)
    app.wait_for(lambda: push_button(app) == [False, "Push 2 commits (marked ↑ in the graph)", "2"],
                 what="Push offered")
    watch_toasts(app)
    click_until(app, "button.primary", "Push", lambda: toasts(app) or upstream(s, work, "main"))
    app.wait_for(lambda: upstream(s, work, "main") == "origin/main", timeout=30, what="pushed")
    wait_toast(app, "Pushed to main")
    app.screenshot("remote-added-pushed")


def test_stash_and_switch_blocked_by_untracked_files(s):
    remote, work = setup(s)
    git(s, work, "switch", "-q", "-c", "feature")
    commit(s, work, "notes.txt", "tracked on feature\n", "Add notes")
    git(s, work, "switch", "-q", "main")
    with open(os.path.join(work, "notes.txt"), "w", encoding="utf-8") as f:
        f.write("mine, untracked\n")
    app = s.start()
    ready(app, repo=True, settle=True)
    watch_toasts(app)
    open_menu(app, ".branch-chip", ".branch-menu")
    click_text(app, ".branch-menu .rows .entry", "feature")
    app.wait_for(lambda: "Switch to" in app.eval("return document.querySelector('[role=dialog]')?.innerText ?? ''"),
                 what="the blocked-switch dialog")
    assert "notes.txt" in app.eval("return document.querySelector('[role=dialog]').innerText")
    click_text(app, "[role=dialog] button", "Stash & switch")
    idle(app)
    wait_toast(app, "untracked working tree files would be overwritten")
    shown = toasts(app)[-1]
    assert "notes.txt" in shown and "No local changes to save" not in shown, shown
    app.screenshot("untracked-blocks-switch")
    assert git(s, work, "branch", "--show-current") == "main"
    assert git(s, work, "stash", "list") == ""
    with open(os.path.join(work, "notes.txt"), encoding="utf-8") as f:
        assert f.read() == "mine, untracked\n"


OTHER_ID = "5e1f00d0c0ffee03"


def hold_pushes(s, remote):
    """The remote's pre-receive hook marks that a push arrived, then waits
    for a go file before it lets it in (for a minute at most, so a broken run
    ends). Answers (arrived, go) paths; remove both before the next push."""
    arrived = os.path.join(s.tmp, "push-arrived")
    go = os.path.join(s.tmp, "push-go")
    hook = os.path.join(remote, "hooks", "pre-receive")
    with open(hook, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\ncat >/dev/null\n: > '%s'\ni=0\n"
                "while [ ! -e '%s' ]; do i=$((i+1)); [ $i -gt 1200 ] && exit 1; sleep 0.05; done\n"
                "exit 0\n" % (arrived, go))
    os.chmod(hook, 0o755)
    return arrived, go


def switch_to(app, path, repo_id):
    """The top bar's repository menu, as a user switches."""
    click_el(app, ".repo-chip")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.repo-btn')"), what="the repository menu")
    # By its name: while a menu is open its entries' titles are held.
    click_el(app, ".repo-btn", text=os.path.basename(path))
    # The pointer off the menu, so no tooltip of its entry stays in the shots.
    xid = app.focus()
    subprocess.run(["xdotool", "mousemove", "--window", xid, "600", str(app.window("main")["height"] - 60)],
                   check=True, timeout=10)
    app.wait_for(lambda: app.eval("const a = __BRIMWATER_APP__.app;"
                                  " return a.activeRepoId === %s && !!a.repo.status && !!a.repo.ab" % json.dumps(repo_id)),
                 what=f"{repo_id} shown and read")


def test_push_after_switch(s):
    """A push that ends after the user switched away and back, and one that
    ends while the user is still away: the toast shows (naming the repository
    in the second case) and "Push 1" goes once the push is in."""
    remote, work = setup(s)
    other = os.path.join(s.tmp, "other")
    git(s, s.tmp, "init", "-q", "-b", "main", other)
    commit(s, other, "o.txt", "o\n", "Other")
    store = s.read_store()
    store["repos"].append({"id": OTHER_ID, "path": other, "display_name": "other", "last_opened_at": 2})
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    arrived, go = hold_pushes(s, remote)
    commit(s, work, "one.txt", "1\n", "One")
    app = s.start()
    ready(app, repo=True, settle=True)
    app.wait_for(lambda: (push_button(app) or [None] * 3)[2] == "1", what="Push 1")
    watch_toasts(app)

    # Away and back while the remote holds the push.
    click_until(app, "button.primary", "Push", lambda: os.path.exists(arrived))
    switch_to(app, other, OTHER_ID)
    switch_to(app, work, REPO_ID)
    # Read again on the way back, before the push is in: still one to push.
    assert push_button(app)[2] == "1", push_button(app)
    assert toasts(app) == [], toasts(app)
    app.screenshot("back-while-pushing")
    with open(go, "w", encoding="utf-8"):
        pass
    wait_toast(app, "Pushed to main")
    app.wait_for(lambda: push_button(app) is not None and push_button(app)[2] is None, what="Push 1 gone")
    assert git(s, remote, "rev-parse", "refs/heads/main") == git(s, work, "rev-parse", "HEAD")
    app.screenshot("pushed-after-switch-back")

    # Still away when the push is in: the toast names the repository, and
    # the next show reads it again.
    idle(app)
    os.remove(arrived)
    os.remove(go)
    commit(s, work, "two.txt", "2\n", "Two")
    refresh(app)
    app.wait_for(lambda: (push_button(app) or [None] * 3)[2] == "1", what="Push 1 again")
    before = len(toasts(app))
    click_until(app, "button.primary", "Push", lambda: os.path.exists(arrived))
    switch_to(app, other, OTHER_ID)
    with open(go, "w", encoding="utf-8"):
        pass
    wait_toast(app, "In work: Pushed to main", since=before)
    idle(app)
    assert app.eval("return __BRIMWATER_APP__.app.activeRepoId") == OTHER_ID
    app.screenshot("pushed-while-away")
    switch_to(app, work, REPO_ID)
    app.wait_for(lambda: push_button(app) is not None and push_button(app)[2] is None, what="Push 1 gone on return")
    assert git(s, remote, "rev-parse", "refs/heads/main") == git(s, work, "rev-parse", "HEAD")
