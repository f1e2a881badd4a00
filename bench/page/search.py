"""Find in project and quick open: the search panel painting 2,000 hits, and
the quick-open palette over 100,000 paths, each against a bare list of the
same rows in the same page."""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from page_bench import SETTLE, install_helpers, median, percentile, spread  # noqa: E402

REPO_ID = "be0c0ffee0000528"
ENV = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null",
           GIT_AUTHOR_DATE="2024-01-01T00:00:00Z", GIT_COMMITTER_DATE="2024-01-01T00:00:00Z")
ROUNDS = 16
PATHS = 100_000


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, env=ENV, capture_output=True)


def start(s):
    repo = os.path.join(s.tmp, "search-bench")
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main")
    git(repo, "config", "user.name", "Bench")
    git(repo, "config", "user.email", "bench@example.com")
    with open(os.path.join(repo, "a.txt"), "w") as f:
        f.write("needle\n")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "start")
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": "bench", "last_opened_at": 1}],
             "ui": {"last_active_repo_id": REPO_ID}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval("const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.status"
                                  " && !document.querySelector('.splash'))"), timeout=30, what="page ready")
    install_helpers(app)
    return app



# 2,000 hits in 100 files, 20 each, lines of about 90 characters; made once
# in the page and kept as `__hits`.
MAKE_HITS = """
const hits = [];
for (let f = 0; f < 100; f++)
  for (let k = 0; k < 20; k++)
    hits.push({path: `src/area${f % 9}/module_${f}/component${f}.ts`, line: 10 + k * 7,
               text: `const needle_${k} = lookup(table[${f}], "needle text ${k}") + offset; // row ${k}`});
window.__hits = {hits, truncated: false, files: 100};
const a = __BRIMWATER_APP__;
a.app.sidebarMode = 'search';
a.app.navVisible = true;
await new Promise(r => setTimeout(r, 300));
// Set after the panel is shown, so it runs no search of its own.
a.search.query = 'needle';
a.search.opts = {caseSensitive: false, regex: false, wholeWord: false};
const s = a.app.repo.search;
s.error = null;
s.loading = false;
return !!document.querySelector('.search-panel');
"""

PANEL_OURS = """
const s = __BRIMWATER_APP__.app.repo.search;
s.result = null;
await __bench.paint();
SETTLE
const t0 = performance.now();
s.result = {...__hits, hits: __hits.hits.slice()};
const t1 = await __bench.paint();
return [t1 - t0, document.querySelectorAll('.search-panel .vspace > .row').length];
""".replace("SETTLE", SETTLE)

# The rows the panel holds in its DOM, by their text, as plain divs in the
# panel's own scroller over its rows.
PANEL_BARE = """
const list = document.querySelector('.search-panel .hits');
const texts = [...list.querySelectorAll('.vspace > .row')].map(e => e.textContent.replace(/\\s+/g, ' ').trim());
const top = list.scrollTop, height = list.clientHeight;
SETTLE
const t0 = performance.now();
const box = document.createElement('div');
box.style.cssText = `position:absolute;left:0;right:0;top:${top}px;height:${height}px;overflow:auto;contain:strict;background:var(--bg-elev);z-index:1000`;
for (const text of texts) { const d = document.createElement('div'); d.style.cssText = 'height:22px;font-size:11px;padding:0 8px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;font-family:monospace'; d.textContent = text; box.appendChild(d); }
list.appendChild(box);
const t1 = await __bench.paint();
const shown = box.children.length;
box.remove();
await __bench.paint();
return [t1 - t0, shown];
""".replace("SETTLE", SETTLE)

