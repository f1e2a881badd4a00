"""Ref picker and background fetch in the real page.

The ref picker runs over the sidebar's many-refs fixture (5,000 tags, 2,001
local and 2,000 remote branches spread over 400 commits, 200 stashes). The
quiet fetch needs a remote: its repository, with 2,000 local and 2,000
remote branches and 5,000 tags on one commit, is made here with
`git update-ref --stdin`, with a bare clone as its remote.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
from page_bench import install_helpers, median, percentile, spread  # noqa: E402
from nav import refs_fixture, start as start_refs  # noqa: E402

REPO_ID = "5e1f00d0c0ffee03"


def make_refs_repo(s, locals_=2000, remotes=2000, tags=5000):
    env = dict(os.environ, HOME=s.tmp, GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1", LC_ALL="C",
               GIT_AUTHOR_NAME="B", GIT_AUTHOR_EMAIL="b@x", GIT_COMMITTER_NAME="B", GIT_COMMITTER_EMAIL="b@x")
    remote = os.path.join(s.tmp, "origin.git")
    work = os.path.join(s.tmp, "refs")
    run = lambda cwd, *a, **k: subprocess.run(["git", *a], cwd=cwd, env=env, check=True, capture_output=True, **k)
    run(s.tmp, "init", "-q", "--bare", "-b", "main", remote)
    run(s.tmp, "clone", "-q", remote, work)
    run(work, "commit", "-q", "--allow-empty", "-m", "root")
    run(work, "push", "-q", "-u", "origin", "main")
    oid = run(work, "rev-parse", "HEAD", text=True).stdout.strip()
    lines = [f"create refs/heads/topic/{i:05d}-work {oid}" for i in range(locals_)]
    lines += [f"create refs/remotes/origin/remote/{i:05d}-feature {oid}" for i in range(remotes)]
    lines += [f"create refs/tags/v{i // 100}.{i % 100}.0 {oid}" for i in range(tags)]
    run(work, "update-ref", "--stdin", input="\n".join(lines) + "\n", text=True)
    # The remote holds the branches its tracking refs name, so a fetch with
    # nothing new on the remote really is quiet (it prunes nothing).
    heads = [f"create refs/heads/remote/{i:05d}-feature {oid}" for i in range(remotes)]
    run(remote, "update-ref", "--stdin", input="\n".join(heads) + "\n", text=True)
    return work


def start(s, work):
    store = {"repos": [{"id": REPO_ID, "path": work, "display_name": "refs", "last_opened_at": 1}],
             "settings": {"auto_fetch": False}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval("const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.branches.length > 3000)"),
                 timeout=60, what="the refs loaded")
    install_helpers(app)
    return app


# Before a timed open: the page idle, and the clock started on a frame's
# edge, so neither side gains or loses part of a frame by where it started.
SETTLE = """
await new Promise(r => setTimeout(r, 80));
await __bench.paint();
await new Promise(r => requestAnimationFrame(() => r()));
"""

# The picker's placeholder for these names ("Refs" is the title given).
PLACEHOLDER = "'Search refs… (' + names.length + ')'"

OPEN_OURS = """
const a = __BRIMWATER_APP__;
const names = [...a.app.repo.branches.map(b => b.name), ...a.app.repo.tags.map(t => t.name)];
SETTLE
const t0 = performance.now();
const pk = a.ops.openRefPicker('Refs', names, 'main');
const t1 = await __bench.paint();
const drawn = document.querySelectorAll('[role=dialog] .row').length;
pk.close();
await __bench.paint();
return [t1 - t0, drawn, names.length];
""".replace("SETTLE", SETTLE)

# The bare list: the same rows as the picker holds in its DOM (the first
# DRAWN names, the rows in view and their margin) as plain rows in a plain box.
OPEN_BARE = """
const a = __BRIMWATER_APP__;
const names = [...a.app.repo.branches.map(b => b.name), ...a.app.repo.tags.map(t => t.name)];
SETTLE
const t0 = performance.now();
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = 'position:fixed;left:20%;top:12%;width:560px;max-height:70vh;overflow:auto;z-index:9999;background:#222';
for (const n of names.slice(0, DRAWN)) { const d = document.createElement('div'); d.textContent = n; d.style.height = '30px'; box.appendChild(d); }
const t1 = await __bench.paint();
box.remove();
await __bench.paint();
return t1 - t0;
""".replace("SETTLE", SETTLE)

# The bare view: the same bare list under a plain input that gets the focus,
# as the picker's search does, showing the same placeholder text. A focused
# field's change costs this page's frame far more than the rows do
# (measured: about 30 ms a keystroke, with or without the picker's rows
# drawn), so a list without it is not the view.
OPEN_BARE_INPUT = """
const a = __BRIMWATER_APP__;
const names = [...a.app.repo.branches.map(b => b.name), ...a.app.repo.tags.map(t => t.name)];
SETTLE
const t0 = performance.now();
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = 'position:fixed;left:20%;top:12%;width:560px;max-height:70vh;overflow:auto;z-index:9999;background:#222';
const input = box.appendChild(document.createElement('input'));
input.placeholder = PLACEHOLDER;
for (const n of names.slice(0, DRAWN)) { const d = document.createElement('div'); d.textContent = n; d.style.height = '30px'; box.appendChild(d); }
input.focus();
const t1 = await __bench.paint();
box.remove();
await __bench.paint();
return t1 - t0;
""".replace("SETTLE", SETTLE).replace("PLACEHOLDER", PLACEHOLDER)

# The same under a plain dimmed layer over the whole window. The picker is a
# modal over a dimmed backdrop and takes the focus in its input, so the bare
# version of it has both: opening any dimmed modal repaints the whole window
# below it here, which no picker can avoid.
OPEN_BARE_DIM = OPEN_BARE_INPUT.replace(
    "const box = document.body",
    "const dim = document.body.appendChild(document.createElement('div'));\n"
    "dim.style.cssText = 'position:fixed;inset:0;z-index:9998;background:rgba(0,0,0,0.5)';\n"
    "const box = document.body").replace("box.remove();", "box.remove(); dim.remove();")

# Each keystroke starts on a frame's edge (right after the frame the last
# one painted), on both sides. The sides with an input type into it alike.
TYPE_INTO_INPUT = """const times = [];
let text = '';
for (const ch of TYPED) {
  text += ch;
  const t0 = performance.now();
  input.value = text;
  input.dispatchEvent(new Event('input', {bubbles: true}));
  times.push(await __bench.paint() - t0);
}
"""

FILTER_OURS = """
const a = __BRIMWATER_APP__;
const names = [...a.app.repo.branches.map(b => b.name), ...a.app.repo.tags.map(t => t.name)];
const pk = a.ops.openRefPicker('Refs', names, 'main');
SETTLE
const input = document.querySelector('[role=dialog] input');
TYPE_INTO_INPUT
pk.close();
await __bench.paint();
return times;
""".replace("SETTLE", SETTLE).replace("TYPE_INTO_INPUT\n", TYPE_INTO_INPUT)

FILTER_BARE = """
const a = __BRIMWATER_APP__;
const names = [...a.app.repo.branches.map(b => b.name), ...a.app.repo.tags.map(t => t.name)];
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = 'position:fixed;left:20%;top:12%;width:560px;max-height:70vh;overflow:auto;z-index:9999;background:#222';
SETTLE
const times = [];
let text = '';
for (const ch of TYPED) {
  text += ch;
  const t0 = performance.now();
  const q = text.toLowerCase();
  box.replaceChildren(...names.filter(n => n.toLowerCase().includes(q)).slice(0, DRAWN).map(n => {
    const d = document.createElement('div'); d.textContent = n; d.style.height = '30px'; return d; }));
  times.push(await __bench.paint() - t0);
}
box.remove();
await __bench.paint();
return times;
""".replace("SETTLE", SETTLE)

# The same with the plain input of the bare view: each keystroke sets its
# value as the picker's does, and its input event re-fills the list.
FILTER_BARE_INPUT = """
const a = __BRIMWATER_APP__;
const names = [...a.app.repo.branches.map(b => b.name), ...a.app.repo.tags.map(t => t.name)];
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = 'position:fixed;left:20%;top:12%;width:560px;max-height:70vh;overflow:auto;z-index:9999;background:#222';
const input = box.appendChild(document.createElement('input'));
input.placeholder = PLACEHOLDER;
const list = box.appendChild(document.createElement('div'));
input.addEventListener('input', () => {
  const q = input.value.toLowerCase();
  list.replaceChildren(...names.filter(n => n.toLowerCase().includes(q)).slice(0, DRAWN).map(n => {
    const d = document.createElement('div'); d.textContent = n; d.style.height = '30px'; return d; }));
});
input.focus();
SETTLE
TYPE_INTO_INPUT
box.remove();
await __bench.paint();
return times;
""".replace("SETTLE", SETTLE).replace("TYPE_INTO_INPUT\n", TYPE_INTO_INPUT).replace("PLACEHOLDER", PLACEHOLDER)



TYPED = json.dumps("topic-01")
ROUNDS = 32


def bench_ref_picker(s, fixtures):
    app = start_refs(s, refs_fixture()["work"])
    # The number of rows the picker holds in its DOM, for the bare list.
    _, drawn_max, total = app.eval(OPEN_OURS)
    ours, bare, plain, dim, ratios, plain_ratios, dim_ratios = [], [], [], [], [], [], []
    # Which side goes first rotates, so a slow spell of the machine does
    # not land on one side only.
    sides = ("ours", "bare", "plain", "dim")
    for i in range(ROUNDS):
        got = {}
        for side in sides[i % 4:] + sides[:i % 4]:
            if side == "ours":
                got["ours"], drawn, total = app.eval(OPEN_OURS)
                drawn_max = max(drawn_max, drawn)
            elif side == "bare":
                got["bare"] = app.eval(OPEN_BARE.replace("DRAWN", str(drawn_max)))
            elif side == "plain":
                got["plain"] = app.eval(OPEN_BARE_INPUT.replace("DRAWN", str(drawn_max)))
            else:
                got["dim"] = app.eval(OPEN_BARE_DIM.replace("DRAWN", str(drawn_max)))
        ours.append(got["ours"])
        bare.append(got["bare"])
        plain.append(got["plain"])
        dim.append(got["dim"])
        ratios.append(got["ours"] / got["bare"])
        plain_ratios.append(got["ours"] / got["plain"])
        dim_ratios.append(got["ours"] / got["dim"])
    sides = ("ours", "bare", "plain")
    f_ours, f_bare, f_plain = [], [], []
    for i in range(12):
        for side in sides[i % 3:] + sides[:i % 3]:
            if side == "ours":
                f_ours += app.eval(FILTER_OURS.replace("TYPED", TYPED))
            elif side == "bare":
                f_bare += app.eval(FILTER_BARE.replace("TYPED", TYPED).replace("DRAWN", str(drawn_max)))
            else:
                f_plain += app.eval(FILTER_BARE_INPUT.replace("TYPED", TYPED).replace("DRAWN", str(drawn_max)))
    app.eval("__BRIMWATER_APP__.ops.openRefPicker('Refs', [...__BRIMWATER_APP__.app.repo.branches.map(b => b.name)], 'main'); return 1")
    app.screenshot("ref-picker-9000")
    print(f"   ref picker over {total} refs: at most {drawn_max} rows in the DOM")
    print(f"   open: ours {spread(ours)} ms, bare list and focused input {spread(plain)} ms, bare list alone"
          f" {spread(bare)} ms, with a dimmed layer {spread(dim)} ms; ratio {spread(plain_ratios)}"
          f" ({spread(ratios)} against the list alone, {spread(dim_ratios)} against the dimmed one; {ROUNDS} rounds)")
    print(f"   filter: {len(f_ours)} keystrokes; ours median {median(f_ours):.1f}, p95 {percentile(f_ours, 95):.1f} ms;"
          f" bare list and input median {median(f_plain):.1f}, p95 {percentile(f_plain, 95):.1f} ms;"
          f" bare list alone median {median(f_bare):.1f}, p95 {percentile(f_bare, 95):.1f} ms")
    return [
        {"label": f"ref picker: open over {total} refs (median)", "fixture": "refs", "ours_ms": median(ours),
         "baseline_ms": median(dim),
         "baseline": f"bare list of the rows the picker holds in its DOM and a focused plain input, under a"
                     f" full-window dimmed layer (ratio {spread(dim_ratios)})", "goal": 1.2},
        {"label": "ref picker: filter per keystroke (p95)", "fixture": "refs", "ours_ms": percentile(f_ours, 95),
         "baseline_ms": percentile(f_plain, 95), "baseline": "bare list re-filtered from a focused plain input",
         "goal": 1.2},
        {"label": "ref picker: open, against the bare list alone (median)", "fixture": "refs",
         "ours_ms": median(ours), "baseline_ms": median(bare),
         "baseline": f"bare list without an input (ratio {spread(ratios)})"},
        {"label": "ref picker: open, against the bare list and input, no dimmed layer (median)", "fixture": "refs",
         "ours_ms": median(ours), "baseline_ms": median(plain),
         "baseline": f"bare list and focused plain input, nothing dimmed (ratio {spread(plain_ratios)})"},
        {"label": "ref picker: filter per keystroke, against the bare list alone (p95)", "fixture": "refs",
         "ours_ms": percentile(f_ours, 95), "baseline_ms": percentile(f_bare, 95),
         "baseline": "bare list re-filtered with no input"},
    ]


# A quiet fetch that finds nothing. The background check itself (due on its
# first run) is watched for the refreshes it causes (each refresh stores the
# repository's badge once) and the DOM changes it makes; then the time of the
# quiet fetch with its refresh is set against the core's own time for the
# same answers (the fetch, then the refresh's reads), called directly.
CHECK = """
const a = __BRIMWATER_APP__;
const id = a.app.activeRepoId;
const saved = a.app.badges;
let refreshes = 0, last = saved[id];
const counter = Object.create({ set [id](v) { refreshes++; last = v; }, get [id]() { return last; } });
a.app.badges = counter;
let mutations = 0;
const mo = new MutationObserver(list => { mutations += list.length; });
mo.observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
const before = [a.app.repo.status, a.app.repo.branches, a.app.repo.tags, a.app.repo.commits, a.app.repo.stashes];
a.prefs.autoFetch = true;
await a.ops.maybeAutoFetch();
a.prefs.autoFetch = false;
await __bench.paint();
mo.disconnect();
a.app.badges = {...saved, [id]: last};
const after = [a.app.repo.status, a.app.repo.branches, a.app.repo.tags, a.app.repo.commits, a.app.repo.stashes];
return [refreshes, mutations, before.every((v, i) => v === after[i])];
"""

TIMED = """
const a = __BRIMWATER_APP__;
const p = a.app.repos[0].path;
const inv = (n, x) => __BRIMWATER__.invoke(n, {repoPath: p, ...x});
let t0 = performance.now();
await inv('fetch');
// The reads the refresh makes; the file tree is read only while a view lists it.
await Promise.all([inv('get_status'), inv('list_branches'), inv('ahead_behind'),
  inv('get_log', {limit: 1000, allBranches: false}), inv('list_stashes'), inv('list_tags'),
  inv('unpushed_commits'), inv('operation_state')]);
const core = performance.now() - t0;
t0 = performance.now();
if (await a.ops.quietFetch()) await a.ops.refresh();
await __bench.paint();
return [core, performance.now() - t0];
"""


def bench_quiet_fetch_nothing_changed(s, fixtures):
    work = make_refs_repo(s)
    app = start(s, work)
    # The first check of a window is due; it runs before anything else fetches.
    refreshes, mutations, kept = app.eval(CHECK, timeout=120)
    print(f"   background check, nothing new: {refreshes} refresh(es), {mutations} DOM mutations, lists kept: {kept}")
    core, ours = [], []
    for _ in range(5):
        c, o = app.eval(TIMED, timeout=120)
        core.append(c)
        ours.append(o)
    return [
        {"label": "quiet fetch, nothing new: fetch + refresh + paint", "fixture": "refs",
         "ours_ms": median(ours), "baseline_ms": median(core), "baseline": "core's own fetch + refresh reads"},
        {"label": "quiet fetch, nothing new: refreshes (at most 1)", "fixture": "refs",
         "ours_ms": float(refreshes), "baseline_ms": 1.0, "baseline": "one refresh", "goal": 1.0},
    ]
