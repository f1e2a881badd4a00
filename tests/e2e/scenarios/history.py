"""History views: the commit graph, a commit's detail and files, a file's history, a branch comparison."""
import json
import os
import subprocess
import time

from gitrepo import commit_all, git, write
from ui import click_el

REPO_ID = "5e1f00d0c0ffee02"


def make_repo(s, filler=90):
    """main with a merged feature branch and a tag, an unmerged topic branch, a
    renamed file and a name with a space; `filler` more commits on main make
    the log longer than the window."""
    repo = os.path.join(s.tmp, "demo")
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
    git(repo, "config", "user.name", "Ann Example")
    git(repo, "config", "user.email", "ann@example.com")
    t = 1_700_000_000
    write(repo, "README.md", "hello\n")
    write(repo, "src/old name.txt", "one\ntwo\n")
    commit_all(repo, "Initial commit", t)
    for i in range(filler):
        write(repo, "log.txt", f"line {i}\n")
        commit_all(repo, f"Filler change {i}", t + 100 + i)
    t += 10_000
    git(repo, "checkout", "-q", "-b", "feature")
    write(repo, "feature.txt", "feature\n")
    commit_all(repo, "Add feature file\n\nThe body of the feature commit.", t)
    git(repo, "mv", "src/old name.txt", "src/new name.txt")
    commit_all(repo, "Rename the spaced file", t + 10)
    git(repo, "checkout", "-q", "main")
    write(repo, "README.md", "hello\nmain side\n")
    commit_all(repo, "Main side change", t + 20)
    env = dict(os.environ, GIT_AUTHOR_DATE=f"{t + 30} +0000", GIT_COMMITTER_DATE=f"{t + 30} +0000")
    git(repo, "merge", "-q", "--no-ff", "feature", "-m", "Merge branch 'feature'", env=env)
    git(repo, "tag", "v1.0")
    git(repo, "checkout", "-q", "-b", "topic", "HEAD~1")
    write(repo, "topic.txt", "topic\n")
    commit_all(repo, "Topic work", t + 40)
    git(repo, "checkout", "-q", "main")
    write(repo, "README.md", "hello\nmain side\nlatest\n")
    commit_all(repo, "Latest on main", t + 50)
    return repo


def store_with(s, repo, settings=None, ui=None):
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": "demo", "last_opened_at": 1}]}
    store["settings"] = {"show_gravatar": False, **(settings or {})}
    if ui:
        store["ui"] = ui
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)


def open_app(s, repo, settings=None, ui=None):
    store_with(s, repo, settings, ui)
    app = s.start()
    app.wait_for(lambda: app.eval(
        "const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.commits.length > 0"
        " && document.querySelector('.graph .row[data-hash]') && !document.querySelector('.splash'))"),
        timeout=20, what="graph shown")
    return app


def row_selector(subject):
    return "[...document.querySelectorAll('.graph .row[data-hash]')].find(r => r.innerText.includes(%s))" % json.dumps(subject)


def click_row(app, subject, button=1):
    rect = app.eval("const r = %s.getBoundingClientRect(); return [r.left + 420, r.top + r.height / 2]" % row_selector(subject))
    w = app.window("main")
    app.click(int(rect[0]), int(rect[1]) + (w["height"] - w["view_height"]), button=button)


# Pixels of the lane drawing around a row: `probe(row, x, y)` gives the RGBA
# at lane-area x and y from the row's top (from whichever tile of the drawing
# holds that point), `rgb(name)` a theme colour.
CANVAS_PROBE = """
const dpr = window.devicePixelRatio || 1, tiles = [...document.querySelectorAll('.graph canvas.lanes')];
const probe = (row, x, y) => {
  const at = row.offsetTop + y, cv = tiles.find(c => c.offsetTop <= at && at < c.offsetTop + c.offsetHeight);
  // A tile covers only the columns it draws into; nothing is painted beside it.
  if (x < cv.offsetLeft || x >= cv.offsetLeft + cv.offsetWidth) return [0, 0, 0, 0];
  return [...cv.getContext('2d').getImageData(Math.round((x - cv.offsetLeft) * dpr), Math.round((at - cv.offsetTop) * dpr), 1, 1).data];
};
// Lane 0's centre: the label column's width (it narrows with the pane) and the padding.
const lane0 = parseFloat(document.querySelector('.graph .row[data-hash] .labels').style.width) + 16;
const rgb = name => { const c = document.createElement('canvas').getContext('2d'); c.fillStyle = getComputedStyle(tiles[0]).getPropertyValue(name).trim(); c.fillRect(0, 0, 1, 1); return [...c.getImageData(0, 0, 1, 1).data]; };
const near = (a, b, tol = 8) => a.every((v, i) => Math.abs(v - b[i]) <= tol);
"""


def tabs(app):
    return app.eval("return [...document.querySelectorAll('.graph .tab')].map(t => t.textContent.trim())")


