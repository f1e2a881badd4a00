"""The diff view follows every hunk action, and shows a conflicted file."""
import json
import os
import subprocess

from functools import partial

import gitrepo
from gitrepo import ON_ONE_DATE, demo_repo as make_repo, write
from ui import change_row as row, click_el, idle, ready, register

git = partial(gitrepo.git, env=ON_ONE_DATE)


def start_on(s, path, file, section):
    """The program on the repository, with `file` of `section` open in the viewer."""
    register(s, path, {"changes_layout": "flat"})
    app = s.start()
    ready(app)
    app.wait_for(lambda: app.eval("return !!document.querySelector(%s)" % json.dumps(row(file, section))),
                 what=f"{file} listed")
    click_el(app, row(file, section))
    return app


def lines_of(n):
    return [f"line {k}" for k in range(1, n + 1)]


def text_of(lines):
    return "".join(line + "\n" for line in lines)


def git_hunks(path, *args):
    """The hunks git itself answers: each header (up to its second "@@") and its lines."""
    out, hunk = [], None
    for line in git(path, "diff", "--no-color", *args, "--", "f.txt").splitlines():
        if line.startswith("@@"):
            hunk = [line[:line.index("@@", 2) + 2]]
            out.append(hunk)
        elif hunk is not None and line[:1] in ("+", "-", " ", "\\"):
            hunk.append(line)
    return out


def shown_hunks(app):
    """The hunks the view offers: each bar's header, then the rows under it."""
    return app.eval("""
      const out = [];
      for (const e of document.querySelectorAll('.diff .rows > *')) {
        if (e.classList.contains('bar')) out.push([e.querySelector('.hh').textContent]);
        else if (e.classList.contains('line') && out.length) out[out.length - 1].push(e.textContent);
      }
      return out""")


def wait_view_is(app, path, *args, what):
    want = git_hunks(path, *args)
    assert want, f"git shows no diff {args}"
    app.wait_for(lambda: shown_hunks(app) == want, timeout=10, what=f"{what}: the view to show git's own diff {want}")
    idle(app)


def hunk_button(app, n, label):
    """A real click on the button `label` of the n-th hunk's bar (from 0)."""
    tag = app.eval("""const bar = document.querySelectorAll('.diff .rows .bar')[%d];
                      const b = bar && [...bar.querySelectorAll('button')].find(b => b.textContent.trim() === %s);
                      if (!b) return false; document.querySelectorAll('[data-hit]').forEach(e => e.removeAttribute('data-hit'));
                      b.setAttribute('data-hit', '1'); return true""" % (n, json.dumps(label)))
    assert tag, f"no {label} on hunk {n}"
    click_el(app, "[data-hit]")


def pick_line(app, text):
    tag = app.eval("""const e = [...document.querySelectorAll('.diff .pickable')].find(e => e.textContent.slice(1) === %s);
                      if (!e) return false; e.setAttribute('data-pick', %s); return true""" % (json.dumps(text), json.dumps(text)))
    assert tag, f"no pickable line {text}"
    click_el(app, ".diff .pickable[data-pick=%s]" % json.dumps(text))


def discard_hunk(app, n):
    """Discard on the n-th hunk, answered Yes. Without a window manager the
    first click after a question closed can go to taking the window back:
    click until the question shows."""
    for _ in range(3):
        hunk_button(app, n, "Discard hunk")
        try:
            app.wait_dialog(timeout=5)
            break
        except Exception:
            continue
    else:
        raise AssertionError(f"Discard hunk on hunk {n} asked nothing")
    subprocess.run(["xdotool", "key", "Tab", "Return"], check=True, timeout=10)  # Yes (No is the default)
    app.wait_no_dialog()