# A pattern the page's engine takes very long over: the first row trips the
# time box and the rest of that search shows plain. The first paint is
# timed, then the frames while the list is scrolled from end to end.
PLAIN_MODE = """
const a = __BRIMWATER_APP__;
const s = a.app.repo.search;
s.result = null;
a.search.opts = {caseSensitive: false, regex: true, wholeWord: false};
a.search.query = '(a+)+b';
await __bench.paint();
SETTLE
const line = 'a'.repeat(400);
const hits = [];
for (let k = 0; k < 2000; k++) hits.push({path: `f${Math.floor(k / 20)}.txt`, line: k + 1, text: line});
const t0 = performance.now();
s.result = {hits, truncated: false, files: 100};
const first = (await __bench.paint()) - t0;
const list = document.querySelector('.search-panel .hits');
const marks = document.querySelectorAll('.search-panel mark').length;
const frames = [];
let last = performance.now();
for (let top = 0; top < list.scrollHeight; top += 300) {
  list.scrollTop = top;
  list.dispatchEvent(new Event('scroll'));
  const now = await __bench.paint();
  frames.push(now - last);
  last = now;
}
return [first, Math.max(...frames), frames.length, marks];
""".replace("SETTLE", SETTLE)


def bench_search_panel_2000_hits(s, fixtures):
    app = start(s)
    assert app.eval(MAKE_HITS), "the search panel is shown"
    ours, bare, ratios = [], [], []
    dom_rows = 0
    for i in range(ROUNDS):
        order = ("ours", "bare") if i % 2 == 0 else ("bare", "ours")
        got = {}
        for side in order:
            if side == "ours":
                got["ours"], dom_rows = app.eval(PANEL_OURS)
            else:
                if i == 0:
                    app.eval(PANEL_OURS)
                got["bare"], shown = app.eval(PANEL_BARE)
                assert shown == dom_rows or dom_rows == 0, (shown, dom_rows)
        ours.append(got["ours"])
        bare.append(got["bare"])
        ratios.append(got["ours"] / got["bare"])
    app.screenshot("search-panel-2000")
    first, longest, frames, marks = app.eval(PLAIN_MODE, timeout=120)
    app.screenshot("search-panel-plain")
    app.quit()
    app.wait_exit()
    print(f"   search panel: {dom_rows} rows in the DOM for 2000 hits in 100 files", flush=True)
    print(f"   painted: ours {spread(ours)} ms, bare {spread(bare)} ms; ratio {spread(ratios)} ({ROUNDS} rounds)",
          flush=True)
    print(f"   plain mode ((a+)+b over 400 x 'a'): first paint {first:.0f} ms (the row that trips the time box),"
          f" {marks} marks; then {frames} scroll steps, longest {longest:.1f} ms", flush=True)
    return [
        {"label": "search panel: 2,000 hits painted (median)", "fixture": "synthetic", "ours_ms": median(ours),
         "baseline_ms": median(bare),
         "baseline": f"bare list of the rows the panel holds in its DOM ({dom_rows} of 2,000 + headers;"
                     f" ratio {spread(ratios)})", "goal": 1.2},
        {"label": "search panel: longest scroll step in plain mode", "fixture": "synthetic", "ours_ms": longest,
         "baseline_ms": 200.0, "baseline": "200 ms, the longest main-thread task allowed", "goal": 1.0},
        {"label": "search panel: first paint with (a+)+b (the tripping row)", "fixture": "synthetic",
         "ours_ms": first, "baseline_ms": float("nan"), "baseline": "one row over the 50 ms budget, then plain"},
    ]


# 100,000 paths as the tree the page holds. The page reads the tree itself
# only when it holds none, and refreshes (which read it again) only on the
# window's focus, which the benchmark never moves; the end checks it stayed.
FAKE_TREE = """
const words = ['src', 'lib', 'components', 'core', 'git', 'shell', 'tests', 'docs', 'assets', 'vendor', 'build',
  'utils', 'views', 'store', 'search', 'editor', 'history', 'branches', 'sync', 'kit'];
const exts = ['ts', 'svelte', 'cpp', 'hpp', 'md', 'json', 'css', 'py'];
const tree = [];
for (let i = 0; i < N; i++) {
  const d = [words[i % 20], words[(i >> 3) % 20], words[(i >> 7) % 20]].slice(0, 1 + (i % 3)).join('/');
  tree.push({path: `${d}/${words[(i * 7) % 20]}_${i % 977}_${Math.floor(i / 977)}.${exts[i % 8]}`, status: ' ', is_dir: false});
}
tree.sort((x, y) => (x.path < y.path ? -1 : x.path > y.path ? 1 : 0));
window.__tree = tree;
const view = __BRIMWATER_APP__.app.repo;
view.tree = tree;
view.treeRead = true;
return view.tree.length;
""".replace("N", str(PATHS))