def test_graph_of_branches_merges_and_tags(s):
    repo = make_repo(s)
    total = int(git(repo, "rev-list", "--count", "HEAD"))
    app = open_app(s, repo, {"show_avatars": False})
    assert app.eval("return __BRIMWATER_APP__.app.repo.commits.length") == total
    # Only the rows in view are in the page, and a few drawing tiles for them.
    rows = app.eval("return document.querySelectorAll('.graph .row[data-hash]').length")
    assert 10 < rows < 50, rows
    assert 1 <= app.eval("return document.querySelectorAll('.graph canvas.lanes').length") <= 5
    head = app.eval("return document.querySelector('.graph .bar').innerText")
    assert "main" in head and "current branch" in head, head
    # The current branch: its tags and branches, not the unmerged topic.
    assert {"main", "⌖v1.0", "feature"} <= set(tabs(app)), tabs(app)
    assert "topic" not in tabs(app)
    # The merge row's second parent leaves in the row below it, curving from
    # lane 0 towards lane 1; the HEAD commit's node is gold.
    assert app.eval(CANVAS_PROBE + "const r = %s; for (let y = 30; y < 63; y++) for (let x = lane0 + 4; x <= lane0 + 12; x++)"
                    " if (probe(r, x, y)[3] > 200) return true; return false" % row_selector("Merge branch 'feature'"))
    assert app.eval(CANVAS_PROBE + "const r = %s; return near(probe(r, lane0, 21), rgb('--gold'))"
                    " && !near(probe(r, lane0 + 16, 21), rgb('--gold'))" % row_selector("Latest on main"))
    app.screenshot("graph-current")

    click_el(app, ".graph .seg button[title='All branches']")
    app.wait_for(lambda: "topic" in tabs(app), what="topic branch shown")
    assert "all branches" in app.eval("return document.querySelector('.graph .bar').innerText")
    # The store is written a moment after the change.
    app.wait_for(lambda: s.read_store().get("settings", {}).get("graph_all_branches") is True,
                 what="the all-branches setting stored")
    assert app.eval("return __BRIMWATER_APP__.app.repo.commits.length") == total + 1
    app.screenshot("graph-all")

    # Scrolling to the end replaces the rows in the page; the first commit is there.
    app.eval("const el = document.querySelector('.graph .scroll'); el.scrollTop = el.scrollHeight; return 1")
    app.wait_for(lambda: app.eval("return %s !== undefined" % row_selector("Initial commit")), what="bottom rows")
    assert app.eval("return document.querySelectorAll('.graph .row[data-hash]').length") < 50
    app.screenshot("graph-bottom")

    # The list, grouped by day, in the light theme.
    app.eval("const el = document.querySelector('.graph .scroll'); el.scrollTop = 0; return 1")
    click_el(app, ".graph .seg button[title='Date-grouped list']")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.graph .day').length") > 0, what="day headers")
    assert app.eval("return document.querySelector('.graph .day').innerText").startswith("Commits on ")
    assert app.eval("return document.querySelectorAll('.graph canvas.lanes').length") == 0
    app.eval("__BRIMWATER_APP__.app.theme = 'light'; return 1")
    app.screenshot("list-light")

    # Back to the graph in the light theme: the drawing takes the theme's
    # colours (the node outlines are the light background).
    click_el(app, ".graph .seg button[title='Lane graph']")
    app.wait_for(lambda: app.eval(CANVAS_PROBE + "const r = %s; return near(probe(r, lane0 + 5.5, 21), rgb('--bg'), 24)"
                                  " && near(probe(r, lane0, 21), rgb('--gold'))" % row_selector("Latest on main")),
                 what="graph painted in the light theme")
    app.screenshot("graph-light")


def make_branchy_repo(s, topics=40, open_topics=2):
    """`topics` topic branches, all open at once, merged into main one after
    another in date order (about `topics` lanes side by side), and a few
    left open for the All scope. Written as one fast-import stream."""
    repo = os.path.join(s.tmp, "branchy")
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
    out = []
    marks = iter(range(1, 1_000_000))
    clock = iter(range(1_700_000_000, 1_800_000_000, 60))

    def commit(ref, message, parents, name):
        mark = next(marks)
        when = next(clock)
        msg = message.encode()
        body = f"{name} {when}\n".encode()
        out.append(f"commit {ref}\nmark :{mark}\n".encode())
        out.append(f"author Ann Example <ann@example.com> {when} +0000\n".encode())
        out.append(f"committer Ann Example <ann@example.com> {when} +0000\n".encode())
        out.append(b"data %d\n%s\n" % (len(msg), msg))
        if parents:
            out.append(f"from :{parents[0]}\n".encode())
            for p in parents[1:]:
                out.append(f"merge :{p}\n".encode())
        out.append(b"M 100644 inline %s\ndata %d\n%s\n" % (name.encode(), len(body), body))
        return mark

    total = topics + open_topics
    main = commit("refs/heads/main", "Start the project with an empty module", [], "README.md")
    tips = []
    for i in range(total):
        main = commit("refs/heads/main", f"Prepare the module layout for the topic number {i} on main", [main], "main.txt")
        tips.append(commit(f"refs/heads/topic-{i:02d}", f"Topic {i:02d}: first step of the long running piece of work",
                           [main], f"topic-{i:02d}.txt"))
    for i in range(total):
        tips[i] = commit(f"refs/heads/topic-{i:02d}",
                         f"Topic {i:02d}: second step, which reworks what the first step started", [tips[i]],
                         f"topic-{i:02d}.txt")
    for i in range(topics):
        main = commit("refs/heads/main", f"Merge branch 'topic-{i:02d}' with the whole of its long running work",
                      [main, tips[i]], "main.txt")
    subprocess.run(["git", "-C", repo, "fast-import", "--quiet"], input=b"".join(out), check=True)
    git(repo, "reset", "-q", "--hard", "main")
    return repo


