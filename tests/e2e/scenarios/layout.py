"""The frame at small window sizes, and the look of the history views' rows and blocks."""
import json
import os
import subprocess
import time

from gitrepo import commit_all, git, write
from ui import hover, offset

REPO_ID = "5e1f00d0c0ffee03"

# The top bar's controls as the page lays them out: those not inside the
# window (`outside`), the texts that take two lines (`wrapped`), every
# control's name (`labels`) and the width of each item (`parts`).
BAR_CHECK = """
const bar = document.querySelector('.bar[role=toolbar]');
const W = innerWidth;
const controls = [...bar.querySelectorAll('button, [role=tab]')].filter(b => b.offsetParent !== null && !b.closest('.pop'));
const outside = controls.filter(b => { const r = b.getBoundingClientRect(); return r.left < 0 || r.right > W + 0.5 || r.width === 0; })
  .map(b => b.getAttribute('aria-label') || b.textContent.trim());
const wrapped = [];
const walk = document.createTreeWalker(bar, NodeFilter.SHOW_TEXT);
for (let n = walk.nextNode(); n; n = walk.nextNode()) {
  if (!n.textContent.trim() || n.parentElement.closest('.pop')) continue;
  const range = document.createRange(); range.selectNodeContents(n);
  const tops = new Set([...range.getClientRects()].filter(r => r.width > 1).map(r => Math.round(r.top)));
  if (tops.size > 1) wrapped.push(n.textContent.trim());
}
const labels = controls.map(b => b.getAttribute('aria-label') || b.textContent.trim().replace(/\\s+/g, ' '));
const parts = [...bar.children].map(c => [c.className.split(' ')[0], Math.round(c.getBoundingClientRect().width)]);
return {parts, outside, wrapped, labels, page: document.documentElement.scrollWidth, width: W,
        squeeze: bar.dataset.squeeze, barRight: bar.getBoundingClientRect().right};
"""


def make_repo(s, name="brimwater-desktop-client"):
    """A repository on a long branch name with a tag, a second branch and a
    local change, so every control of the bar and the working-tree row show."""
    repo = os.path.join(s.tmp, name)
    subprocess.run(["git", "init", "-q", "-b", "feature/top-bar-layout-at-small-sizes", repo], check=True)
    git(repo, "config", "user.name", "Ann Example")
    git(repo, "config", "user.email", "ann@example.com")
    t = 1_700_000_000
    write(repo, "README.md", "hello\n")
    commit_all(repo, "Initial commit", t)
    git(repo, "branch", "release/2026-spring")
    git(repo, "tag", "v1.0")
    for i in range(12):
        write(repo, "log.txt", f"line {i}\n")
        commit_all(repo, f"Change number {i} of the log\n\nWhy change {i} was made.", t + 100 + i)
    write(repo, "README.md", "hello\nlocal edit\n")
    return repo


def open_app(s, repo, name, settings=None):
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": name, "last_opened_at": 1}],
             "settings": {"show_gravatar": False, **(settings or {})}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval(
        "const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.commits.length > 0"
        " && document.querySelector('.graph .row[data-hash]') && !document.querySelector('.splash'))"),
        timeout=20, what="graph shown")
    return app