def work_text(path):
    """The work-tree file; git replaces it by removing it first, so it may be missing for a moment."""
    try:
        with open(os.path.join(path, "f.txt"), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def status_of(path):
    return git(path, "status", "--porcelain", "--", "f.txt")[:2]


def test_every_hunk_action_leaves_the_view_equal_to_git(s):
    path = make_repo(s)
    base = lines_of(40)
    write(path, "f.txt", text_of(base))
    git(path, "add", "f.txt")
    git(path, "commit", "-q", "-m", "Forty lines")
    # Four changes far enough apart to be four hunks: A, B, C and D.
    work = list(base)
    for at, word in ((2, "A"), (12, "B"), (22, "C"), (32, "D")):
        work[at] = f"{word} changed"
    work.insert(34, "D added")
    write(path, "f.txt", text_of(work))
    app = start_on(s, path, "f.txt", "unstaged")
    wait_view_is(app, path, what="opened")
    assert len(shown_hunks(app)) == 4

    # Stage 2 of 4: " M" becomes "MM".
    hunk_button(app, 1, "Stage hunk")
    app.wait_for(lambda: status_of(path) == "MM", what="B staged")
    wait_view_is(app, path, what="after staging B")
    # Stage 1 of 3: the letters stay "MM", the view must follow all the same.
    hunk_button(app, 0, "Stage hunk")
    app.wait_for(lambda: "A changed" in git(path, "show", ":f.txt"), what="A staged")
    assert status_of(path) == "MM"
    wait_view_is(app, path, what="after staging A")
    app.screenshot("after-two-stages")

    # Discard 1 of 2 (C): only C leaves the work tree; the staged A and B stay in it.
    discard_hunk(app, 0)
    app.wait_for(lambda: "C changed" not in (work_text(path) or "C changed"), what="C discarded")
    now = work_text(path)
    assert "A changed" in now and "B changed" in now and "D changed" in now, now
    wait_view_is(app, path, what="after discarding C")

    # The staged side: unstage 1 of 2 (A).
    click_el(app, row("f.txt", "staged"))
    wait_view_is(app, path, "--cached", what="staged side opened")
    hunk_button(app, 0, "Unstage hunk")
    app.wait_for(lambda: "A changed" not in git(path, "show", ":f.txt"), what="A unstaged")
    assert status_of(path) == "MM"
    wait_view_is(app, path, "--cached", what="after unstaging A")

    # Two lines of the "MM" file: "-line 33" and "+D added" of hunk D.
    click_el(app, row("f.txt", "unstaged"))
    wait_view_is(app, path, what="work side again")
    pick_line(app, "line 33")
    pick_line(app, "D added")
    app.wait_for(lambda: "2 lines" in app.eval("return document.querySelectorAll('.diff .rows .bar')[1].innerText"),
                 what="two lines picked")
    app.screenshot("two-lines-of-mm-picked")
    hunk_button(app, 1, "Stage 2")
    app.wait_for(lambda: "D added" in git(path, "show", ":f.txt"), what="two lines staged")
    want = list(base)
    want[12] = "B changed"
    want.remove("line 33")
    want.insert(33, "D added")
    assert git(path, "show", ":f.txt") == text_of(want)
    wait_view_is(app, path, what="after staging two lines")
    # What is left to discard is exactly what the view shows: discard it all, and the index is the work tree.
    for _ in range(len(shown_hunks(app))):
        discard_hunk(app, 0)
        idle(app)
        if git_hunks(path):
            wait_view_is(app, path, what="after a discard")
    app.wait_for(lambda: status_of(path) == "M ", what="nothing left unstaged")
    assert work_text(path) == text_of(want)
    # The work side of the file is gone: the viewer gives way to the graph.
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.app.repo.selected === null && !document.querySelector('.diff')"),
                 what="the viewer closed")
    app.screenshot("all-discarded")


def test_a_conflicted_file_shows_its_markers_unified_and_split(s):
    path = make_repo(s, conflict=True)
    app = start_on(s, path, "c.txt", "unstaged")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.diff .line').length") > 0, what="the conflict's lines")
    texts = app.eval("return [...document.querySelectorAll('.diff .line')].map(e => e.textContent)")
    assert texts == ["++<<<<<<< HEAD", " +ours", "++=======", "+ theirs", "++>>>>>>> other"], texts
    assert app.eval("return document.querySelectorAll('.diff .line.conflict').length") == 3
    # Nothing to pick or apply in a combined diff, and no hint saying otherwise.
    assert app.eval("return document.querySelectorAll('.diff .pickable, .diff .bar button, .diff .hint').length") == 0
    app.screenshot("conflict-unified")
    click_el(app, '.viewer [aria-label="Diff layout"] button:nth-child(2)')  # Split
    app.wait_for(lambda: "<<<<<<< HEAD" in (app.eval("return document.querySelector('.cm-mergeView')?.innerText ?? ''") or ""),
                 what="the split view with the markers")
    right = app.eval("return [...document.querySelectorAll('.cm-mergeView .cm-editor')].map(e => e.querySelector('.cm-content').innerText)")
    assert len(right) == 2 and right[0].strip() == "" and ">>>>>>> other" in right[1], right
    app.screenshot("conflict-split")


def test_the_pick_hint_shows_only_where_lines_can_be_picked(s):
    path = make_repo(s)
    # A created file, staged: whole hunks only.
    write(path, "fresh.txt", "a\nb\n")
    git(path, "add", "fresh.txt")
    app = start_on(s, path, "fresh.txt", "staged")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.diff .bar')"), what="its diff")
    assert app.eval("return !!document.querySelector('.diff .hint')") is False
    assert "Unstage hunk" in app.eval("return document.querySelector('.diff .bar').innerText")
    app.screenshot("new-file-no-hint")
    click_el(app, row("a.txt", "unstaged"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.diff .hint')"), what="the hint on a changed file")