# Every graph row in view: the room of its subject, whether the subject
# shows text, and how far the drawing reaches into the row.
ROWS_IN_VIEW = """
const sc = document.querySelector('.graph .scroll'), box = sc.getBoundingClientRect();
const drawn = Math.max(...[...document.querySelectorAll('.graph canvas.lanes')].map(c => c.getBoundingClientRect().right));
return {pane: sc.clientWidth, sideways: sc.scrollWidth - sc.clientWidth, rows: [...document.querySelectorAll('.graph .row[data-hash]')]
  .filter(r => { const b = r.getBoundingClientRect(); return b.bottom > box.top && b.top < box.bottom; })
  .map(r => { const m = r.querySelector('.msg').getBoundingClientRect(), t = r.querySelector('.subject');
    return {room: m.width, left: m.left, right: m.right, shown: t.getBoundingClientRect().width,
            text: t.textContent.trim(), natural: t.scrollWidth, drawn}; })};
"""


def subject_faults(got, least):
    faults = [] if got["rows"] else ["no rows in view"]
    if got["sideways"] > 0:
        faults.append(f"the rows scroll sideways by {got['sideways']} px")
    for r in got["rows"]:
        if r["room"] < least:
            faults.append(f"subject room {r['room']} px in a pane of {got['pane']} px: {r['text']}")
        if not r["text"] or r["shown"] < min(r["natural"], least) - 1:
            faults.append(f"subject cut to {r['shown']} px: {r}")
        if r["drawn"] > r["left"]:
            faults.append(f"the lanes reach {r['drawn']} px, under the subject at {r['left']} px")
    return faults


def check_subjects(app, least, what):
    """Waits until the rows in view have settled with readable subjects;
    fails with what is wrong."""
    try:
        app.wait_for(lambda: not subject_faults(app.eval(ROWS_IN_VIEW), least), what=what)
    except Exception:
        got = app.eval(ROWS_IN_VIEW)
        raise AssertionError(f"{what}: {subject_faults(got, least)[:5]}")
    return app.eval(ROWS_IN_VIEW)


def test_graph_of_many_topic_branches_keeps_the_subject(s):
    repo = make_branchy_repo(s)
    store_with(s, repo, {"show_avatars": False})
    app = s.start()
    app.wait_for(lambda: app.eval(
        "const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.commits.length > 0"
        " && document.querySelector('.graph .row[data-hash]') && !document.querySelector('.splash'))"),
        timeout=20, what="graph shown")
    app.resize(1180, 760)
    scroll = "const el = document.querySelector('.graph .scroll'); el.scrollTop = %s; return 1"
    for scope in ("current", "all"):
        if scope == "all":
            click_el(app, ".graph .seg button[title='All branches']")
            app.wait_for(lambda: "all branches" in app.eval("return document.querySelector('.graph .bar').innerText"),
                         what="all branches")
            # The two open topics' commits come in.
            app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.commits.length") == 1 + 42 * 3 + 40,
                         what="the log of all branches")
        # The newest rows, then the middle of the log where every topic is open.
        for where, top in (("top", "0"), ("middle", "el.scrollHeight / 2 - el.clientHeight / 2")):
            app.eval(scroll % top)
            got = check_subjects(app, 200, f"subjects at 1180 x 760, {scope}, {where}")
            if where == "middle":
                # Every topic is open here: the lanes fill their area up to the
                # subject, less the area's padding (16) and the row's gap (10).
                assert all(r["left"] - r["drawn"] <= 26 for r in got["rows"]), got
                print(f"1180x760 {scope}: pane {got['pane']} px, subject room {min(r['room'] for r in got['rows']):.0f} px")
            app.screenshot(f"branchy-{scope}-{where}")
    for w, h, least in ((1600, 1000, 200), (880, 560, 0)):
        app.resize(w, h)
        app.eval(scroll % "el.scrollHeight / 2 - el.clientHeight / 2")
        got = check_subjects(app, least, f"subjects at {w} x {h}")
        print(f"{w}x{h}: pane {got['pane']} px, subject room {min(r['room'] for r in got['rows']):.0f} px")
        app.screenshot(f"branchy-{w}")


