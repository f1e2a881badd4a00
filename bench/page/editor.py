"""The file viewer and editor: opening a large file, a long split diff and
typing in a long file, each against bare CodeMirror in the same page."""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from page_bench import install_helpers, median, percentile  # noqa: E402

REPO_ID = "be0c0ffee0000e01"
ENV = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL="/dev/null",
           GIT_AUTHOR_DATE="2024-01-01T00:00:00Z", GIT_COMMITTER_DATE="2024-01-01T00:00:00Z")
ROUNDS = 5


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, env=ENV, capture_output=True)


def line(i):
    return f"const value_{i} = compute({i}, 'text for line {i}') + offset; // note {i % 97}\n"


def make_repo(s):
    """big.js ~1.9 MB, split.txt 10,000 lines with 1,000 changed, long.js 20,000 lines."""
    repo = os.path.join(s.tmp, "editor-bench")
    os.makedirs(repo)
    git(repo, "init", "-q", "-b", "main")
    git(repo, "config", "user.name", "Bench")
    git(repo, "config", "user.email", "bench@example.com")
    big, i = [], 0
    size = 0
    while size < 1_950_000:
        t = line(i)
        big.append(t)
        size += len(t)
        i += 1
    files = {
        "big.js": "".join(big),
        "split.txt": "".join(f"row {i} of the long file, unchanged text\n" for i in range(10000)),
        "long.js": "".join(line(i) for i in range(20000)),
    }
    for name, text in files.items():
        with open(os.path.join(repo, name), "w") as f:
            f.write(text)
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "start")
    changed = "".join(f"row {i} of the long file, {'CHANGED' if i % 10 == 0 else 'unchanged'} text\n"
                      for i in range(10000))
    with open(os.path.join(repo, "split.txt"), "w") as f:
        f.write(changed)
    store = {"repos": [{"id": REPO_ID, "path": repo, "display_name": "bench", "last_opened_at": 1}],
             "ui": {"last_active_repo_id": REPO_ID}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w") as f:
        json.dump(store, f)
    return repo


def start(s):
    repo = make_repo(s)
    app = s.start()
    app.wait_for(lambda: app.eval("const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.status)"),
                 timeout=30, what="the repository loaded")
    install_helpers(app)
    app.eval(WAIT_FOR)
    return repo, app


WAIT_FOR = """
window.__waitFor = (selector) => new Promise(r => {
  if (document.querySelector(selector)) return r();
  const o = new MutationObserver(() => { if (document.querySelector(selector)) { o.disconnect(); r(); } });
  o.observe(document.body, {childList: true, subtree: true});
});
window.__away = async () => {
  const A = __BRIMWATER_APP__.app;
  A.repo.selected = null; A.repo.centerView = 'graph';
  await __bench.paint();
};
window.__bareHost = () => {
  const h = document.createElement('div');
  h.style.cssText = 'position:fixed;left:300px;top:80px;width:900px;height:800px;z-index:9999;background:#fff';
  document.body.append(h);
  return h;
};
return 1;
"""


def ours_open(app, path, section, mode, selector):
    return app.eval("""
const A = __BRIMWATER_APP__.app;
await __away();
__BRIMWATER_APP__.prefs.diffMode = %s;
const t0 = performance.now();
A.repo.selected = {kind: 'work', path: %s, section: %s}; A.repo.centerView = 'file';
await __waitFor(%s);
return (await __bench.paint()) - t0;
""" % (json.dumps(mode), json.dumps(path), json.dumps(section), json.dumps(selector)))


def bench_open_large_file(s, fixtures):
    repo, app = start(s)
    ours, base = [], []
    for _ in range(ROUNDS):
        ours.append(ours_open(app, "big.js", None, "unified", ".viewer .cm-content .cm-line"))
        base.append(app.eval("""
await __away();
const t0 = performance.now();
const c = await __BRIMWATER__.invoke('get_file_content', {repoPath: %s, path: 'big.js'});
const h = __bareHost();
const v = __BRIMWATER_APP__.bareViews.editor(h, c.text);
const t1 = await __bench.paint();
v.destroy(); h.remove();
return t1 - t0;
""" % json.dumps(repo)))
    return [{"label": "open a 1.9 MB file: click to painted editor", "fixture": "own",
             "ours_ms": median(ours), "baseline_ms": median(base),
             "baseline": "get_file_content round trip + bare CodeMirror mount, painted", "goal": 1.3}]


def bench_split_diff(s, fixtures):
    repo, app = start(s)
    ours, base = [], []
    for _ in range(ROUNDS):
        ours.append(ours_open(app, "split.txt", "unstaged", "split", ".viewer .cm-mergeView .cm-changedLine"))
        base.append(app.eval("""
await __away();
const t0 = performance.now();
const v = await __BRIMWATER__.invoke('get_file_versions', {repoPath: %s, path: 'split.txt', mode: 'unstaged'});
const h = __bareHost();
const m = __BRIMWATER_APP__.bareViews.merge(h, v.old, v.new);
const t1 = await __bench.paint();
m.destroy(); h.remove();
return t1 - t0;
""" % json.dumps(repo)))
    return [{"label": "split diff, 10,000 lines / 1,000 changed: to painted", "fixture": "own",
             "ours_ms": median(ours), "baseline_ms": median(base),
             "baseline": "get_file_versions round trip + bare MergeView, painted", "goal": 1.3}]


LATENCY = """
window.__lat = [];
window.__onKey = e => {
  if (!e.isTrusted) return;
  const t = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => __lat.push(performance.now() - t)));
};
document.addEventListener('keydown', __onKey, true);
return 1;
"""

TEXT = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn"
TYPING_ROUNDS = 3


def typing(app, selector):
    """Key press to painted frame (ms) for each key of TEXT typed into the editor under `selector`."""
    w = app.window("main")
    # The splash catches clicks until it is gone; on a fast start it is still up here.
    app.wait_for(lambda: app.eval("return !document.querySelector('.splash')"), timeout=10, what="the splash gone")
    # The middle of the editor's visible part: its content is as tall as the whole document.
    rect = app.eval("const r = document.querySelector(%s).closest('.cm-editor').getBoundingClientRect();"
                    "const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);"
                    "return [r.left + 200, (top + bottom) / 2]" % json.dumps(selector))
    app.click(int(rect[0]), int(rect[1]) + w["height"] - w["view_height"])
    app.eval("await new Promise(r => setTimeout(r, 300)); return 1")
    app.eval(LATENCY)
    app.type_text(TEXT)
    app.wait_for(lambda: app.eval("return __lat.length") >= len(TEXT) - 2, timeout=30, what="the key frames")
    lat = app.eval("document.removeEventListener('keydown', __onKey, true); return __lat")
    # The keys must have gone into the editor, not somewhere else on the page.
    landed = app.eval("return document.querySelector(%s).textContent.includes(%s)"
                      % (json.dumps(selector), json.dumps(TEXT[:20])))
    assert landed, f"the typed text is not in {selector}"
    return lat


def bench_typing_long_file(s, fixtures):
    repo, app = start(s)
    ours_open(app, "long.js", None, "unified", ".viewer .cm-content .cm-line")
    # The bare editor lies over ours, at its place and size, and scrolls inside
    # it as ours does; hidden, it lets the clicks and keys through to ours.
    app.eval("""
const r = document.querySelector('.viewer .host').getBoundingClientRect();
const c = await __BRIMWATER__.invoke('get_file_content', {repoPath: %s, path: 'long.js'});
const h = __bareHost(); h.id = 'bare';
Object.assign(h.style, {left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px',
                        display: 'none'});
window.__bareView = __BRIMWATER_APP__.bareViews.editor(h, c.text);
__bareView.dom.style.height = '100%%';
await new Promise(r => setTimeout(r, 500));
return 1;
""" % json.dumps(repo))
    # Rounds taken in turn, so a burst of load on the machine falls on both.
    ours, base = [], []
    for _ in range(TYPING_ROUNDS):
        app.eval("document.getElementById('bare').style.display = 'none'; return 1")
        ours += typing(app, ".viewer .cm-content")
        app.eval("document.getElementById('bare').style.display = ''; return 1")
        base += typing(app, "#bare .cm-content")
    return [{"label": "typing in a 20,000-line file: key to painted frame, p95", "fixture": "own",
             "ours_ms": percentile(ours, 95), "baseline_ms": percentile(base, 95),
             "baseline": "bare CodeMirror editor, same text, same place and size", "goal": 1.2}]
