"""The many-file diffs (a branch comparison, a pull request's files): scrolled
so that a file boundary passes under the pinned head, the head above a file's
lines is always that file's, pushed away by the next one as it arrives."""
import json
import os

from fakegh import pr_item, start_hub, world
from gitrepo import commit_all, git, init_repo, write
from ui import ready, register

FILES = [f"src/mod{i:02d}.ts" for i in range(1, 7)]


def mods_repo(s):
    """main with six modules of 30 lines; "mods" rewrites lines 10 to 19 of
    each, so every file is one hunk and every line names its module."""
    repo = init_repo(os.path.join(s.tmp, "app"))
    def text(path, changed):
        name = path[4:-3]
        return "".join(f"export const {name}_{k} = {k}{' + 1' if changed and 10 <= k < 20 else ''}; // {name}\n"
                       for k in range(30))
    for path in FILES:
        write(repo, path, text(path, False))
    commit_all(repo, "Add the modules", 1_700_000_100)
    git(repo, "checkout", "-q", "-b", "mods")
    for path in FILES:
        write(repo, path, text(path, True))
    commit_all(repo, "Change the modules", 1_700_000_200)
    git(repo, "checkout", "-q", "main")
    return repo


# Puts the in-list head of PATH (ours: not the pinned one) D pixels below the
# top of the scroller SCROLL, then answers what the pinned head names, where
# its visible part ends, the module of the first line below it and where that
# module's own head is.
PLACE = """
const sc = document.querySelector(SCROLL), path = PATH, d = D;
const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
const named = h => h.querySelector('[title]').title;
const head = () => [...sc.querySelectorAll('.vspace .fhead')].find(h => named(h) === path);
const top = () => sc.getBoundingClientRect().top;
if (!head()) { sc.scrollTop = 0; await frame(); }
while (!head() && sc.scrollTop + sc.clientHeight < sc.scrollHeight) { sc.scrollTop += sc.clientHeight / 2; await frame(); }
for (let k = 0; k < 4; k++) { sc.scrollTop += head().getBoundingClientRect().top - top() - d; await frame(); }
const pin = sc.parentElement.querySelector('.fhead.pin') ?? sc.querySelector('.fhead.pin');
let pinned = null, below = top();
if (pin && pin.getBoundingClientRect().bottom > top() + 0.5) { pinned = named(pin); below = pin.getBoundingClientRect().bottom; }
const lines = [...sc.querySelectorAll('.line')].map(e => [e, e.getBoundingClientRect().top])
  .filter(([e, t]) => t >= below - 1 && /mod\\d\\d/.test(e.textContent)).sort((a, b) => a[1] - b[1]);
const mod = lines[0][0].textContent.match(/mod\\d\\d/)[0];
const own = [...sc.querySelectorAll('.vspace .fhead')].find(h => named(h) === `src/${mod}.ts`);
return {pinned, below: below - top(), line: `src/${mod}.ts`, head: head().getBoundingClientRect().top - top(),
        own: own ? own.getBoundingClientRect().top - top() : null,
        pinTop: pin ? pin.getBoundingClientRect().top - top() : null};
"""


def place(app, scroll, path, d):
    return app.eval(PLACE.replace("SCROLL", json.dumps(scroll)).replace("PATH", json.dumps(path))
                    .replace("D", str(d)))


def sweep(app, scroll, row, shot):
    """The boundary between the second and third module passed under the top
    of the view, a few pixels at a time: above every file's lines stands that
    file's head, or the head of the file the lines belong to is wholly in view."""
    # The next file's head just come in under the pinned one, for a look.
    place(app, scroll, FILES[2], 4)
    app.screenshot(shot)
    # Half way: the pushed head's lower half above the next one.
    place(app, scroll, FILES[2], row)
    app.screenshot(shot + "-half")
    for d in range(3 * row, -3 * row - 1, -3):
        got = place(app, scroll, FILES[2], d)
        assert got["head"] == d, got
        readable = got["own"] is not None and got["own"] >= got["below"] - 1
        assert got["pinned"] is None or got["pinned"] == got["line"] or readable, (d, got)
        # While the next head comes in, the pin holds the previous file and rests on it.
        if 0 < d < 2 * row:
            assert got["pinned"] == FILES[1] and abs(got["below"] - d) <= 1, (d, got)
        if d <= -2 * row:
            assert got["pinned"] == FILES[2] and got["pinTop"] == 0, (d, got)


def test_compare_pin_meets_next_file(s):
    repo = mods_repo(s)
    register(s, repo, {"show_gravatar": False, "auto_fetch": False})
    app = s.start()
    ready(app, repo=True)
    app.eval("void __BRIMWATER_APP__.history.compareWithCurrent('mods'); return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.compare .line')"), what="comparison shown")
    # Short enough that the list scrolls past every boundary.
    app.resize(900, 420)
    row = app.eval("return document.querySelector('.compare .vspace > .slot').offsetHeight")
    sweep(app, ".compare .scroll", row, "compare-boundary")
    app.quit()
    app.wait_exit()


def test_pr_pin_meets_next_file(s):
    repo = mods_repo(s)
    git(repo, "remote", "add", "origin", "https://github.com/acme/app.git")
    diff = git(repo, "diff", "--no-color", "main...mods")
    item = pr_item(7, "Change the modules", "mods", additions=60, deletions=60)
    item["diff"] = diff
    app, _, _ = start_hub(s, repo, world(prs=[item]))
    app.eval("[...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Pull Requests').click();"
             " return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prlist .card').length") == 1, what="the card")
    app.eval("document.querySelector('.prlist .card').click(); return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prview .line').length") > 0,
                 what="the pull request's diff")
    assert app.eval("return __BRIMWATER_APP__.app.repo.prs.files.length") == len(FILES)
    app.resize(900, 420)
    row = app.eval("return document.querySelector('.prview .vspace > .slot').offsetHeight")
    sweep(app, ".prview .diff", row, "pr-boundary")
    app.quit()
    app.wait_exit()
