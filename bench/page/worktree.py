"""The working tree in the window: the changes list, the diff view and "Stage all".

Fixtures come from scripts/fixtures/generate_page.py (cached under
build/bench/fixtures/page-<key>); "Stage all" works on fresh copies.
"""
import hashlib
import json
import os
import shutil
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
GEN = os.path.join(TOP, "scripts", "fixtures", "generate_page.py")
REPO_ID = "be0c000000000001"

# The reads the refresh makes; the file tree is read only while a view lists it.
READS = """
const p = %s;
const inv = (c, a) => __BRIMWATER__.invoke(c, a);
const reads = () => Promise.all([
  inv('get_status', {repoPath: p}), inv('list_branches', {repoPath: p}), inv('ahead_behind', {repoPath: p}),
  inv('get_log', {repoPath: p, limit: 1000, allBranches: false}),
  inv('list_stashes', {repoPath: p}), inv('list_tags', {repoPath: p}),
  inv('unpushed_commits', {repoPath: p}).catch(() => []), inv('operation_state', {repoPath: p}).catch(() => null)]);
"""


def page_fixture(args, name):
    key = hashlib.sha256((open(GEN).read() + " ".join(args)).encode()).hexdigest()[:16]
    dest = os.path.join(TOP, "build", "bench", "fixtures", f"page-{name}-{key}")
    if not os.path.exists(os.path.join(dest, "fixture.json")):
        tmp = dest + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        subprocess.run(["python3", GEN, "--out", tmp, *args], check=True)
        os.replace(tmp, dest)
    return dest


def start_with(s, path, settings=None):
    store = {"repos": [{"id": REPO_ID, "path": path, "display_name": os.path.basename(path), "last_opened_at": 1}],
             "settings": settings or {}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval("return !!(window.__BRIMWATER_APP__ && __BRIMWATER_APP__.app.repo.status)"),
                 timeout=120, what="first refresh")
    from page_bench import install_helpers  # noqa: E402
    install_helpers(app)
    return app


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2]


def bench_changes_list(s, fixtures):
    root = page_fixture([], "changes")
    path = os.path.join(root, "changes")
    app = start_with(s, path, {"changes_layout": "flat", "auto_fetch": False})
    rows = []
    for layout in ("flat", "tree"):
        app.eval("__BRIMWATER_APP__.prefs.changesLayout = %s; return 1" % json.dumps(layout))
        # Each refresh is timed twice over: its reads alone (the baseline) and
        # its reads plus storing the answers and painting (ours). Pairing them
        # keeps the reads' own spread, seconds on a busy machine, out of the ratio.
        ours, base = [], []
        for _ in range(3):
            reads_ms, total_ms = app.eval(READS % json.dumps(path) + """
              const v = __BRIMWATER_APP__.app.repo;
              const t = performance.now();
              const [status, branches, ab, commits, stashes, tags, unpushed, opState] = await reads();
              const answered = performance.now();
              Object.assign(v, {status, branches, ab, commits, stashes, tags, unpushed, opState});
              await __bench.paint();
              return [answered - t, performance.now() - t]""", timeout=300)
            base.append(reads_ms)
            ours.append(total_ms)
        dom = app.eval("return document.querySelectorAll('.changes .slot').length")
        total = app.eval("const s = __BRIMWATER_APP__.app.repo.status; return s.unstaged.length + s.untracked.length")
        assert total >= 101000, total
        assert dom < 120, dom
        app.screenshot(f"changes-{layout}")
        rows.append({"label": f"changes list {layout}: refresh answers to painted list ({dom} rows in DOM)",
                     "fixture": "changes", "ours_ms": median(ours), "baseline_ms": median(base),
                     "baseline": "the refresh's reads alone", "goal": 1.10})
    return rows