def test_commit_detail_files_and_row_menu(s):
    repo = make_repo(s, filler=3)
    app = open_app(s, repo)
    # Avatars on: avatar nodes with initials (pictures are off in this store):
    # a disc in the author's colour ringed by the background and the lane's
    # colour, white initials on it.
    assert app.eval("return document.querySelectorAll('.graph .avnode').length") > 3
    assert app.eval(CANVAS_PROBE + """const r = %s, ring = probe(r, lane0 + 15.75, 21), gap = probe(r, lane0 + 13, 21);
      const white = [...Array(13).keys()].some(d => probe(r, lane0 - 6 + d, 21).slice(0, 3).every(v => v > 200));
      return near(ring, rgb('--gold')) && near(gap, rgb('--bg'), 24) && white""" % row_selector("Latest on main"))
    click_row(app, "Rename the spaced file")
    # A move reads as a deletion and an addition (no rename detection); the spaced names stay whole.
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.detail .file').length") == 2, what="commit files")
    detail = app.eval("return document.querySelector('.detail').textContent")
    assert "Rename the spaced file" in detail and "2 changed files" in detail and "Ann Example" in detail, detail
    names = app.eval("return [...document.querySelectorAll('.detail .file')].map(e => (e.querySelector('.fname').innerText + ' ' + e.querySelector('.status').innerText).replace(/\\s+/g, ' ').trim())")
    assert names == ["src/new name.txt A", "src/old name.txt D"], names
    assert app.eval("return __BRIMWATER_APP__.app.repo.panel") == "commit"
    assert app.eval("return !!document.querySelector('.graph .row.sel')")
    app.screenshot("commit-detail")

    # A file of the commit opens as that commit's diff.
    click_row(app, "Add feature file")
    app.wait_for(lambda: "feature.txt" in app.eval("return document.querySelector('.detail').innerText"), what="files of the other commit")
    assert "The body of the feature commit." in app.eval("return document.querySelector('.detail .body').innerText")
    click_el(app, ".detail .file")
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.centerView") == "file", what="file view")
    sel = app.eval("return JSON.parse(JSON.stringify(__BRIMWATER_APP__.app.repo.selected))")
    assert sel["kind"] == "commit" and sel["path"] == "feature.txt" and sel["status"] == "A", sel
    assert app.eval("return document.querySelector('.detail .file').classList.contains('sel')")
    ok, diff = app.invoke("commit_file_diff", {"repoPath": repo, "hash": sel["hash"], "path": sel["path"]})
    assert ok and "+feature" in diff, diff
    app.eval("__BRIMWATER_APP__.app.repo.centerView = 'graph'; return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.graph .row[data-hash]')"), what="graph back")

    # The hover card of an avatar node.
    app.eval("const r = %s; r.querySelector('.avnode').dispatchEvent(new MouseEvent('mouseenter')); return 1" % row_selector("Add feature file"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.graph .card')"), what="hover card")
    card = app.eval("return document.querySelector('.graph .card').innerText")
    assert "Add feature file" in card and "The body of the feature commit." in card, card
    app.screenshot("hover-card")
    app.eval("document.querySelector('.graph .avnode').dispatchEvent(new MouseEvent('mouseleave')); return 1")

    # The row menu: its items, then a tag made through its prompt.
    click_row(app, "Main side change", button=3)
    app.wait_for(lambda: app.eval("return !!document.querySelector('.menu[role=menu]')"), what="row menu")
    items = app.eval("return [...document.querySelectorAll('.menu .item .label')].map(e => e.innerText)")
    assert items == ["Checkout commit", "Create branch here…", "Create tag here…", "Cherry-pick commit",
                     "Revert commit", "Drop commit", "Reset main here — soft", "Reset main here — mixed",
                     "Reset main here — hard", "Copy SHA", "Copy message"], items
    app.screenshot("row-menu")
    app.eval("[...document.querySelectorAll('.menu .item')].find(e => e.innerText.includes('Create tag')).click(); return 1")
    app.wait_for(lambda: app.eval("return !!__BRIMWATER_APP__.app.prompt"), what="tag prompt")
    assert app.eval("return __BRIMWATER_APP__.app.prompt.label").startswith("Tag at ")
    app.type_text("v0.9")
    app.key("Return")
    app.wait_for(lambda: "⌖v0.9" in tabs(app), what="new tag in the graph")
    target = git(repo, "rev-parse", "v0.9^{commit}").strip()
    assert target == git(repo, "rev-parse", ":/Main side change").strip()


def test_file_history_and_compare(s):
    repo = make_repo(s, filler=3)
    app = open_app(s, repo)
    app.eval("void __BRIMWATER_APP__.history.showFileHistory('src/new name.txt'); return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.history .row').length") == 2, what="history rows")
    text = app.eval("return document.querySelector('.history').innerText")
    assert "History" in text and "new name.txt" in text and "2 commits · follows renames" in text, text
    subjects = app.eval("return [...document.querySelectorAll('.history .row .subject')].map(e => e.innerText)")
    assert subjects == ["Rename the spaced file", "Initial commit"], subjects
    click_el(app, ".history .row", index=1)
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.centerView") == "file", what="version shown")
    assert app.eval("return document.querySelectorAll('.history .row.sel').length") == 1
    app.screenshot("file-history")
    # A file never committed.
    write(repo, "fresh.txt", "new\n")
    app.eval("void __BRIMWATER_APP__.history.showFileHistory('fresh.txt'); return 1")
    app.wait_for(lambda: "No commits touch this file yet" in app.eval("return document.querySelector('.history').innerText"), what="empty history")
    click_el(app, ".history .back")
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.panel") == "wip", what="back to the working tree")

    # Compare the topic branch with the current one.
    app.eval("void __BRIMWATER_APP__.history.compareWithCurrent('topic'); return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.compare .line')"), what="comparison shown")
    text = app.eval("return document.querySelector('.compare').innerText")
    assert "Compare" in text and "+1" in text and "1 file changed" in text and "topic.txt" in text, text
    assert app.eval("return [...document.querySelectorAll('.compare .line.add')].map(e => e.innerText)") == ["+topic"]
    app.screenshot("compare")
    app.eval("void __BRIMWATER_APP__.history.compareWithCurrent('main'); return 1")
    app.wait_for(lambda: "That's the current branch." in app.eval("return document.body.innerText"), what="same-branch toast")
    click_el(app, ".compare .back")
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.centerView") == "graph", what="graph again")
    # Nothing new over main: the no-differences text.
    app.eval("void __BRIMWATER_APP__.history.compareWithCurrent('v1.0'); return 1")
    app.wait_for(lambda: "No differences" in app.eval("return (document.querySelector('.compare') || document.body).innerText"), what="no differences")
    assert "introduces nothing over" in app.eval("return document.querySelector('.compare').innerText")


