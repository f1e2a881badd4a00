"""Pull requests with the fake gh first on PATH: the list of 50 cards and the
first screen of a 300-file pull request painted, each against bare rows of the
same text in the same place, and Page Down through its diff against a bare
list of the same rows."""
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from page_bench import SETTLE, bare_view_js, install_helpers, key_scroll_frames, median, percentile, spread  # noqa: E402
from fakegh import start_with_fake_gh  # noqa: E402
from gitrepo import git, init_repo  # noqa: E402

REPO_ID = "be0c0ffee00000b1"
ROUNDS = 12
CARDS = 50
FILES = 300
DIFF_LINES = 20_000
BIG = 1
FRAME_MS = 1000 / 60


def big_diff():
    """300 files, one hunk each, 20,000 lines of diff text in all."""
    body_lines = DIFF_LINES - 5 * FILES
    out = []
    for f in range(FILES):
        per_file = body_lines // FILES + (1 if f < body_lines % FILES else 0)
        path = f"src/area{f % 12}/module_{f}/part_{f}.ts"
        body = []
        for k in range(per_file):
            kind = k % 3
            text = f"const value_{f}_{k} = compute(table[{k}], \"entry {k} of file {f}\") + offset; // line {k}"
            body.append((" ", "-", "+")[kind] + text)
        old = sum(1 for b in body if b[0] != "+")
        new = sum(1 for b in body if b[0] != "-")
        out += [f"diff --git a/{path} b/{path}", f"index {f:07x}..{f + 1:07x} 100644", f"--- a/{path}",
                f"+++ b/{path}", f"@@ -1,{old} +1,{new} @@"] + body
    return "\n".join(out) + "\n"


def world():
    small = ("diff --git a/README.md b/README.md\nindex 1111111..2222222 100644\n--- a/README.md\n+++ b/README.md\n"
             "@@ -1 +1 @@\n-app\n+app, the service\n")
    prs = []
    for n in range(1, CARDS + 1):
        item = {"number": n, "title": f"Rework the settings page, part {n}: keep the panes where they were left",
                "author": {"login": ("alice", "bob", "carol")[n % 3]}, "headRefName": f"feat/settings-{n}",
                "baseRefName": "main", "state": "OPEN", "isDraft": n % 7 == 0,
                "reviewDecision": ("APPROVED", "CHANGES_REQUESTED", "REVIEW_REQUIRED", "")[n % 4],
                "statusCheckRollup": [{"__typename": "CheckRun", "name": "build", "status": "COMPLETED",
                                       "conclusion": "SUCCESS" if n % 5 else "FAILURE",
                                       "detailsUrl": "https://ci.example/build/1"}]}
        view = dict(item, body="Keeps each pane's width and place across restarts.", mergeable="MERGEABLE",
                    mergeStateStatus="CLEAN", additions=6600, deletions=6600, commits=[{"oid": "a"}],
                    comments=[], reviews=[], reviewRequests=[], url=f"https://github.com/acme/app/pull/{n}")
        prs.append({"list": item, "view": view, "diff": big_diff() if n == BIG else small})
    return {"accounts": ["acme"], "active": "acme", "owner": "acme", "prs": prs}


def start(s):
    repo = init_repo(os.path.join(s.tmp, "app"))
    git(repo, "remote", "add", "origin", "https://github.com/acme/app.git")
    app, _, _ = start_with_fake_gh(s, repo, REPO_ID, world(), wait=30)
    install_helpers(app)
    return app


def open_list(app):
    """The workspace shown through the top bar's switch, the list read from the fake gh."""
    app.eval("const b = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Pull Requests');"
             "b.click(); return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prlist .card').length") > 0, timeout=30,
                 what="pull-request cards")
    assert app.eval("return __BRIMWATER_APP__.app.repo.prs.list.length") == CARDS


def open_big(app):
    app.eval(f"[...document.querySelectorAll('.prlist .card')].find(c => c.textContent.includes('#{BIG}')).click();"
             "return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prview .line').length") > 0, timeout=60,
                 what="the 300-file pull request")
    assert app.eval("return __BRIMWATER_APP__.app.repo.prs.files.length") == FILES
    # Kept to hand back to the store on each round.
    app.eval("const p = __BRIMWATER_APP__.app.repo.prs; window.__pr = {selected: p.selected, files: p.files};"
             "return 1")



LIST_OURS = """
const p = __BRIMWATER_APP__.app.repo.prs;
const list = p.list;
p.list = [];
await __bench.paint();
SETTLE
const t0 = performance.now();
p.list = list.slice();
const t1 = await __bench.paint();
return [t1 - t0, document.querySelectorAll('.prlist .card').length];
""".replace("SETTLE", SETTLE)