# Plain rows of a patch's lines over the diff's scroller (its place, size,
# font and line height), and the frame recorder of a keyboard scroll.
BARE_SETUP = """
const e = document.querySelector('.diff .scroll'), line = document.querySelector('.diff .line');
const box = e.getBoundingClientRect(), cs = getComputedStyle(line);
window.__bareRows = (patch, all) => {
  const host = document.createElement('div');
  host.id = 'bare-rows';
  host.style.cssText = 'position:fixed;overflow:auto;outline:none;z-index:99999;white-space:pre;background:var(--bg)';
  Object.assign(host.style, {left: box.left + 'px', top: box.top + 'px', width: box.width + 'px',
    height: box.height + 'px', font: cs.font, lineHeight: cs.lineHeight, color: cs.color});
  const lines = patch.split('\\n');
  const n = all ? lines.length : Math.ceil(box.height / parseFloat(cs.lineHeight));
  const esc = t => t.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  host.innerHTML = lines.slice(0, n).map(t => `<div style="height:${cs.lineHeight}">${esc(t) || ' '}</div>`).join('');
  document.body.appendChild(host);
  return host;
};
// Frame times from the first scroll the keys cause until the view rests at
// the end, so idle frames before or after do not count.
window.__framesTo = e => new Promise(done => {
  const times = [];
  let last = null, still = 0, prev = -1;
  const atEnd = () => e.scrollTop + e.clientHeight >= e.scrollHeight - 2;
  const tick = now => {
    if (last !== null) times.push(now - last);
    last = now;
    still = e.scrollTop === prev ? still + 1 : 0;
    prev = e.scrollTop;
    if ((atEnd() && still >= 3) || times.length > 3000) done({times, end: atEnd(), top: e.scrollTop});
    else requestAnimationFrame(tick);
  };
  e.addEventListener('scroll', () => requestAnimationFrame(tick), {once: true});
});
return 1;
"""