def add_wide_branch(repo, files=80, lines=120):
    """A branch "wide" off main adding `files` files of `lines` lines each,
    every line naming its file, and one file of a line far wider than the pane."""
    git(repo, "checkout", "-q", "-b", "wide")
    for i in range(files):
        write(repo, f"pkg/part{i:02d}.txt", "".join(f"part{i:02d} line {k}\n" for k in range(lines)))
    write(repo, "pkg/wide.txt", "start " + "wide " * 400 + "end\n")
    commit_all(repo, "Add the wide parts", 1_700_100_000)
    git(repo, "checkout", "-q", "main")


# The compare view's scroller, the pinned head and the rows in the pane.
COMPARE_PARTS = """
const pane = document.querySelector('.compare .scroll'), pr = pane.getBoundingClientRect();
const pin = document.querySelector('.compare .fhead.pin');
const inPane = e => { const r = e.getBoundingClientRect(); return r.bottom > pr.top && r.top < pr.bottom; };
const lines = [...document.querySelectorAll('.compare .line')];
"""


def test_compare_of_many_files(s):
    repo = make_repo(s, filler=3)
    add_wide_branch(repo)
    app = open_app(s, repo)
    app.eval("void __BRIMWATER_APP__.history.compareWithCurrent('wide'); return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.compare .line')"), what="comparison shown")
    text = app.eval("return document.querySelector('.compare .head').innerText")
    assert "Compare" in text and "+9601" in text and "81 files changed" in text, text
    # About 10,000 lines to show; the page holds those in view and a margin.
    assert app.eval("return __BRIMWATER_APP__.app.repo.history.compare.files.length") == 81
    drawn = app.eval("return document.querySelectorAll('.compare .line').length")
    assert 20 < drawn < 150, drawn
    assert app.eval("return document.querySelector('.compare .fhead .path').innerText") == "pkg/part00.txt"
    assert app.eval(COMPARE_PARTS + "return pin") is None
    app.screenshot("compare-top")

    # In the middle of the 41st file (each is its head, its mode line, a hunk line, 120
    # lines and a blank): its head pinned at the top of the pane, over its lines.
    app.eval("const el = document.querySelector('.compare .scroll'), h = document.querySelector('.compare .head');"
             " const row = document.querySelector('.compare .vspace > .slot').offsetHeight;"
             " el.scrollTop = h.offsetHeight + (40 * 125 + 60) * row; return 1")
    app.wait_for(lambda: app.eval(COMPARE_PARTS + "return !!pin"), what="pinned head")
    got = app.eval(COMPARE_PARTS + """
      const p = pin.getBoundingClientRect();
      const below = lines.filter(e => e.getBoundingClientRect().top >= p.bottom - 1 && inPane(e));
      return {pinned: pin.querySelector('.path').innerText, top: p.top - pr.top, first: below[0].innerText}""")
    assert got["pinned"] == "pkg/part40.txt" and got["top"] == 0, got
    assert got["first"].startswith("+part40 line 5"), got
    assert app.eval("return document.querySelectorAll('.compare .line').length") < 150
    app.screenshot("compare-middle")

    # Sideways: the lines move, the heads stay in the pane.
    app.eval("const el = document.querySelector('.compare .scroll'); el.scrollTop = el.scrollHeight;"
             " el.scrollLeft = 600; return 1")
    app.wait_for(lambda: app.eval(COMPARE_PARTS + "return !!pin && lines.some(e => inPane(e) && e.innerText.includes('wide end'))"),
                 what="the last file's wide line")
    got = app.eval(COMPARE_PARTS + """
      const wide = lines.find(e => e.innerText.includes('wide end')).getBoundingClientRect();
      const head = [...document.querySelectorAll('.compare .vspace .fhead')].find(e => e.innerText.includes('pkg/wide.txt'));
      return {pin: pin.getBoundingClientRect().left - pr.left, head: head.getBoundingClientRect().left - pr.left,
              width: head.getBoundingClientRect().width, pane: pane.clientWidth, line: wide.left - pr.left,
              left: pane.scrollLeft}""")
    assert got["pin"] == 0 and got["head"] == 0 and got["width"] == got["pane"], got
    assert got["left"] > 0 and got["line"] < 0, got
    app.screenshot("compare-end-sideways")