def test_top_bar_fits_small_windows(s):
    name = "brimwater-desktop-client"
    repo = make_repo(s, name)
    app = open_app(s, repo, name)
    # The highlighted branch brings the Check out button, the widest set of buttons.
    app.eval("__BRIMWATER_APP__.app.repo.branch.selected = {name: 'release/2026-spring', remote: false}; return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.bar .checkout')"), what="the check-out button")
    for width, height in ((880, 560), (900, 600), (1000, 700), (1180, 760)):
        app.resize(width, height)
        for view in ("code", "prs"):
            app.eval("__BRIMWATER_APP__.app.repo.view = %s; return 1" % json.dumps(view))
            app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(
                ".bar .checkout" if view == "code" else ".bar [title='git fetch --prune']")), what=f"{view} buttons")
            time.sleep(0.2)
            got = app.eval(BAR_CHECK)
            app.screenshot(f"{width}x{height}-{view}")
            where = f"{width} x {height}, {view}: {got}"
            assert got["width"] == width, where
            assert got["page"] <= width, where
            assert got["outside"] == [], where
            assert got["wrapped"] == [], where
            # Every control of the frame is there, whatever gave way.
            for label in ("Hide the sidebar", "Hide the working-tree panel", "Toggle focus mode", "Preferences"):
                assert label in got["labels"], (label, where)
            assert any("Code" in t for t in got["labels"]) and any("Pull Requests" in t for t in got["labels"]), where
            if view == "code":
                for label in ("Update", "Update options", "Push", "Stash"):
                    assert any(label == t or t.startswith(label + " ") for t in got["labels"]), (label, where)
            else:
                assert any(t.startswith("Fetch") for t in got["labels"]), where
        app.eval("__BRIMWATER_APP__.app.repo.view = 'code'; return 1")
        app.wait_for(lambda: app.eval("return !!document.querySelector('.graph .row.wip .subject')"), what="graph")
        # The working-tree row's text stays on one line.
        rows = app.eval("const r = document.querySelector('.graph .row.wip .subject'); return [r.offsetHeight, r.scrollHeight]")
        assert rows[0] == rows[1] and rows[0] < 24, (width, rows)
    # The bar gives way only as far as needed: at the default size without the
    # check-out button the names shrink, and the buttons keep their texts.
    app.eval("__BRIMWATER_APP__.app.repo.branch.selected = null; return 1")
    app.wait_for(lambda: app.eval("return !document.querySelector('.bar .checkout')"), what="no check-out button")
    time.sleep(0.2)
    assert app.eval("return document.querySelector('.bar[role=toolbar]').dataset.squeeze") in ("0", "1")
    assert app.eval("return [...document.querySelectorAll('.bar .label')].map(l => l.getBoundingClientRect().width > 20)") \
        == [True, True, True]
    app.screenshot("1180x760-code-no-checkout")
    app.eval("__BRIMWATER_APP__.app.repo.branch.selected = {name: 'release/2026-spring', remote: false}; return 1")
    # At the smallest size a real click reaches the last controls of the bar.
    app.resize(880, 560)
    for label, check in (("Hide the sidebar", "return !__BRIMWATER_APP__.app.navVisible"),
                         ("Show the sidebar", "return __BRIMWATER_APP__.app.navVisible")):
        rect = app.eval("const r = document.querySelector('.bar [aria-label=%s]').getBoundingClientRect();"
                        "return [r.left + r.width / 2, r.top + r.height / 2]" % json.dumps(label))
        app.click(int(rect[0]), int(rect[1]) + offset(app))
        app.wait_for(lambda: app.eval(check), what=f"{label} by a click")
    rect = app.eval("const r = document.querySelector('.bar [aria-label=Preferences]').getBoundingClientRect();"
                    "return [r.left + r.width / 2, r.top + r.height / 2]")
    app.click(int(rect[0]), int(rect[1]) + offset(app))
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=dialog][aria-label=Preferences]')"),
                 what="preferences by a click")
    app.screenshot("880x560-preferences")


def css_colour(app, expr):
    """The computed colour of a CSS colour text, as the page resolves it."""
    return app.eval("const d = document.createElement('div'); d.style.color = %s; document.body.append(d);"
                    "const c = getComputedStyle(d).color; d.remove(); return c" % expr)


