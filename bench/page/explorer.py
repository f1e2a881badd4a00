"""The project explorer: its tree built and sorted over the large fixture's
100,000 paths against raw `git ls-files`; the view painted, a folder of
10,000 files opened and filter keystrokes, each against a bare list of the
same rows in the same page."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
from page_bench import SETTLE, install_helpers, median, percentile  # noqa: E402
from search import TYPE_INTO_INPUT, spread  # noqa: E402

REPO_ID = "e8910e000000bee1"
ROUNDS = 12
FRAME = 1000 / 60
LS_FILES = ["git", "-c", "core.quotepath=false", "--no-optional-locks", "ls-files", "-z", "--cached", "--others",
            "--exclude-standard"]


def open_files(s, path):
    store = {"repos": [{"id": REPO_ID, "path": path, "display_name": "large", "last_opened_at": 1}],
             "settings": {"show_gravatar": False}, "ui": {"last_active_repo_id": REPO_ID, "sidebar_mode": "files"}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval(
        "const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.treeRead"
        " && document.querySelector('.explorer .row'))"), timeout=120, what="the explorer over the fixture")
    install_helpers(app)
    return app


def raw_ls_files(work):
    t0 = time.perf_counter()
    out = subprocess.run(LS_FILES, cwd=work, check=True, stdout=subprocess.PIPE,
                         env=dict(os.environ, GIT_OPTIONAL_LOCKS="0")).stdout
    return (time.perf_counter() - t0) * 1000, out.count(b"\0")


BUILD = """
const a = __BRIMWATER_APP__;
const tree = a.app.repo.tree;
SETTLE
const t0 = performance.now();
const t = a.explorerTree.build(tree, true, []);
return [performance.now() - t0, tree.length, t.order.length];
""".replace("SETTLE", SETTLE)


def bench_explorer_build_100k(s, fixtures):
    work = os.path.join(fixtures["large"], "work")
    app = open_files(s, work)
    ours, raw, ratios = [], [], []
    for i in range(ROUNDS):
        got = {}
        for side in (("ours", "raw") if i % 2 == 0 else ("raw", "ours")):
            if side == "ours":
                got["ours"], entries, nodes = app.eval(BUILD, timeout=60)
            else:
                got["raw"], listed = raw_ls_files(work)
        ours.append(got["ours"])
        raw.append(got["raw"])
        ratios.append(got["ours"] / got["raw"])
    app.screenshot("explorer-large")
    app.quit()
    app.wait_exit()
    print(f"   {entries} entries ({listed} listed by ls-files), {nodes} nodes", flush=True)
    print(f"   build: ours {spread(ours)} ms, raw ls-files {spread(raw)} ms; ratio {spread(ratios)}", flush=True)
    return [{"label": f"explorer: tree of {entries} entries built and sorted", "fixture": "large",
             "ours_ms": median(ours), "baseline_ms": median(raw),
             "baseline": f"raw git ls-files -z --cached --others --exclude-standard (ratio {spread(ratios)})",
             "goal": 1.0}]


# The explorer shown again from Refs, its tree already built: the view and
# its rows painted.
PAINT_OURS = """
const a = __BRIMWATER_APP__.app;
a.sidebarMode = 'refs';
await __bench.paint();
SETTLE
const t0 = performance.now();
a.sidebarMode = 'files';
const t1 = await __bench.paint();
return [t1 - t0, document.querySelectorAll('.explorer .row').length];
""".replace("SETTLE", SETTLE)

# The same rows, by their text, as plain divs over the explorer's own box.
BARE_ROWS = """
const tree = document.querySelector('.explorer .tree');
const texts = [...tree.querySelectorAll('.row')].map(e => e.textContent.replace(/\\s+/g, ' ').trim());
const r = tree.getBoundingClientRect();
const a = __BRIMWATER_APP__.app;
a.sidebarMode = 'refs';
await __bench.paint();
SETTLE
const t0 = performance.now();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;overflow:auto;contain:strict;background:var(--bg-elev);z-index:1000`;
for (const text of texts) { const d = document.createElement('div'); d.style.cssText = 'height:30px;font-size:13.5px;padding:0 8px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis'; d.textContent = text; box.appendChild(d); }
document.body.appendChild(box);
const t1 = await __bench.paint();
const shown = box.children.length;
box.remove();
a.sidebarMode = 'files';
await __bench.paint();
return [t1 - t0, shown];
""".replace("SETTLE", SETTLE)

# 100,000 paths with one folder of 10,000 files, as the tree the page holds.
FAKE_TREE = """
const tree = [];
for (let i = 0; i < 10000; i++) tree.push({path: `big/item_${String(i).padStart(5, '0')}.ts`, status: i % 50 ? 'clean' : 'M', ignored: false, is_dir: false});
for (let d = 0; d < 900; d++) for (let k = 0; k < 100; k++)
  tree.push({path: `src/mod${String(d).padStart(3, '0')}/file_${String(k).padStart(3, '0')}.ts`, status: 'clean', ignored: false, is_dir: false});
window.__tree = tree;
const view = __BRIMWATER_APP__.app.repo;
view.tree = tree;
view.treeRead = true;
__BRIMWATER_APP__.app.explorerDirs = [];
await __bench.paint();
return tree.length;
"""

# Opening "big": the frame that shows it, then closing it again.
EXPAND_OURS = """
const a = __BRIMWATER_APP__.app;
a.explorerDirs = [];
await __bench.paint();
SETTLE
const t0 = performance.now();
a.explorerDirs = ['big'];
const t1 = await __bench.paint();
const rows = document.querySelectorAll('.explorer .row').length;
a.explorerDirs = [];
await __bench.paint();
return [t1 - t0, rows];
""".replace("SETTLE", SETTLE)

# The bare list opening the same folder: its 10,000 rows and the folders
# after it laid out as a list that draws the rows in view.
EXPAND_BARE = """
const tree = document.querySelector('.explorer .tree');
const r = tree.getBoundingClientRect();
const box = document.createElement('div');
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;overflow:auto;contain:strict;background:var(--bg-elev);z-index:1000`;
const space = box.appendChild(document.createElement('div'));
const draw = names => { space.style.height = names.length * 31 + 'px'; space.replaceChildren(...names.slice(0, 40).map(n => { const d = document.createElement('div'); d.style.cssText = 'height:30px;margin-bottom:1px;font-size:13.5px;padding:0 8px;white-space:nowrap'; d.textContent = n; return d; })); };
document.body.appendChild(box);
draw(['big', 'src']);
await __bench.paint();
SETTLE
const t0 = performance.now();
const names = ['big'];
for (const t of __tree) if (t.path.startsWith('big/')) names.push(t.path.slice(4));
names.push('src');
draw(names);
const t1 = await __bench.paint();
box.remove();
await __bench.paint();
return t1 - t0;
""".replace("SETTLE", SETTLE)


def bench_explorer_paint_and_expand(s, fixtures):
    work = os.path.join(fixtures["large"], "work")
    app = open_files(s, work)
    # A screenful of rows: the first top folder and its sub-folders open.
    app.eval("const a = __BRIMWATER_APP__.app; const top = a.repo.tree[0].path.split('/')[0];"
             "a.explorerDirs = [top]; return 1")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.explorer .row').length") >= 15, what="rows")
    ours, bare, ratios = [], [], []
    dom_rows = 0
    for i in range(ROUNDS):
        got = {}
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            if side == "ours":
                got["ours"], dom_rows = app.eval(PAINT_OURS)
            else:
                got["bare"], shown = app.eval(BARE_ROWS)
        ours.append(got["ours"])
        bare.append(got["bare"])
        ratios.append(got["ours"] / got["bare"])
    app.screenshot("explorer-painted")

    assert app.eval(FAKE_TREE, timeout=60) == 100_000
    e_ours, e_bare = [], []
    rows = 0
    for i in range(ROUNDS * 2):
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            if side == "ours":
                t, rows = app.eval(EXPAND_OURS, timeout=60)
                e_ours.append(t)
            else:
                e_bare.append(app.eval(EXPAND_BARE, timeout=60))
    app.eval("__BRIMWATER_APP__.app.explorerDirs = ['big']; return 1")
    app.screenshot("explorer-big-folder")
    app.quit()
    app.wait_exit()
    p_ours, p_bare = percentile(e_ours, 95), percentile(e_bare, 95)
    print(f"   painted: {dom_rows} rows in the DOM; ours {spread(ours)} ms, bare {spread(bare)} ms;"
          f" ratio {spread(ratios)} ({ROUNDS} rounds)", flush=True)
    print(f"   open a folder of 10,000: {rows} rows in the DOM; ours p95 {p_ours:.1f} ms (median {median(e_ours):.1f}),"
          f" bare p95 {p_bare:.1f} ms (median {median(e_bare):.1f}); {len(e_ours)} rounds", flush=True)
    return [
        {"label": "explorer: shown again over 100,000 paths, painted (median)", "fixture": "large",
         "ours_ms": median(ours), "baseline_ms": median(bare),
         "baseline": f"bare list of the {dom_rows} rows the view holds in its DOM (ratio {spread(ratios)})",
         "goal": 1.2},
        {"label": "explorer: a folder of 10,000 opened, frame (p95)", "fixture": "synthetic",
         "ours_ms": p_ours, "baseline_ms": p_bare + FRAME,
         "baseline": f"bare list opening the same rows, p95 {p_bare:.1f} ms, plus one frame ({FRAME:.1f} ms)",
         "goal": 1.0},
    ]


WORDS = json.dumps(["item_0", "mod123", "file_042.ts", "zzq", "src/mod0"])

TYPE_OURS = """
const input = document.querySelector('.explorer input');
SETTLE
TYPE_INTO
return times;
""".replace("SETTLE", SETTLE).replace("TYPE_INTO\n", TYPE_INTO_INPUT).replace("WORDS", WORDS)

# The bare filter: every path lower-cased once, a substring test each, the
# matches counted and the first 40 drawn in a box over the explorer's rows.
TYPE_BARE = """
const paths = __tree.map(t => t.path);
const lower = paths.map(p => p.toLowerCase());
const tree = document.querySelector('.explorer .tree') ?? document.querySelector('.explorer');
const r = tree.getBoundingClientRect();
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;overflow:auto;contain:strict;background:var(--bg-elev);z-index:1000`;
const input = box.appendChild(document.createElement('input'));
const list = box.appendChild(document.createElement('div'));
input.addEventListener('input', () => {
  const q = input.value.toLowerCase();
  const shown = [];
  for (let i = 0; i < lower.length; i++) if (lower[i].includes(q)) shown.push(i);
  list.style.height = shown.length * 31 + 'px';
  list.replaceChildren(...shown.slice(0, 40).map(i => { const d = document.createElement('div'); d.textContent = paths[i]; d.style.cssText = 'height:30px;margin-bottom:1px;white-space:nowrap;overflow:hidden'; return d; }));
});
SETTLE
TYPE_INTO
box.remove();
await __bench.paint();
return times;
""".replace("SETTLE", SETTLE).replace("TYPE_INTO\n", TYPE_INTO_INPUT).replace("WORDS", WORDS)


def bench_explorer_filter_keystrokes(s, fixtures):
    work = os.path.join(fixtures["large"], "work")
    app = open_files(s, work)
    assert app.eval(FAKE_TREE, timeout=60) == 100_000
    # Once: the paths lower-cased, as the bare filter does before it starts.
    app.eval("const i = document.querySelector('.explorer input'); i.value = 'x';"
             "i.dispatchEvent(new Event('input', {bubbles: true})); await __bench.paint(); i.value = '';"
             "i.dispatchEvent(new Event('input', {bubbles: true})); await __bench.paint(); return 1")
    k_ours, k_bare = [], []
    for i in range(6):
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            if side == "ours":
                k_ours += app.eval(TYPE_OURS, timeout=120)
            else:
                k_bare += app.eval(TYPE_BARE, timeout=120)
    app.eval("const i = document.querySelector('.explorer input'); i.value = 'mod12';"
             "i.dispatchEvent(new Event('input', {bubbles: true})); return 1")
    app.screenshot("explorer-filter")
    app.quit()
    app.wait_exit()
    print(f"   keystrokes: {len(k_ours)}; ours median {median(k_ours):.1f}, p95 {percentile(k_ours, 95):.1f} ms;"
          f" bare substring filter median {median(k_bare):.1f}, p95 {percentile(k_bare, 95):.1f} ms", flush=True)
    return [{"label": "explorer: filter keystroke over 100,000 paths, painted (p95)", "fixture": "synthetic",
             "ours_ms": percentile(k_ours, 95), "baseline_ms": percentile(k_bare, 95),
             "baseline": "bare substring filter of the same paths, matches counted, first 40 drawn", "goal": 2.0}]
