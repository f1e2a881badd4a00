"""The branch comparison and a commit's files: the first screen of a comparison
of 300 files and 20,000 lines painted against bare rows of the same text in
the same place, and the first screen of a comparison of two tags about 40 MB
apart against the core's own answer for it and against raw `git diff` of the
same range."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from page_bench import SETTLE, bare_view_js, install_helpers, median, spread  # noqa: E402
from gitrepo import commit_all, git, init_repo, write  # noqa: E402
import compare_range  # noqa: E402

REPO_ID = "be0c0c0ffee0c0a1"
ROUNDS = 12
BIG_ROUNDS = 6
FILES = 300
LINES_PER_FILE = 45



def wide_repo(root):
    """main with 300 files of 45 lines; "topic" rewrites every third line of
    each: one hunk per file, about 20,000 lines of diff in all."""
    repo = init_repo(os.path.join(root, "wide"))
    for f in range(FILES):
        write(repo, f"src/area{f % 12}/module_{f}/part_{f}.ts",
              "".join(f"const value_{f}_{k} = compute(table[{k}], \"entry {k} of file {f}\"); // line {k}\n"
                      for k in range(LINES_PER_FILE)))
    commit_all(repo, "Add the modules", 1_700_000_100)
    git(repo, "checkout", "-q", "-b", "topic")
    for f in range(FILES):
        write(repo, f"src/area{f % 12}/module_{f}/part_{f}.ts",
              "".join(f"const value_{f}_{k} = compute(table[{k}], \"entry {k} of file {f}\"); // line {k}"
                      + (" changed" if k % 3 == 0 else "") + "\n" for k in range(LINES_PER_FILE)))
    commit_all(repo, "Change every third line", 1_700_000_200)
    git(repo, "checkout", "-q", "main")
    return repo


def compare_fixture():
    """The two tags far apart, shared with the core's rows of `make bench`."""
    return compare_range.fixture()


def start(s, repo):
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": os.path.basename(repo), "last_opened_at": 1}],
             "settings": {"show_gravatar": False, "auto_fetch": False}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w") as f:
        json.dump(store, f)
    app = s.start()
    app.wait_for(lambda: app.eval("const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.status"
                                  " && document.querySelector('.graph .row[data-hash]'))"), timeout=120,
                 what="the repository open")
    install_helpers(app)
    return app


def open_compare(app, target, timeout=60):
    app.eval(f"await __BRIMWATER_APP__.history.compareWithCurrent({json.dumps(target)}); return 1", timeout=timeout)
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.compare .line').length") > 0, timeout=timeout,
                 what="the comparison")
    app.eval("window.__cmp = __BRIMWATER_APP__.app.repo.history.compare; return 1")


# The comparison's first screen: the same answer handed back to the store,
# the view's rows made and painted.
VIEW_OURS = """
const v = __BRIMWATER_APP__.app.repo;
v.history.compare = null;
await __bench.paint();
SETTLE
const t0 = performance.now();
v.history.compare = __cmp;
const t1 = await __bench.paint();
const c = document.querySelector('.compare');
window.__firstRows = c.querySelectorAll('.vspace > .slot').length;
await new Promise(r => setTimeout(r, 100));
await __bench.paint();
return [t1 - t0, c.querySelectorAll('.vspace .fhead').length, c.querySelectorAll('.vspace > .slot').length,
        __firstRows];
""".replace("SETTLE", SETTLE)

# The view's bar and head text and the rows of its first paint, as plain
# divs over the same place.
VIEW_BARE = bare_view_js(".compare", ".bar, .head", "8px 16px", 19, 12.5)


def bench_compare_300_files(s, fixtures):
    repo = wide_repo(s.tmp)
    app = start(s, repo)
    open_compare(app, "topic")
    files, lines = app.eval("return [__cmp.files.length, __cmp.files.reduce((n, f) => n + f.patch.split('\\n').length - 1, 0)]")
    assert files == FILES, files
    ours, bare, ratios = [], [], []
    app.eval(VIEW_OURS, timeout=60)
    for i in range(ROUNDS):
        got = {}
        for side in (("ours", "bare") if i % 2 == 0 else ("bare", "ours")):
            if side == "ours":
                got["ours"], heads, dom_rows, first_rows = app.eval(VIEW_OURS, timeout=60)
            else:
                got["bare"], shown = app.eval(VIEW_BARE, timeout=60)
        ours.append(got["ours"])
        bare.append(got["bare"])
        ratios.append(got["ours"] / got["bare"])
    assert shown == first_rows, (shown, first_rows)
    app.screenshot("compare-300")
    app.quit()
    app.wait_exit()
    print(f"   comparison of {files} files, {lines} lines of patch: {first_rows} rows in the DOM at the first paint,"
          f" {dom_rows} once settled, {heads} file heads built", flush=True)
    print(f"   painted: ours {spread(ours)} ms, bare {spread(bare)} ms; ratio {spread(ratios)} ({ROUNDS} rounds)",
          flush=True)
    if dom_rows >= lines / 10:
        raise RuntimeError(f"rows out of view were built: {dom_rows} in the DOM")
    return [{"label": f"CompareView: first screen of {files} files, {lines:,} lines (median)", "fixture": "git",
             "ours_ms": median(ours), "baseline_ms": median(bare),
             "baseline": f"bare rows of the head and the {first_rows} rows of its first paint, same place"
                         f" (ratio {spread(ratios)})", "goal": 1.2}]