def test_history_rows_blocks_labels_and_banner(s):
    name = "demo"
    repo = make_repo(s, name)
    # A branch whose one file is long, with a line wider than the pane.
    git(repo, "checkout", "-q", "-b", "wide")
    write(repo, "long.txt", "".join(f"line {i} " + ("x" * (300 if i == 3 else 0)) + "\n" for i in range(200)))
    commit_all(repo, "Long file", 1_700_001_000)
    git(repo, "checkout", "-q", "feature/top-bar-layout-at-small-sizes")
    app = open_app(s, repo, name, settings={"graph_all_branches": True})

    # Graph rows: subject and body, then the date right-aligned in 52 px; no author or hash columns.
    row = app.eval("""
      const row = document.querySelector('.graph .row[data-hash]');
      const r = row.getBoundingClientRect(), d = row.querySelector('.date').getBoundingClientRect();
      return {author: !!document.querySelector('.graph .row .author'), hash: !!document.querySelector('.graph .row .hash'),
              subject: row.querySelector('.msg').getBoundingClientRect().width, date: d.width,
              gap: Math.round(r.right - d.right), align: getComputedStyle(row.querySelector('.date')).textAlign}""")
    assert not row["author"] and not row["hash"], row
    assert row["date"] == 52 and row["align"] == "right" and row["gap"] == 12, row
    assert row["subject"] > 200, row
    app.screenshot("graph-rows")

    # Quoted texts as written, not upper-cased by the style.
    texts = app.eval("return [document.querySelector('.changes .label').innerText,"
                     " ...[...document.querySelectorAll('.changes .group')].map(g => g.innerText.split('\\n')[0].trim())]")
    assert texts[0] == "Changes" and "Staged" in texts[1] and texts[2].startswith("Changes"), texts
    # The sidebar's tags: the glyph is drawn, not left to a font that lacks it.
    app.eval("[...document.querySelectorAll('.nav .toggle, .toggle')].find(b => b.innerText.startsWith('Tags')).click(); return 1")
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.row.ref')].some(r => r.innerText.includes('v1.0'))"),
                 what="tag row")
    glyph = app.eval("const r = [...document.querySelectorAll('.row.ref')].find(r => r.innerText.includes('v1.0'));"
                     "const g = r.querySelector('.glyph svg'); return g ? g.getBoundingClientRect().width : 0")
    assert glyph == 10, glyph
    app.screenshot("sidebar-tag")
    # A commit's detail: "N changed files" as written.
    app.eval("document.querySelector('.graph .row[data-hash]').click(); return 1")
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.label')].some(l => /^\\d+ changed files?$/.test(l.innerText))"),
                 what="changed files label")

    # The comparison: a file's header stays at the top while its block scrolls by.
    app.eval("await __BRIMWATER_APP__.history.compareWithCurrent('wide'); return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.compare .line').length > 0"), what="comparison")
    app.eval("const s = document.querySelector('.compare .scroll');"
             "s.scrollTop = document.querySelector('.compare .head').offsetHeight + 1200; return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.compare .fhead.pin')"), what="pinned head")
    stuck = app.eval("""
      const s = document.querySelector('.compare .scroll'), r = s.getBoundingClientRect();
      const h = document.querySelector('.compare .fhead.pin');
      return {head: Math.round(h.getBoundingClientRect().top - r.top), path: h.innerText,
              wide: s.scrollWidth > s.clientWidth}""")
    assert stuck["head"] == 0 and "long.txt" in stuck["path"] and stuck["wide"], stuck
    app.screenshot("compare-scrolled")
    app.eval("document.querySelector('.compare .back').click(); return 1")

    # A stopped merge whose conflict is resolved: Continue takes the hover background.
    git(repo, "checkout", "-q", "-b", "clash", "HEAD~1")
    write(repo, "log.txt", "clash\n")
    commit_all(repo, "Clash", 1_700_002_000)
    git(repo, "checkout", "-q", "feature/top-bar-layout-at-small-sizes")
    git(repo, "stash", "-q")
    subprocess.run(["git", "-C", repo, "merge", "-q", "clash"], capture_output=True)
    write(repo, "log.txt", "resolved\n")
    git(repo, "add", "log.txt")
    app.eval("await __BRIMWATER_APP__.ops.refresh(); return 1")
    app.wait_for(lambda: app.eval("const b = [...document.querySelectorAll('.banner button')].find(b => b.innerText === 'Continue');"
                                  "return !!b && !b.disabled"), what="banner with Continue enabled")
    hover(app, ".banner button.primary")
    app.wait_for(lambda: app.eval("return document.querySelector('.banner button.primary').matches(':hover')"), what="hover")
    time.sleep(0.2)
    got = app.eval("return getComputedStyle(document.querySelector('.banner button.primary')).backgroundColor")
    assert got == css_colour(app, "'var(--bg-hover)'"), got
    app.screenshot("banner-continue-hover")


# ---- the side panes' chosen widths and the views of the centre pane -------

# Every visible control under `root`: those not inside the pane's width, and
# those in view that a click at their centre would not reach.
CONTROLS_INSIDE = """
const [paneSel, rootSel] = ARGS;
const pane = document.querySelector(paneSel).getBoundingClientRect();
const root = document.querySelector(rootSel);
const name = c => c.getAttribute('aria-label') || c.title || c.textContent.trim().replace(/\\s+/g, ' ') || c.placeholder;
const outside = [], covered = [], names = [];
for (const c of root.querySelectorAll('button, input, select, textarea, [role=tab], [role=radio]')) {
  if (c.offsetParent === null) continue;
  const r = c.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) continue;
  names.push(name(c));
  if (r.left < pane.left - 0.5 || r.right > pane.right + 0.5) { outside.push(name(c)); continue; }
  if (r.top < pane.top || r.bottom > pane.bottom) continue;
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  if (!hit || !c.contains(hit)) covered.push(name(c));
}
return {outside, covered, names, pane: [Math.round(pane.left), Math.round(pane.right)]};
"""