def test_commit_of_many_files(s):
    repo = make_repo(s, filler=3)
    for i in range(10_000):
        write(repo, f"bulk/d{i // 100:03d}/f{i:05d}.txt", f"{i}\n")
    commit_all(repo, "Add ten thousand files", 1_700_200_000)
    app = open_app(s, repo)
    click_row(app, "Add ten thousand files")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.detail .file').length") > 0,
                 timeout=30, what="commit files")
    assert app.eval("return __BRIMWATER_APP__.app.repo.history.commitFiles.length") == 10_000
    assert "10000 changed files" in app.eval("return document.querySelector('.detail .label').innerText")
    drawn = app.eval("return document.querySelectorAll('.detail .file').length")
    assert 5 < drawn < 80, drawn
    app.screenshot("commit-10000")

    # The last row, scrolled to, opens its file; the menu still comes with a right-click.
    app.eval("const el = document.querySelector('.detail .files'); el.scrollTop = el.scrollHeight; return 1")
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.detail .file')].some("
                                  "e => e.title === 'bulk/d099/f09999.txt')"), what="the last file")
    assert app.eval("return document.querySelectorAll('.detail .file').length") < 80
    last = app.eval("return [...document.querySelectorAll('.detail .file')].findIndex(e => e.title === 'bulk/d099/f09999.txt')")
    click_el(app, ".detail .file", button=3, index=last)
    app.wait_for(lambda: app.eval("return !!document.querySelector('.menu[role=menu]')"), what="file menu")
    items = app.eval("return [...document.querySelectorAll('.menu .item .label')].map(e => e.innerText)")
    assert items == ["Open file", "Reveal in Finder", "Copy path"], items
    app.key("Escape")
    app.wait_for(lambda: app.eval("return !document.querySelector('.menu[role=menu]')"), what="menu closed")
    sel = app.eval("return JSON.parse(JSON.stringify(__BRIMWATER_APP__.app.repo.selected))")
    assert sel["path"] == "bulk/d099/f09999.txt" and sel["status"] == "A", sel
    assert app.eval("return [...document.querySelectorAll('.detail .file.sel')].map(e => e.title)") == ["bulk/d099/f09999.txt"]
    app.screenshot("commit-10000-end")


# ---- the graph across window sizes and lane counts ---------------------------

def make_topics_repo(s, open_topics):
    """main and `open_topics` topic branches forked from it one after another,
    each with two commits and none merged: with All, 1 + `open_topics` lanes
    side by side at the top of the log."""
    repo = os.path.join(s.tmp, f"topics{open_topics}")
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
    git(repo, "config", "user.name", "Ann Example")
    git(repo, "config", "user.email", "ann@example.com")
    t = 1_700_000_000
    write(repo, "README.md", "start\n")
    commit_all(repo, "Start the project", t)
    for i in range(open_topics):
        t += 100
        write(repo, "main.txt", f"main {i}\n")
        commit_all(repo, f"Prepare the ground for topic {i}", t)
        git(repo, "branch", f"topic-{i}")
    for step in ("first", "second"):
        for i in range(open_topics):
            t += 100
            git(repo, "checkout", "-q", f"topic-{i}")
            write(repo, f"topic-{i}.txt", f"{step}\n")
            commit_all(repo, f"Topic {i}: {step} step of the work", t)
    git(repo, "checkout", "-q", "main")
    write(repo, "main.txt", "latest\n")
    commit_all(repo, "Latest on main", t + 100)
    return repo


# Every row in view, as a user sees it: the row the pointer finds at the
# height of each row of the log (it must be that commit's, with its subject
# shown), and from the drawing the nodes painted at the row's centre: x of
# each disc (an opaque run wider than a line and taller than a connector),
# and whether a chevron mark sits right of it.
ROWS_SEEN = """
const sc = document.querySelector('.graph .scroll'), box = sc.getBoundingClientRect();
const commits = __BRIMWATER_APP__.app.repo.commits, wipH = document.querySelector('.graph .row.wip') ? 42 : 0;
const dpr = window.devicePixelRatio || 1, tiles = [...document.querySelectorAll('.graph canvas.lanes')];
const out = [];
const from = Math.max(0, Math.ceil((sc.scrollTop - wipH) / 42)), to = Math.floor((sc.scrollTop + sc.clientHeight - wipH) / 42) - 1;
for (let i = from; i <= Math.min(to, commits.length - 1); i++) {
  const y = wipH + i * 42 + 21, vy = box.top + y - sc.scrollTop;
  const hit = document.elementFromPoint(box.right - 90, vy), row = hit && hit.closest('.row[data-hash]');
  const seen = {i, hash: commits[i].hash, hit: row ? row.dataset.hash : null,
                subject: row ? row.querySelector('.subject').textContent.trim() : '',
                room: row ? row.querySelector('.msg').getBoundingClientRect().width : 0, nodes: [], marks: []};
  const cv = tiles.find(c => c.offsetTop <= y - 6 && y + 6 < c.offsetTop + c.offsetHeight);
  if (cv) {
    const w = cv.width, top = Math.round((y - 6 - cv.offsetTop) * dpr), img = cv.getContext('2d').getImageData(0, top, w, Math.round(13 * dpr)).data;
    const a = (x, dy) => { const px = Math.round((x - cv.offsetLeft) * dpr); if (px < 0 || px >= w) return 0;
      return img[(Math.round((6 + dy) * dpr) * w + px) * 4 + 3]; };
    let run = [];
    const flush = () => { if (run.length) seen.nodes.push(run.reduce((s, x) => s + x, 0) / run.length); run = []; };
    for (let x = cv.offsetLeft; x < cv.offsetLeft + cv.offsetWidth; x++) {
      if ([-3, 0, 3].every(d => a(x + d, 0) > 200) && a(x, -3) > 200 && a(x, 3) > 200) run.push(x); else flush();
    }
    flush();
    // A mark: ink right of the node that leans out at the row's centre (a
    // chevron), where a line beside the node would stand straight.
    const inkAt = (x0, dy) => { let n = 0, sum = 0;
      for (let x = x0 + 5; x <= x0 + 12; x++) { const v = a(x, dy); if (v > 60) { n += v; sum += v * x; } }
      return n ? sum / n : null; };
    seen.marks = seen.nodes.map(x => { const mid = inkAt(x, 0), up = inkAt(x, -3), down = inkAt(x, 3);
      return mid !== null && up !== null && down !== null && mid - up >= 1.2 && mid - down >= 1.2; });
  }
  out.push(seen);
}
return {pane: sc.clientWidth, rows: out};
"""