# The core's answer alone, as the view asks it.
CORE = """
const a = __BRIMWATER_APP__.app, inv = __BRIMWATER__.invoke;
SETTLE
const t0 = performance.now();
const files = await inv('compare_refs', {repoPath: a.repos[0].path, base: BASE, target: TARGET});
return [performance.now() - t0, files.length];
""".replace("SETTLE", SETTLE)

# The user's step: from the graph, the comparison asked for, answered, stored
# and its first screen painted.
OURS = """
const A = __BRIMWATER_APP__, v = A.app.repo;
v.history.compare = null;
v.centerView = 'graph';
await __bench.paint();
SETTLE
const t0 = performance.now();
await A.history.compareWithCurrent(TARGET);
const t1 = await __bench.paint();
return [t1 - t0, v.history.compare ? v.history.compare.files.length : -1,
        document.querySelectorAll('.compare .vspace > .slot').length];
""".replace("SETTLE", SETTLE)


def git_diff_ms(repo, info):
    """Raw `git diff` of the range the view shows, its whole patch read."""
    t0 = time.perf_counter()
    out = subprocess.run(["git", "-C", repo, "--no-optional-locks", "diff", "--no-color",
                          f"{info['base']}...{info['target']}"], check=True, stdout=subprocess.PIPE).stdout
    ms = (time.perf_counter() - t0) * 1000
    assert len(out) == info["patch_bytes"], (len(out), info)
    return ms


def bench_compare_40mb(s, fixtures):
    repo, info = compare_fixture()
    app = start(s, repo)
    core_js = CORE.replace("BASE", json.dumps(info["base"])).replace("TARGET", json.dumps(info["target"]))
    ours_js = OURS.replace("TARGET", json.dumps(info["target"]))
    ours, core, raw = [], [], []
    app.eval(ours_js, timeout=300)
    git_diff_ms(repo, info)
    sides = ("ours", "core", "git")
    for i in range(BIG_ROUNDS):
        for side in sides[i % 3:] + sides[:i % 3]:
            if side == "ours":
                ms, files, rows = app.eval(ours_js, timeout=300)
                assert files == info["files"], (files, info)
                ours.append(ms)
            elif side == "core":
                ms, n = app.eval(core_js, timeout=300)
                assert n == info["files"], (n, info)
                core.append(ms)
            else:
                raw.append(git_diff_ms(repo, info))
    app.screenshot("compare-40mb")
    app.quit()
    app.wait_exit()
    mb = info["patch_bytes"] / 1e6
    by_core = [o / c for o, c in zip(ours, core)]
    by_git = [o / g for o, g in zip(ours, raw)]
    print(f"   comparison of {info['files']} files, {mb:.1f} MB of patch: {rows} rows in the DOM at the first paint",
          flush=True)
    print(f"   first screen: ours {spread(ours)} ms, core answer {spread(core)} ms, git diff {spread(raw)} ms;"
          f" load average {os.getloadavg()[0]:.1f} ({BIG_ROUNDS} rounds)", flush=True)
    return [{"label": f"CompareView: first screen of {mb:.0f} MB, {info['files']:,} files (median)",
             "fixture": "2 tags", "ours_ms": median(ours), "baseline_ms": median(core),
             "baseline": f"the core's \"compare_refs\" answer alone, same page (ratio {spread(by_core)})",
             "goal": 1.5},
            {"label": f"CompareView: click to first screen of {mb:.0f} MB vs git diff (median)",
             "fixture": "2 tags", "ours_ms": median(ours), "baseline_ms": median(raw),
             "baseline": f"raw `git diff` of the same range, its patch read whole (ratio {spread(by_git)})",
             "goal": 1.3}]