PR_DIFF = "".join(
    f"diff --git a/src/settings/panel_{f}.ts b/src/settings/panel_{f}.ts\n"
    f"index 111111{f}..222222{f} 100644\n--- a/src/settings/panel_{f}.ts\n+++ b/src/settings/panel_{f}.ts\n"
    "@@ -1,60 +1,60 @@\n"
    + "".join(f"-export const width_{f}_{k} = read('pane-{k}');\n+export const width_{f}_{k} = keep('pane-{k}');\n"
              for k in range(60))
    for f in range(3))


def pr_world():
    checks = [{"__typename": "CheckRun", "name": f"build ({os_name})", "status": "COMPLETED", "conclusion": "SUCCESS",
               "detailsUrl": "https://ci.example/build/1"} for os_name in ("linux", "macos", "windows")]
    item = {"number": 41, "title": "Keep the widths the user chose for the sidebar and the panel across window sizes",
            "author": {"login": "alice"}, "headRefName": "feature/keep-chosen-pane-widths-across-restarts",
            "baseRefName": "main", "state": "OPEN", "isDraft": False, "reviewDecision": "REVIEW_REQUIRED",
            "statusCheckRollup": checks}
    view = dict(item, body="A narrow window narrows what is drawn.\n\nThe stored widths stay as chosen, so a wider"
                " window brings them back.", mergeable="MERGEABLE", mergeStateStatus="CLEAN", additions=180,
                deletions=180, commits=[{"oid": "a"}], comments=[], reviews=[], reviewRequests=[],
                url="https://github.com/acme/app/pull/41")
    return {"accounts": ["acme"], "active": "acme", "owner": "acme", "prs": [{"list": item, "view": view, "diff": PR_DIFF}]}


def pane_widths(app):
    return app.eval("const a = __BRIMWATER_APP__.app; const w = s => Math.round(document.querySelector(s)"
                    ".getBoundingClientRect().width);"
                    "return [w('.body > .nav'), w('.body > aside.right'), w('.body > .center'), a.navWidth, a.rightWidth]")


def check_controls(app, root, where):
    got = app.eval("const ARGS = %s;" % json.dumps([".body > .center", root]) + CONTROLS_INSIDE)
    assert got["names"], (where, got)
    assert got["outside"] == [] and got["covered"] == [], (where, got)
    return got


