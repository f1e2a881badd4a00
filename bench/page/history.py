"""The commit graph in the real program: from the refresh's answers to the
painted graph, and keyboard scrolling against a bare list of the same rows."""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from page_bench import install_helpers, key_scroll_frames, percentile  # noqa: E402

REPO_ID = "be0c4a11f1x0d001"


def open_fixture(s, path):
    store = {"repos": [{"id": REPO_ID, "path": path, "display_name": "large", "last_opened_at": 1}],
             "settings": {"show_gravatar": False}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval(
        "const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.commits.length >= 1000"
        " && document.querySelector('.graph .row[data-hash]'))"), timeout=60, what="graph of the fixture")
    install_helpers(app)
    return app


# The refresh's reads, as the refresh asks them. The file tree is read only
# while a view lists it, which none does here (checked after each round).
CORE_READS = """
const p = __BRIMWATER_APP__.app.repos[0].path, inv = __BRIMWATER__.invoke;
window.__reads = () => Promise.all([
  inv('get_status', {repoPath: p}), inv('list_branches', {repoPath: p}), inv('ahead_behind', {repoPath: p}),
  inv('get_log', {repoPath: p, limit: 1000, allBranches: false}),
  inv('list_stashes', {repoPath: p}), inv('list_tags', {repoPath: p}),
  inv('unpushed_commits', {repoPath: p}).catch(() => []), inv('operation_state', {repoPath: p}).catch(() => null),
]);
return 1;
"""


# What any page showing the refresh's answers waits at the least, for the
# informative rows beside the goal: the reads, then either a 4-pixel change
# painted, or the answers' first rows as plain text in the places of the
# graph, the changes list and the sidebar, painted.
FLOORS = """
const box = sel => document.querySelector(sel).getBoundingClientRect();
const places = {graph: box('.graph .scroll'), changes: box('.changes'), nav: box('.nav')};
const esc = t => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;');
window.__bareViews = ([status, branches, , commits]) => {
  const host = document.createElement('div');
  const files = [...status.staged, ...status.unstaged, ...status.untracked, ...status.conflicts].map(f => f.path);
  const lists = [['graph', commits.map(c => c.subject), 42], ['changes', files, 26], ['nav', branches.map(b => b.name), 26]];
  host.innerHTML = lists.map(([k, items, h]) => { const r = places[k];
    return `<div style="position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;overflow:hidden;background:var(--bg);z-index:99999">` +
      items.slice(0, Math.ceil(r.height / h)).map(t => `<div style="height:${h}px;line-height:${h}px;white-space:nowrap;overflow:hidden;padding:0 12px">${esc(t)}</div>`).join('') +
      '</div>'; }).join('');
  document.body.appendChild(host);
  return host;
};
return 1;
"""


def bench_graph_paint_after_refresh(s, fixtures):
    """The program's own refresh, its answers all new (every shown list is
    emptied and painted first, as when the repository opens or changed), up
    to the painted graph; against the same reads alone, in the same round."""
    app = open_fixture(s, os.path.join(fixtures["large"], "work"))
    app.eval(CORE_READS)
    app.eval(FLOORS)
    ours, core, ratios, pixel, bare = [], [], [], [], []
    for _ in range(9):
        t = app.eval("""
          const A = __BRIMWATER_APP__, v = A.app.repo;
          const t0 = performance.now();
          await __reads();
          const core = performance.now() - t0;
          v.status = null; v.branches = []; v.ab = null; v.tree = []; v.commits = [];
          v.stashes = []; v.tags = []; v.unpushed = []; v.opState = null;
          await __bench.paint();
          const t1 = performance.now();
          await A.ops.refresh();
          await __bench.paint();
          const ok = v.commits.length >= 1000 && !!document.querySelector('.graph .row[data-hash]') && !v.treeRead;
          return {core, ours: performance.now() - t1, ok}""", timeout=120)
        if not t["ok"]:
            raise RuntimeError("the refresh did not bring the graph back, or read the file tree")
        ours.append(t["ours"])
        core.append(t["core"])
        ratios.append(t["ours"] / t["core"])
        pixel.append(app.eval("""
          const d = __bench.pixel();
          await __bench.paint();
          const t = performance.now();
          await __reads();
          d.style.background = '#f00';
          await __bench.paint();
          const ms = performance.now() - t;
          d.remove();
          return ms""", timeout=120))
        bare.append(app.eval("""
          await __bench.paint();
          const t = performance.now();
          const host = __bareViews(await __reads());
          await __bench.paint();
          const ms = performance.now() - t;
          host.remove();
          return ms""", timeout=120))
    rows = app.eval("return document.querySelectorAll('.graph .row[data-hash]').length")
    spread = f"ratio median of 9 rounds {statistics.median(ratios):.2f}, range {min(ratios):.2f}-{max(ratios):.2f}"
    label = f"refresh answers -> painted graph of 1,000 commits ({rows} rows in the DOM)"
    return [{"label": label, "fixture": "large", "ours_ms": statistics.median(ours),
             "baseline_ms": statistics.median(core),
             "baseline": f"the refresh's core reads alone, same page ({spread})", "goal": 1.10},
            {"label": "refresh -> painted graph against the reads plus a minimal painted frame", "fixture": "large",
             "ours_ms": statistics.median(ours), "baseline_ms": statistics.median(pixel),
             "baseline": "the same reads, then a 4-pixel change painted", "goal": None},
            {"label": "refresh -> painted graph against the reads plus bare rows painted", "fixture": "large",
             "ours_ms": statistics.median(ours), "baseline_ms": statistics.median(bare),
             "baseline": "the same reads, then their first rows as plain text in the three views' places", "goal": None}]


BARE_LIST = """
const host = document.querySelector('.graph .scroll');
const bare = document.createElement('div');
bare.id = 'bare'; bare.tabIndex = 0;
bare.style.cssText = 'position:absolute;overflow:auto;outline:none;background:var(--bg);z-index:5';
const r = host.getBoundingClientRect();
Object.assign(bare.style, {left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px'});
const commits = __BRIMWATER_APP__.app.repo.commits;
bare.innerHTML = commits.map(c => `<div style="height:42px;display:flex;align-items:center;padding:0 12px;white-space:nowrap;overflow:hidden">${c.subject.replace(/</g, '&lt;')}</div>`).join('');
document.body.appendChild(bare);
bare.focus();
return commits.length;
"""


def bench_keyboard_scroll(s, fixtures):
    app = open_fixture(s, os.path.join(fixtures["large"], "work"))
    out = []
    for _ in range(3):
        for name, selector, setup in (("graph", ".graph .scroll", None), ("bare", "#bare", BARE_LIST)):
            if setup:
                app.eval(setup)
            times, presses, _ = key_scroll_frames(app, selector)
            out.append((name, percentile(times, 95), presses))
            if setup:
                app.eval("document.getElementById('bare').remove(); return 1")
    graph = statistics.median([p for n, p, _ in out if n == "graph"])
    bare = statistics.median([p for n, p, _ in out if n == "bare"])
    presses = max(k for n, _, k in out if n == "graph")
    return [{"label": f"keyboard scroll top to bottom, frame time p95 ({presses} Page Down)",
             "fixture": "large", "ours_ms": graph, "baseline_ms": bare,
             "baseline": "a bare list of the same 1,000 rows, 42 px each, same page and size", "goal": 1.2}]