# The cards the list holds in its DOM, by their text, as plain divs of the
# card's height over the list's own scroller.
LIST_BARE = """
const list = document.querySelector('.prlist .cards');
const cards = [...list.querySelectorAll('.card')];
const texts = cards.map(e => e.textContent.replace(/\\s+/g, ' ').trim());
const h = cards[0].parentElement.offsetHeight;
const r = list.getBoundingClientRect();
SETTLE
const t0 = performance.now();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;overflow:auto;contain:strict;background:var(--bg);z-index:1000`;
for (const text of texts) { const d = document.createElement('div'); d.style.cssText = `height:${h}px;padding:0 12px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis`; d.textContent = text; box.appendChild(d); }
document.body.appendChild(box);
const t1 = await __bench.paint();
const shown = box.children.length;
box.remove();
await __bench.paint();
return [t1 - t0, shown];
""".replace("SETTLE", SETTLE)

# From the list to the pull request's first screen: the same answers handed
# back to the store, the view mounted and painted.
VIEW_OURS = """
const p = __BRIMWATER_APP__.app.repo.prs;
p.selected = null;
p.files = [];
await __bench.paint();
SETTLE
const t0 = performance.now();
p.files = __pr.files;
p.selected = __pr.selected;
const t1 = await __bench.paint();
const v = document.querySelector('.prview');
// The rows of the first screen; the list widens its margin in idle time after.
window.__firstRows = v.querySelectorAll('.vspace > .slot').length;
await new Promise(r => setTimeout(r, 100));
await __bench.paint();
return [t1 - t0, v.querySelectorAll('.vspace .fhead').length, v.querySelectorAll('.vspace > .slot').length,
        __firstRows];
""".replace("SETTLE", SETTLE)

# The view's header text (the bar, and the title, checks and description that
# scroll with the diff) and the diff rows it holds in its DOM, as plain divs
# over the same place.
VIEW_BARE = bare_view_js(".prview", ".bar, .head, .mergebox, .description", "8px 18px", 20, 12)


def rounds(app, ours_js, bare_js):
    ours, bare, ratios = [], [], []
    last = None
    app.eval(ours_js, timeout=60)
    for i in range(ROUNDS):
        got = {}
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            if side == "ours":
                out = app.eval(ours_js, timeout=60)
                got["ours"], last = out[0], out[1:]
            else:
                got["bare"], shown = app.eval(bare_js, timeout=60)
        ours.append(got["ours"])
        bare.append(got["bare"])
        ratios.append(got["ours"] / got["bare"])
    return ours, bare, ratios, last, shown


def bench_pr_list_50_cards(s, fixtures):
    app = start(s)
    open_list(app)
    ours, bare, ratios, (cards,), shown = rounds(app, LIST_OURS, LIST_BARE)
    assert shown == cards, (shown, cards)
    app.screenshot("prs-list-50")
    app.quit()
    app.wait_exit()
    print(f"   pull-request list: {cards} cards in the DOM for {CARDS}", flush=True)
    print(f"   painted: ours {spread(ours)} ms, bare {spread(bare)} ms; ratio {spread(ratios)} ({ROUNDS} rounds)",
          flush=True)
    return [{"label": f"PrList: {CARDS} cards painted (median)", "fixture": "fake gh", "ours_ms": median(ours),
             "baseline_ms": median(bare),
             "baseline": f"bare rows of the {cards} cards' text in the list's place (ratio {spread(ratios)})",
             "goal": 1.2}]


def bench_pr_view_300_files(s, fixtures):
    app = start(s)
    open_list(app)
    open_big(app)
    ours, bare, ratios, (heads, dom_rows, first_rows), shown = rounds(app, VIEW_OURS, VIEW_BARE)
    assert shown == first_rows, (shown, first_rows)
    total = app.eval("return __pr.files.reduce((n, f) => n + f.patch.split('\\n').length + 1, 0)")
    app.screenshot("prs-view-300")
    app.quit()
    app.wait_exit()
    print(f"   pull request of {FILES} files, about {total} rows: {first_rows} rows in the DOM at the first"
          f" paint, {dom_rows} once settled, {heads} file heads built of {FILES}", flush=True)
    print(f"   painted: ours {spread(ours)} ms, bare {spread(bare)} ms; ratio {spread(ratios)} ({ROUNDS} rounds)",
          flush=True)
    if heads >= FILES or dom_rows >= total:
        raise RuntimeError(f"file blocks out of view were built: {heads} heads, {dom_rows} rows in the DOM")
    return [{"label": f"PrView: first screen of {FILES} files, {DIFF_LINES:,} lines (median)", "fixture": "fake gh",
             "ours_ms": median(ours), "baseline_ms": median(bare),
             "baseline": f"bare rows of the header and the {first_rows} rows of its first paint ({heads} of {FILES} file heads"
                         f" built), same place (ratio {spread(ratios)})", "goal": 1.2}]