# The first opening: the palette's code, the index and the ranking of the
# empty query.
OPEN_COLD = """
const a = __BRIMWATER_APP__.app;
SETTLE
const t0 = performance.now();
a.quickOpen = true;
await new Promise(r => { const t = () => document.querySelectorAll('[aria-label="Go to file"] .row').length ? r() : requestAnimationFrame(t); t(); });
const t1 = await __bench.paint();
const total = document.querySelector('[aria-label="Go to file"] .count').textContent;
a.quickOpen = false;
await __bench.paint();
return [t1 - t0, total];
""".replace("SETTLE", SETTLE)

OPEN_OURS = """
const a = __BRIMWATER_APP__.app;
SETTLE
const t0 = performance.now();
a.quickOpen = true;
const t1 = await __bench.paint();
const rows = document.querySelectorAll('[aria-label="Go to file"] .row').length;
a.quickOpen = false;
await __bench.paint();
return [t1 - t0, rows];
""".replace("SETTLE", SETTLE)

# A bare palette: a dimmed layer, a focused input and 60 rows of paths.
OPEN_BARE = """
const paths = __tree.slice(0, 60).map(t => t.path);
SETTLE
const t0 = performance.now();
const dim = document.body.appendChild(document.createElement('div'));
dim.style.cssText = 'position:fixed;inset:0;z-index:9998;background:rgba(0,0,0,0.45)';
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = 'position:fixed;left:0;right:0;margin:0 auto;top:78px;width:min(660px,88vw);max-height:62vh;overflow:auto;z-index:9999;background:#222';
const input = box.appendChild(document.createElement('input'));
for (const p of paths) { const d = document.createElement('div'); d.textContent = p; d.style.cssText = 'height:30px;white-space:nowrap;overflow:hidden'; box.appendChild(d); }
input.focus();
const t1 = await __bench.paint();
box.remove(); dim.remove();
await __bench.paint();
return t1 - t0;
""".replace("SETTLE", SETTLE)

TYPE_INTO_INPUT = """const times = [];
for (const word of WORDS) {
  let text = '';
  for (const ch of word) {
    text += ch;
    const t0 = performance.now();
    input.value = text;
    input.dispatchEvent(new Event('input', {bubbles: true}));
    times.push(await __bench.paint() - t0);
  }
}
"""
WORDS = json.dumps(["comp", "srcedit", "kitview_12", "hist.md", "zzq"])

TYPE_OURS = """
const a = __BRIMWATER_APP__.app;
a.quickOpen = true;
await __bench.paint();
SETTLE
const input = document.querySelector('[aria-label="Go to file"] input');
TYPE_INTO_INPUT
a.quickOpen = false;
await __bench.paint();
return times;
""".replace("SETTLE", SETTLE).replace("TYPE_INTO_INPUT\n", TYPE_INTO_INPUT).replace("WORDS", WORDS)