def bench_diff_view(s, fixtures):
    root = page_fixture([], "changes")
    path = os.path.join(root, "diff")
    app = start_with(s, path)
    ours, base, painted = [], [], []
    for _ in range(9):
        base.append(app.eval("const t = performance.now(); await __BRIMWATER__.invoke('get_diff', {repoPath: %s, path: 'big.txt', staged: false});"
                             "return performance.now() - t" % json.dumps(path)))
        # get_diff followed by the cheapest painted frame there is (a 4-pixel
        # change): what any view showing the answer waits at the least.
        painted.append(app.eval("""
          const d = __bench.pixel();
          await __bench.paint();
          const t = performance.now();
          await __BRIMWATER__.invoke('get_diff', {repoPath: %s, path: 'big.txt', staged: false});
          d.style.background = '#f00';
          await __bench.paint();
          const ms = performance.now() - t;
          d.remove();
          return ms""" % json.dumps(path)))
        ours.append(app.eval("""
          const r = __BRIMWATER_APP__.app.repo;
          r.selected = null; r.centerView = 'graph';
          await __bench.paint();
          // The wait for the painted frame starts the moment the rows are in
          // the document (a mutation observer runs before the next frame); a
          // timer poll would first let that frame pass and count one more.
          const shown = new Promise(done => {
            const mo = new MutationObserver(() => {
              if (!document.querySelector('.diff .line')) return;
              mo.disconnect();
              done(__bench.paint());
            });
            mo.observe(document.body, {childList: true, subtree: true});
          });
          const t = performance.now();
          r.selected = {kind: 'work', path: 'big.txt', section: 'unstaged'}; r.centerView = 'file';
          await shown;
          return performance.now() - t"""))
    lines = app.eval("return document.querySelectorAll('.diff .line').length")
    assert lines < 150, lines
    # The least any view showing these lines there must do: get_diff, then the
    # same text as plain rows in the diff's place, painted. It starts from the
    # graph as ours does, but swaps no view and builds nothing else.
    app.eval(BARE_SETUP)
    bare = []
    for _ in range(9):
        bare.append(app.eval("""
          const r = __BRIMWATER_APP__.app.repo;
          r.selected = null; r.centerView = 'graph';
          await __bench.paint();
          const t = performance.now();
          const patch = await __BRIMWATER__.invoke('get_diff', {repoPath: %s, path: 'big.txt', staged: false});
          const host = __bareRows(patch, false);
          await __bench.paint();
          const ms = performance.now() - t;
          host.remove();
          return ms""" % json.dumps(path)))
    app.eval("""
      const r = __BRIMWATER_APP__.app.repo;
      r.selected = {kind: 'work', path: 'big.txt', section: 'unstaged'}; r.centerView = 'file';
      await new Promise(done => { const k = () => document.querySelector('.diff .line') ? done() : setTimeout(k, 5); k(); });
      await __bench.paint();
      return 1""")
    ratios = sorted(o / b for o, b in zip(ours, base))
    spread = f"ratio median of {len(ratios)} rounds {median(ratios):.2f}, range {ratios[0]:.2f}-{ratios[-1]:.2f}"
    rows = [{"label": f"DiffView 20,000 changed lines: open and paint ({lines} rows in DOM)", "fixture": "diff",
             "ours_ms": median(ours), "baseline_ms": median(base), "baseline": f"get_diff alone ({spread})",
             "goal": 1.2},
            {"label": "DiffView open and paint against get_diff plus a minimal painted frame", "fixture": "diff",
             "ours_ms": median(ours), "baseline_ms": median(painted),
             "baseline": "get_diff, then a 4-pixel change painted", "goal": None},
            {"label": "DiffView open and paint against get_diff plus bare rows painted", "fixture": "diff",
             "ours_ms": median(ours), "baseline_ms": median(bare),
             "baseline": "get_diff, then the same first lines as plain rows in the diff's place", "goal": None}]
    # Keyboard scrolling to the end.
    app.focus("main")
    app.eval("""
      const e = document.querySelector('.diff .scroll');
      e.scrollTop = 0; e.focus();
      window.__fr = __framesTo(e);
      return 1""")
    subprocess.run(["xdotool", "key", "--repeat", "120", "--delay", "25", "Page_Down"], check=False)
    subprocess.run(["xdotool", "key", "End"], check=False)
    got = app.eval("return await window.__fr", timeout=120)
    frames = sorted(got["times"])
    p95 = frames[int(0.95 * (len(frames) - 1))]
    rows.append({"label": f"DiffView keyboard scroll: frame p95 of {len(frames)} (end: {got['end']})", "fixture": "diff",
                 "ours_ms": p95, "baseline_ms": 16.7, "baseline": "one 60 Hz frame", "goal": 1.0})
    # What any painted frame costs here: a 4-pixel square changing colour
    # every frame. Under Xvfb on a busy machine this alone can exceed 16.7 ms,
    # so the scroll's p95 is also shown against it.
    floor = app.eval("""
      const times = await __bench.squareFrames(120);
      times.sort((a, b) => a - b);
      return times[Math.floor(0.95 * (times.length - 1))];""", timeout=120)
    rows.append({"label": "DiffView keyboard scroll: frame p95 against a minimal painted frame", "fixture": "diff",
                 "ours_ms": p95, "baseline_ms": floor, "baseline": "p95 frame of a 4-pixel change each frame",
                 "goal": None})
    # The same keys scrolling every line of the diff as plain rows, all built
    # before the scroll, in a scroller of the same place and size: what
    # scrolling this text costs here before any view does anything.
    app.eval("""
      const patch = await __BRIMWATER__.invoke('get_diff', {repoPath: %s, path: 'big.txt', staged: false});
      const host = __bareRows(patch, true);
      host.tabIndex = 0; host.focus();
      await __bench.paint();
      window.__fr = __framesTo(host);
      return 1""" % json.dumps(path), timeout=120)
    subprocess.run(["xdotool", "key", "--repeat", "120", "--delay", "25", "Page_Down"], check=False)
    subprocess.run(["xdotool", "key", "End"], check=False)
    bgot = app.eval("const g = await window.__fr; document.getElementById('bare-rows').remove(); return g", timeout=120)
    bframes = sorted(bgot["times"])
    bare_p95 = bframes[int(0.95 * (len(bframes) - 1))]
    rows.append({"label": f"DiffView keyboard scroll: frame p95 against bare rows ({len(bframes)} frames, end: {bgot['end']})",
                 "fixture": "diff", "ours_ms": p95, "baseline_ms": bare_p95,
                 "baseline": "the same keys over every line as plain rows, same scroller place and size", "goal": None})
    # Picking one line in sight: only that row and its hunk's header change.
    pick = app.eval("""
      const scroll = document.querySelector('.diff .scroll');
      const box = scroll.getBoundingClientRect();
      const line = [...document.querySelectorAll('.diff .pickable')].find(e => {
        const r = e.getBoundingClientRect(); return r.top >= box.top + 40 && r.bottom <= box.bottom; });
      const others = new Set();
      const mo = new MutationObserver(ms => { for (const m of ms) {
        const n = m.target.nodeType === 1 ? m.target : m.target.parentElement;
        const row = n && n.closest('.line');
        if (row && row !== line) others.add(row);
      } });
      let count = 0;
      const mo2 = new MutationObserver(ms => { count += ms.length; });
      const opts = {subtree: true, attributes: true, childList: true, characterData: true};
      mo.observe(document.querySelector('.diff .space'), opts);
      mo2.observe(document.querySelector('.diff .space'), opts);
      const t = performance.now();
      line.click();
      await __bench.paint();
      const ms = performance.now() - t;
      mo.disconnect(); mo2.disconnect();
      return [ms, count, others.size, line.classList.contains('on')];""")
    assert pick[3], "the clicked line is not picked"
    assert pick[2] == 0, f"picking one line changed {pick[2]} other rows"
    b = app.eval("const t = performance.now(); await __bench.paint(); return performance.now() - t")
    rows.append({"label": f"DiffView pick one line ({pick[1]} DOM mutations, {pick[2]} other rows)", "fixture": "diff",
                 "ours_ms": pick[0], "baseline_ms": b, "baseline": "a bare painted frame", "goal": None})
    app.screenshot("diff-view")
    return rows