def seen_faults(got, least=0):
    faults = [] if got["rows"] else ["no rows in view"]
    for r in got["rows"]:
        if r["hit"] != r["hash"]:
            faults.append(f"row {r['i']}: the pointer finds {r['hit']} in place of {r['hash'][:8]}")
        elif not r["subject"]:
            faults.append(f"row {r['i']}: no subject shown")
        elif r["room"] < least:
            faults.append(f"row {r['i']}: subject room {r['room']:.0f} px < {least} in a pane of {got['pane']} px")
        if not r["nodes"]:
            faults.append(f"row {r['i']}: no node drawn")
    return faults


def check_seen(app, what, least=0):
    """Waits until every row in view is the right row, with its subject and a
    node; fails with what is wrong."""
    try:
        app.wait_for(lambda: not seen_faults(app.eval(ROWS_SEEN), least), timeout=10, what=what)
    except Exception:
        got = app.eval(ROWS_SEEN)
        raise AssertionError(f"{what}: {seen_faults(got, least)[:6]}")
    return app.eval(ROWS_SEEN)


SCROLL_TO = "const el = document.querySelector('.graph .scroll'); el.scrollTop = %s; return el.scrollTop"


def test_graph_rows_across_resizes(s):
    repo = make_repo(s, filler=34)
    app = open_app(s, repo, {"show_avatars": True})
    app.resize(1180, 736)
    check_seen(app, "rows at 1180 x 736")
    # Shorter: the top rows keep their subject, labels and date, and take a click.
    app.resize(1180, 500)
    got = check_seen(app, "rows at 1180 x 500")
    assert got["rows"][0]["i"] == 0 and "Latest on main" in got["rows"][0]["subject"], got["rows"][0]
    assert "main" in tabs(app)
    app.screenshot("graph-resize-shorter")
    head = git(repo, "rev-parse", "HEAD").strip()
    click_row(app, "Latest on main")
    app.wait_for(lambda: app.eval("const c = __BRIMWATER_APP__.app.repo.history.selectedCommit; return c && c.hash") == head,
                 what="the top row selected by a click")
    # Scrolled, then several sizes in a row: taller, shorter, narrower.
    app.eval(SCROLL_TO % "300")
    for w, h in ((1180, 900), (1180, 460), (1600, 976), (1180, 500), (900, 520), (1400, 800), (1180, 500)):
        app.resize(w, h)
        check_seen(app, f"rows at {w} x {h}, scrolled")
    app.eval(SCROLL_TO % "0")
    check_seen(app, "rows back at the top at 1180 x 500")

    # A large log: every visible row blanked on 1600 x 976 -> 1180 x 500.
    big = make_branchy_repo(s)
    app.quit()
    app.wait_exit()
    app = open_app(s, big, {"show_avatars": True})
    for scroll in ("0", "el.scrollHeight / 2"):
        app.resize(1600, 976)
        app.eval(SCROLL_TO % scroll)
        check_seen(app, f"big log at 1600 x 976, scrolled to {scroll}")
        app.resize(1180, 500)
        check_seen(app, f"big log at 1180 x 500, scrolled to {scroll}")
    app.screenshot("graph-resize-big")