# Every row of the diff as the view lists them (a file's head, its lines),
# plain 20 px divs over the diff's own scroller.
BARE_LIST = """
const host = document.querySelector('.prview .diff');
const bare = document.createElement('div');
bare.id = 'bare'; bare.tabIndex = 0;
bare.style.cssText = 'position:fixed;overflow:auto;outline:none;background:var(--bg);z-index:1000;font-family:monospace;font-size:12px';
const r = host.getBoundingClientRect();
Object.assign(bare.style, {left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px'});
const esc = t => t.replace(/&/g, '&amp;').replace(/</g, '&lt;');
const rows = [];
for (const f of __pr.files) {
  rows.push(`${f.path} +${f.additions} -${f.deletions}`);
  for (const line of f.patch.split('\\n')) rows.push(line);
}
bare.innerHTML = rows.map(t => `<div style="height:20px;line-height:20px;white-space:pre;overflow:hidden">${esc(t)}</div>`).join('');
document.body.appendChild(bare);
bare.focus();
return rows.length;
"""


def bench_pr_view_keyboard_scroll(s, fixtures):
    app = start(s)
    open_list(app)
    open_big(app)
    # The diff's scroller takes the keys as a focused scroller does.
    app.eval("const el = document.querySelector('.prview .diff'); if (el.tabIndex < 0) el.tabIndex = -1; return 1")
    app.focus()
    out = []
    for _ in range(3):
        for name, selector, setup in (("ours", ".prview .diff", None), ("bare", "#bare", BARE_LIST)):
            if setup:
                app.eval(setup, timeout=60)
            times, _, moved = key_scroll_frames(app, selector)
            out.append((name, percentile(times, 95), moved))
            if setup:
                app.eval("document.getElementById('bare').remove(); return 1")
    app.quit()
    app.wait_exit()
    ours = statistics.median([p for n, p, _ in out if n == "ours"])
    bare = statistics.median([p for n, p, _ in out if n == "bare"])
    moved = {n: min(m for k, _, m in out if k == n) for n in ("ours", "bare")}
    print(f"   150 Page Down each: ours p95 {[round(p, 1) for n, p, _ in out if n == 'ours']} ms,"
          f" bare {[round(p, 1) for n, p, _ in out if n == 'bare']} ms; scrolled {moved}", flush=True)
    if moved["ours"] < 10_000 or moved["bare"] < 10_000:
        raise RuntimeError(f"the keys did not scroll: {moved}")
    return [{"label": "PrView: Page Down through 300 files, frame time p95", "fixture": "fake gh",
             "ours_ms": ours, "baseline_ms": bare,
             "baseline": f"bare list of the same rows, 20 px each, same place; goal: within one frame"
                         f" ({FRAME_MS:.1f} ms) of it", "goal": round((bare + FRAME_MS) / bare, 2)}]


# ---- acting: the open pull request redrawn after an answer, and the create
# dialog's base-branch filter over 5,000 branches.

SMALL = 2
BRANCHES = 5000
# What a user types into the base field, one keystroke at a time, then takes back.
TYPED = "release/2"


def open_small(app):
    # Cards come in number order, so the first holding "#2" is pull request 2.
    app.eval(f"[...document.querySelectorAll('.prlist .card')].find(c => c.textContent.includes('#{SMALL}')).click();"
             "return 1")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.review .finish')"), timeout=30,
                 what="the review panel")


# A review answered: the open pull request replaced by its new read, as the
# reload after a review writes it, until the frame that shows it is painted.
ANSWER_OURS = """
const p = __BRIMWATER_APP__.app.repo.prs;
window.__orig ??= p.selected;
const k = (window.__k = (window.__k ?? 0) + 1);
SETTLE
const t0 = performance.now();
p.selected = {...__orig, review_requests: ['carol'],
              reviews: [...__orig.reviews, {author: 'carol', state: k % 2 ? 'APPROVED' : 'CHANGES_REQUESTED', body: 'Round ' + k}],
              comments: [...__orig.comments, {author: 'dan', body: 'Note ' + k, created_at: ''}]};
const t1 = await __bench.paint();
return [t1 - t0, document.querySelectorAll('.review .entry').length];
""".replace("SETTLE", SETTLE)

# The cheapest change there is, painted: the frame the answer has to fit in.
PIXEL_PAINT = """
const d = __bench.pixel();
SETTLE
const t0 = performance.now();
d.style.background = '#f00';
const t1 = await __bench.paint();
d.remove();
return [t1 - t0, 1];
""".replace("SETTLE", SETTLE)