def bench_stage_all(s, fixtures):
    args = ["--untracked", "9000", "--modified", "1000", "--diff-lines", "20"]
    root = page_fixture(args, "stage")
    work = os.path.join(s.tmp, "ours")
    raw = os.path.join(s.tmp, "raw")
    shutil.copytree(os.path.join(root, "changes"), work, symlinks=True)
    shutil.copytree(os.path.join(root, "changes"), raw, symlinks=True)
    # The first add of a fresh copy writes 10,000 new objects, seconds that
    # are not staging: both copies pay that once here, so every round counts.
    for repo in (work, raw):
        subprocess.run(["git", "add", "-A"], cwd=repo, check=True)
        subprocess.run(["git", "reset", "-q"], cwd=repo, check=True)
    # Background fetch (its first check comes a minute after start) would
    # add a fetch and a whole refresh to whichever round it lands in.
    app = start_with(s, work, {"auto_fetch": False})
    n = app.eval("const s = __BRIMWATER_APP__.app.repo.status; return s.unstaged.length + s.untracked.length")
    assert n == 10000, n
    # The wait for the painted frame starts as the staged list enters the
    # document, as in the other page figures: a polling timer would notice it
    # only after the frame that shows it, and then wait two frames more.
    stage_all = """
      const a = __BRIMWATER_APP__.app;
      const landed = () => !a.busy && a.repo.status.staged.length >= 10000;
      const t = performance.now();
      const shown = new Promise(q => {
        const seen = new MutationObserver(() => { if (landed()) { seen.disconnect(); q(); } });
        seen.observe(document.querySelector('.changes'), {subtree: true, childList: true, characterData: true, attributes: true});
      });
      [...document.querySelectorAll('.changes .group button')].find(b => b.textContent === 'Stage all').click();
      await shown;
      await __bench.paint();
      return performance.now() - t"""
    # Rounds alternate which side goes first; between rounds both indexes are
    # put back and the window shows the unstaged list again. A median of five
    # swung by a fifth either way on a loaded machine: nine hold it closer.
    ours_ms, raw_ms = [], []
    for round_ in range(9):
        if round_:
            for repo in (work, raw):
                subprocess.run(["git", "reset", "-q"], cwd=repo, check=True)
            app.eval("await __BRIMWATER_APP__.ops.refresh(); await __bench.paint(); return 1", timeout=300)
            app.wait_for(lambda: app.eval("const s = __BRIMWATER_APP__.app.repo.status; "
                                          "return s.staged.length === 0 && !__BRIMWATER_APP__.app.busy"),
                         timeout=120, what="the list unstaged again")
        def ours_side():
            ours_ms.append(app.eval(stage_all, timeout=600))
        def raw_side():
            t = time.perf_counter()
            subprocess.run(["git", "add", "-A"], cwd=raw, check=True)
            add_ms = (time.perf_counter() - t) * 1000
            one = app.eval(READS % json.dumps(raw) + "const t = performance.now(); await reads(); return performance.now() - t",
                           timeout=300)
            raw_ms.append(add_ms + one)
        for side in ((ours_side, raw_side) if round_ % 2 == 0 else (raw_side, ours_side)):
            side()
    ours, baseline = median(ours_ms), median(raw_ms)
    staged = subprocess.run(["git", "diff", "--cached", "--name-only"], cwd=work, stdout=subprocess.PIPE, text=True).stdout.count("\n")
    assert staged == 10000, staged
    rows = [{"label": "Stage all of 10,000 files, to the painted list", "fixture": "stage",
             "ours_ms": ours, "baseline_ms": baseline, "baseline": "git add -A plus one refresh (median of 9 alternating rounds)",
             "goal": 1.2}]
    # The same steps apart, to see which one the page adds to: the stage run
    # through the bridge against git add -A, then the refresh's reads, then
    # storing their answers and painting the staged list against a bare frame.
    parts = {"stage": [], "add": [], "reads": [], "raw_reads": [], "store": [], "bare": []}
    for _ in range(3):
        for repo in (work, raw):
            subprocess.run(["git", "reset", "-q"], cwd=repo, check=True)
        app.eval("await __BRIMWATER_APP__.ops.refresh(); await __bench.paint(); return 1", timeout=300)
        t = time.perf_counter()
        subprocess.run(["git", "add", "-A"], cwd=raw, check=True)
        parts["add"].append((time.perf_counter() - t) * 1000)
        parts["raw_reads"].append(app.eval(READS % json.dumps(raw) + "const t = performance.now(); await reads(); "
                                           "return performance.now() - t", timeout=300))
        got = app.eval(READS % json.dumps(work) + """
          const v = __BRIMWATER_APP__.app.repo;
          const t0 = performance.now();
          await inv('stage_path', {repoPath: p, path: '.', force: false});
          const t1 = performance.now();
          const [status, branches, ab, commits, stashes, tags, unpushed, opState] = await reads();
          const t2 = performance.now();
          Object.assign(v, {status, branches, ab, commits, stashes, tags, unpushed, opState});
          await __bench.paint();
          const t3 = performance.now();
          await __bench.paint();
          return [t1 - t0, t2 - t1, t3 - t2, performance.now() - t3]""", timeout=600)
        for k, ms in zip(("stage", "reads", "store", "bare"), got):
            parts[k].append(ms)
    rows += [{"label": "Stage all apart: the stage_path run", "fixture": "stage", "ours_ms": median(parts["stage"]),
              "baseline_ms": median(parts["add"]), "baseline": "git add -A", "goal": None},
             {"label": "Stage all apart: the refresh's reads", "fixture": "stage", "ours_ms": median(parts["reads"]),
              "baseline_ms": median(parts["raw_reads"]), "baseline": "the same reads after git add -A", "goal": None},
             {"label": "Stage all apart: staged list stored and painted", "fixture": "stage",
              "ours_ms": median(parts["store"]), "baseline_ms": median(parts["bare"]), "baseline": "a bare painted frame",
              "goal": None}]
    return rows