def test_panes_and_centre_views_fit(s):
    from fakegh import FAKES, start_with_fake_gh
    repo = make_repo(s, "app")
    git(repo, "remote", "add", "origin", "https://github.com/acme/app.git")
    write(repo, "src/components/settings/notes-about-the-panel-widths.md", "# Notes\n\nnew file\n")
    app, state, log = start_with_fake_gh(s, repo, REPO_ID, pr_world())
    env = {"PATH": FAKES + ":" + os.environ["PATH"], "FAKE_GH_STATE": state, "FAKE_GH_LOG": log}
    untracked = "src/components/settings/notes-about-the-panel-widths.md"

    def centre(view):
        a = "__BRIMWATER_APP__.app"
        if view.startswith("viewer"):
            mode = view.split("-")[1]
            app.eval(f"const a = {a}; a.repo.view = 'code'; a.viewerMode = {json.dumps(mode)};"
                     f"a.repo.selected = {{kind: 'work', path: {json.dumps(untracked)}, section: 'untracked'}};"
                     "a.repo.centerView = 'file'; return 1")
            # The widest set of tools of each mode is there.
            ready = ("const t = document.querySelector('.viewer .toolbar'); return !!t && !!t.querySelector('.path')"
                     " && [...t.querySelectorAll('button')].some(b => b.textContent.trim() === %s)"
                     % json.dumps("Discard" if mode == "file" else "Unified"))
        elif view == "prlist":
            app.eval("[...document.querySelectorAll('.bar button')].find(b => b.textContent.trim() === 'Pull Requests')"
                     ".click(); return 1")
            ready = "return document.querySelectorAll('.prlist .card').length === 1"
        else:
            app.eval("[...document.querySelectorAll('.prlist .card')][0].click(); return 1")
            ready = ("const d = document.querySelector('.prview .diff');"
                     "return !!d && d.querySelectorAll('.line').length > 0 && d.clientHeight > 0")
        app.wait_for(lambda: app.eval(ready), timeout=20, what=view)

    sizes = ((1600, 1000), (1180, 760), (880, 560), (1600, 1000))
    for width, height in sizes:
        app.resize(width, height)
        want_nav, want_right = (170, 330) if width == 880 else (244, 360)
        app.wait_for(lambda: pane_widths(app)[:2] == [want_nav, want_right], what=f"panes drawn at {width}")
        # What the user chose stays, whatever the window draws.
        assert pane_widths(app)[3:] == [244, 360], (width, pane_widths(app))
        for view in ("viewer-file", "viewer-diff", "prlist", "prview"):
            centre(view)
            where = f"{width} x {height}, {view}"
            app.screenshot(f"panes-{width}x{height}-{view}")
            if view.startswith("viewer"):
                check_controls(app, ".viewer .toolbar", where)
                bar = app.eval("const t = document.querySelector('.viewer .toolbar');"
                               "const rows = new Set([...t.querySelectorAll('button, .where')].filter(b => b.offsetParent"
                               " !== null).map(b => { const r = b.getBoundingClientRect(); return Math.round((r.top + r.bottom) / 4); }));"
                               "return [t.offsetHeight, rows.size]")
                if width >= 1180:
                    assert bar == [40, 1], (where, bar)
            elif view == "prlist":
                got = check_controls(app, ".prlist", where)
                assert "Refresh" in got["names"], (where, got)
                search = app.eval("const r = document.querySelector('.prlist .search').getBoundingClientRect(),"
                                  " b = document.querySelector('.prlist [aria-label=Refresh]').getBoundingClientRect();"
                                  "return [Math.round(r.width), r.right <= b.left]")
                assert search[0] >= 100 and search[1], (where, search)
            else:
                check_controls(app, ".prview", where)
                # One scroller under the bar: the header scrolls away and the diff takes the pane.
                got = app.eval("""
                  const v = document.querySelector('.prview'), d = v.querySelector('.diff');
                  const bar = v.querySelector('.bar').getBoundingClientRect();
                  const space = v.getBoundingClientRect().bottom - bar.bottom;
                  d.scrollTop = v.querySelector('.above').offsetHeight;
                  await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
                  const top = d.getBoundingClientRect().top, bottom = d.getBoundingClientRect().bottom;
                  const lines = [...d.querySelectorAll('.line')].filter(l => {
                    const r = l.getBoundingClientRect(); return r.top >= top && r.bottom <= bottom; });
                  return {space: Math.round(space), scroller: d.clientHeight, lines: lines.length,
                          head: v.querySelector('.head').getBoundingClientRect().bottom <= top + 0.5,
                          pinned: !!v.querySelector('.fhead.pin'), rows: d.querySelectorAll('.vspace > .slot').length}""")
                assert got["scroller"] >= got["space"] - 20, (where, got)
                assert got["head"] and got["pinned"], (where, got)
                assert got["lines"] >= (got["scroller"] - 40) // 20 - 2, (where, got)
                # Still virtualised: 3 files of 121 lines, far fewer rows made.
                assert got["rows"] < 200, (where, got)
                app.screenshot(f"panes-{width}x{height}-prview-scrolled")
                app.eval("document.querySelector('.prview .diff').scrollTop = 0; return 1")
                app.wait_for(lambda: app.eval("return document.querySelector('.prview .diff').scrollTop === 0"
                                              " && !document.querySelector('.prview .fhead.pin')"), what="back at top")
        if width == 880:
            # The window's own write after a resize keeps the chosen widths.
            app.wait_for(lambda: (s.read_store().get("ui") or {}).get("right_width") is not None, timeout=10,
                         what="the panes written after the resize")
            assert {k: s.read_store()["ui"][k] for k in ("nav_width", "right_width")} == \
                {"nav_width": 244, "right_width": 360}, s.read_store()["ui"]

    # After a restart from the narrow window the chosen widths are back.
    app.resize(880, 560)
    app.wait_for(lambda: pane_widths(app)[:2] == [170, 330], what="panes drawn at 880 again")
    app.quit()
    assert app.wait_exit() == 0
    assert {k: s.read_store()["ui"][k] for k in ("nav_width", "right_width")} == {"nav_width": 244, "right_width": 360}
    app = s.start(env=env)
    app.wait_for(lambda: app.eval("const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready"
                                  " && !document.querySelector('.splash'))"), timeout=20, what="restarted")
    app.resize(1600, 1000)
    app.wait_for(lambda: pane_widths(app)[:2] == [244, 360], what="chosen widths after the restart")
    app.screenshot("panes-1600x1000-after-restart")
    app.quit()
    assert app.wait_exit() == 0