def bench_pr_review_answer_painted(s, fixtures):
    app = start(s)
    open_list(app)
    open_small(app)
    ours, bare, ratios, (entries,), _ = rounds(app, ANSWER_OURS, PIXEL_PAINT)
    assert entries == 2, entries
    app.screenshot("prs-review-answer")
    app.quit()
    app.wait_exit()
    print(f"   review answer painted: ours {spread(ours)} ms, one-pixel frame {spread(bare)} ms ({ROUNDS} rounds)",
          flush=True)
    return [{"label": "PrView + review panel: an answer painted (median)", "fixture": "fake gh",
             "ours_ms": median(ours), "baseline_ms": median(bare),
             "baseline": f"a one-pixel change painted in the same page; goal: within one frame ({FRAME_MS:.1f} ms)"
                         f" of it", "goal": round((median(bare) + FRAME_MS) / median(bare), 2)}]


def branch_names():
    return [f"{('feature', 'fix', 'release', 'chore')[i % 4]}/{i // 4:04d}-area-{i % 37}" for i in range(BRANCHES)]


OPEN_CREATE = """
const a = __BRIMWATER_APP__.app;
a.repo.branches = NAMES.map(name => ({name, oid: 'x', upstream: null, track: null, is_remote: false, committed: 0}));
a.dialog = 'createPr';
return 1;
"""

# One keystroke each: the field's text grows by a letter (then shrinks back),
# until the frame with the filtered list is painted.
FILTER_OURS = """
const input = document.querySelector('input[placeholder="Search branches…"]');
const steps = [...Array(TYPED.length).keys()].map(i => TYPED.slice(0, i + 1));
const seq = [...steps, ...steps.slice(0, -1).reverse(), ''];
input.focus();
SETTLE
const times = [];
for (const q of seq) {
  const t0 = performance.now();
  input.value = q;
  input.dispatchEvent(new Event('input', {bubbles: true}));
  times.push(await __bench.paint() - t0);
}
return [times, document.querySelectorAll('[role="option"]').length];
""".replace("SETTLE", SETTLE)

# The same keystrokes into a bare field over a plain filter of the same names,
# its first 60 matches as plain rows in the list's place.
FILTER_BARE = """
const list = document.querySelector('[aria-label="Base branches"]') ?? document.querySelector('input[placeholder="Search branches…"]');
const r = list.getBoundingClientRect();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:196px;overflow:auto;background:var(--bg);z-index:1000`;
const field = document.createElement('input');
box.appendChild(field);
const rows = document.createElement('div');
box.appendChild(rows);
document.body.appendChild(box);
const lower = NAMES.map(n => n.toLowerCase());
const steps = [...Array(TYPED.length).keys()].map(i => TYPED.slice(0, i + 1));
const seq = [...steps, ...steps.slice(0, -1).reverse(), ''];
field.focus();
SETTLE
const times = [];
for (const q of seq) {
  const t0 = performance.now();
  field.value = q;
  const hits = [];
  for (let i = 0; i < lower.length && hits.length < 60; i++) if (lower[i].includes(q)) hits.push(NAMES[i]);
  rows.replaceChildren(...hits.slice(0, 7).map(t => { const d = document.createElement('div'); d.style.cssText = 'height:28px'; d.textContent = t; return d; }));
  times.push(await __bench.paint() - t0);
}
box.remove();
await __bench.paint();
return [times, 1];
""".replace("SETTLE", SETTLE)


def bench_create_pr_base_filter_5000(s, fixtures):
    app = start(s)
    names = json.dumps(branch_names())
    typed = json.dumps(TYPED)
    app.eval(OPEN_CREATE.replace("NAMES", names))
    app.wait_for(lambda: app.eval("return !!document.querySelector('input[placeholder=\"Search branches…\"]')"),
                 timeout=30, what="the create dialog")
    ours_js = FILTER_OURS.replace("TYPED", typed)
    bare_js = FILTER_BARE.replace("NAMES", names).replace("TYPED", typed)
    ours, bare = [], []
    for i in range(ROUNDS // 2):
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            times, _ = app.eval(ours_js if side == "ours" else bare_js, timeout=60)
            (ours if side == "ours" else bare).extend(times)
    shown = app.eval(ours_js, timeout=60)[1]
    app.snapshot("prs-create-5000")
    app.quit()
    app.wait_exit()
    p_ours, p_bare = percentile(ours, 95), percentile(bare, 95)
    print(f"   {len(ours)} keystrokes over {BRANCHES} branches ({shown} options drawn at the end): ours p95"
          f" {p_ours:.1f} ms (median {median(ours):.1f}), bare p95 {p_bare:.1f} ms (median {median(bare):.1f})",
          flush=True)
    return [{"label": f"CreatePrDialog: base filter keystroke, {BRANCHES} branches, p95", "fixture": "5k names",
             "ours_ms": p_ours, "baseline_ms": p_bare,
             "baseline": f"a bare field filtering the same names into plain rows, same place; goal: within one"
                         f" frame ({FRAME_MS:.1f} ms) of it", "goal": round((p_bare + FRAME_MS) / p_bare, 2)}]