# The bare filter: the same paths lower-cased once, a substring test each,
# the first 60 drawn.
TYPE_BARE = """
const paths = __tree.map(t => t.path);
const lower = paths.map(p => p.toLowerCase());
const dim = document.body.appendChild(document.createElement('div'));
dim.style.cssText = 'position:fixed;inset:0;z-index:9998;background:rgba(0,0,0,0.45)';
const box = document.body.appendChild(document.createElement('div'));
box.style.cssText = 'position:fixed;left:0;right:0;margin:0 auto;top:78px;width:min(660px,88vw);max-height:62vh;overflow:auto;z-index:9999;background:#222';
const input = box.appendChild(document.createElement('input'));
const list = box.appendChild(document.createElement('div'));
input.addEventListener('input', () => {
  const q = input.value.toLowerCase();
  const shown = [];
  for (let i = 0; i < lower.length && shown.length < 60; i++) if (lower[i].includes(q)) shown.push(paths[i]);
  list.replaceChildren(...shown.map(p => { const d = document.createElement('div'); d.textContent = p; d.style.cssText = 'height:30px;white-space:nowrap;overflow:hidden'; return d; }));
});
input.focus();
SETTLE
TYPE_INTO_INPUT
box.remove(); dim.remove();
await __bench.paint();
return times;
""".replace("SETTLE", SETTLE).replace("TYPE_INTO_INPUT\n", TYPE_INTO_INPUT).replace("WORDS", WORDS)


def bench_quick_open_100k_paths(s, fixtures):
    app = start(s)
    assert app.eval(FAKE_TREE) == PATHS
    cold, total = app.eval(OPEN_COLD, timeout=60)
    assert total.endswith(f"of {PATHS}"), total
    ours, bare, ratios = [], [], []
    rows = 0
    for i in range(ROUNDS):
        order = ("ours", "bare") if i % 2 == 0 else ("bare", "ours")
        got = {}
        for side in order:
            if side == "ours":
                got["ours"], rows = app.eval(OPEN_OURS)
            else:
                got["bare"] = app.eval(OPEN_BARE)
        ours.append(got["ours"])
        bare.append(got["bare"])
        ratios.append(got["ours"] / got["bare"])
    k_ours, k_bare = [], []
    for i in range(6):
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            if side == "ours":
                k_ours += app.eval(TYPE_OURS, timeout=60)
            else:
                k_bare += app.eval(TYPE_BARE, timeout=60)
    still = app.eval("return __BRIMWATER_APP__.app.repo.tree.length")
    assert still == PATHS, still
    app.eval("__BRIMWATER_APP__.app.quickOpen = true; return 1")
    app.eval("const i = document.querySelector('[aria-label=\"Go to file\"] input'); i.value = 'srcedit';"
             "i.dispatchEvent(new Event('input', {bubbles: true})); return 1")
    app.screenshot("quick-open-100k")
    app.quit()
    app.wait_exit()
    print(f"   quick open over {PATHS} paths: first opening (code, index) {cold:.0f} ms;"
          f" {rows} rows in the DOM", flush=True)
    print(f"   open: ours {spread(ours)} ms, bare {spread(bare)} ms; ratio {spread(ratios)} ({ROUNDS} rounds)",
          flush=True)
    print(f"   keystrokes: {len(k_ours)}; ours median {median(k_ours):.1f}, p95 {percentile(k_ours, 95):.1f} ms;"
          f" bare substring filter median {median(k_bare):.1f}, p95 {percentile(k_bare, 95):.1f} ms", flush=True)
    return [
        {"label": f"quick open: opening over {PATHS} paths (median)", "fixture": "synthetic",
         "ours_ms": median(ours), "baseline_ms": median(bare),
         "baseline": f"bare dimmed palette with 60 rows and a focused input (ratio {spread(ratios)})", "goal": 1.2},
        {"label": "quick open: keystroke ranked and painted (p95)", "fixture": "synthetic",
         "ours_ms": percentile(k_ours, 95), "baseline_ms": percentile(k_bare, 95),
         "baseline": "bare substring filter of the same paths, first 60 drawn", "goal": 3.0},
        {"label": "quick open: first opening (code, index)", "fixture": "synthetic", "ours_ms": cold,
         "baseline_ms": float("nan"), "baseline": "once per tree"},
    ]