def test_graph_lanes_fit_the_pane(s):
    # Main and seven open topics: eight lanes, at the default window and panes.
    repo = make_topics_repo(s, 7)
    app = open_app(s, repo, {"show_avatars": True, "graph_all_branches": True})
    app.resize(1180, 760)
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.commits.length") == 1 + 7 + 14 + 1, what="all branches")
    got = check_seen(app, "eight lanes at 1180 x 760", least=160)
    lanes = sorted({round(x) for r in got["rows"] for x in r["nodes"]})
    assert len(lanes) == 8, (lanes, got["rows"])
    # Each row one node, none marked as cut; avatars at full pitch.
    assert all(len(r["nodes"]) == 1 and not any(r["marks"]) for r in got["rows"]), got["rows"]
    assert all(b - a == 16 for a, b in zip(lanes, lanes[1:])), lanes
    assert app.eval("return document.querySelectorAll('.graph .avnode').length") >= len(got["rows"])
    print(f"8 lanes at 1180x760: pane {got['pane']} px, subject room {min(r['room'] for r in got['rows']):.0f} px")
    app.screenshot("graph-eight-lanes")

    # A big history with dozens of merged topics: in the middle every topic is
    # open; every row has its node or the edge mark, and the subject its room.
    big = make_branchy_repo(s)
    app.quit()
    app.wait_exit()
    app = open_app(s, big, {"show_avatars": True})
    for w, h, least in ((1180, 760, 160), (1600, 1000, 300)):
        app.resize(w, h)
        app.eval(SCROLL_TO % "el.scrollHeight / 2 - el.clientHeight / 2")
        got = check_seen(app, f"big history at {w} x {h}", least=least)
        rooms = min(r["room"] for r in got["rows"])
        edge = max(x for r in got["rows"] for x in r["nodes"])
        cut = [r for r in got["rows"] if any(abs(x - edge) < 1.5 for x in r["nodes"])]
        print(f"big history at {w}x{h}: pane {got['pane']} px, subject room {rooms:.0f} px, "
              f"{len(cut)} of {len(got['rows'])} rows at the right edge, marked: {sum(any(r['marks']) for r in cut)}")
        if w == 1180:
            # Lanes are cut here: the commits past the cut sit at the edge, marked.
            assert cut and all(any(m for x, m in zip(r["nodes"], r["marks"]) if abs(x - edge) < 1.5) for r in cut), cut
        app.screenshot(f"graph-big-{w}")


def test_graph_subject_at_small_widths(s):
    repo = make_repo(s, filler=10)
    app = open_app(s, repo, {"show_avatars": True, "graph_all_branches": True})
    app.resize(880, 560)
    got = check_seen(app, "rows at 880 x 560", least=120)
    print(f"880x560: pane {got['pane']} px, subject room {min(r['room'] for r in got['rows']):.0f} px")
    # The label column narrowed with the pane; its tabs still show.
    assert "main" in tabs(app)
    app.screenshot("graph-880")
    # The default window with wider side panels.
    app.quit()
    app.wait_exit()
    app = open_app(s, repo, {"show_avatars": True, "graph_all_branches": True},
                   {"nav_width": 320, "right_width": 460})
    app.resize(1180, 760)
    got = check_seen(app, "rows at 1180 x 760 with wide side panels", least=120)
    print(f"1180x760, wide panels: pane {got['pane']} px, subject room {min(r['room'] for r in got['rows']):.0f} px")
    app.screenshot("graph-wide-panels")


CARD = "const c = document.querySelector('[role=tooltip] .csubject'); return c ? c.textContent : null"


def node_point(app, subject):
    """Window coordinates of the middle of the avatar node of the commit `subject`."""
    js = ("const row = %s; const n = row && row.querySelector('.avnode'); if (!n) return null;"
          "const r = n.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]") % row_selector(subject)
    at = app.wait_for(lambda: app.eval(js), what=f"the node of {subject}")
    w = app.window("main")
    return int(at[0]), int(at[1]) + (w["height"] - w["view_height"])


def pointer(xid, x, y, *then):
    subprocess.run(["xdotool", "mousemove", "--window", xid, str(x), str(y), *then], check=True, timeout=10)


def test_hover_card_goes(s):
    repo = make_repo(s, filler=5)
    app = open_app(s, repo, {"show_avatars": True})
    xid = app.focus("main")
    subject = "Main side change"

    def hover():
        x, y = node_point(app, subject)
        pointer(xid, x + 200, y)
        app.wait_for(lambda: app.eval(CARD) is None, what="no card off the node")
        pointer(xid, x, y)
        app.wait_for(lambda: app.eval(CARD) == subject, what="the card of the hovered node")
        return x, y

    hover()
    app.screenshot("card")
    # The window is resized under a still pointer: the card goes.
    app.resize(900, 600)
    app.wait_for(lambda: app.eval(CARD) is None, timeout=5, what="no card after a resize")
    app.screenshot("after-resize")

    # A right-click on the node opens its menu; the card goes.
    x, y = hover()
    pointer(xid, x, y, "click", "3")
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=menu]')"), what="the commit menu")
    app.wait_for(lambda: app.eval(CARD) is None, timeout=5, what="no card under the commit menu")
    app.key("Escape")
    app.wait_for(lambda: not app.eval("return !!document.querySelector('[role=menu]')"), what="menu closed")

    # Another view's menu, opened from the keyboard while the pointer rests on the node: the card goes.
    hover()
    app.eval("document.querySelector('.branch-chip').focus(); return 1")
    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=10)
    app.wait_for(lambda: app.eval("return !!document.querySelector('.branch-menu[role=menu]')"), what="the branch menu")
    app.wait_for(lambda: app.eval(CARD) is None, timeout=5, what="no card beside the branch menu")
    time.sleep(0.5)
    app.screenshot("branch-menu")
