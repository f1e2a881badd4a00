"""The sidebar over a repository with many refs: 5,000 tags, 2,000 + 2,000 branches, 200 stashes."""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
from page_bench import install_helpers, median, percentile, spread  # noqa: E402

GENERATOR = os.path.join(TOP, "scripts", "fixtures", "generate_refs.py")
APP = "__BRIMWATER_APP__.app"
ROUNDS = 16


def refs_fixture():
    """The many-refs repository, built once per generator version (about a minute and a half)."""
    with open(GENERATOR, "rb") as f:
        key = hashlib.sha256(f.read() + subprocess.run(["git", "--version"], capture_output=True).stdout).hexdigest()[:16]
    cache = os.environ.get("BRIMWATER_FIXTURES", os.path.join(TOP, "build", "bench", "fixtures"))
    dest = os.path.join(cache, f"refs-{key}")
    if not os.path.exists(os.path.join(dest, "fixture.json")):
        tmp = dest + ".tmp"
        shutil.rmtree(tmp, ignore_errors=True)
        print("fixtures: building the many-refs repository (once)", flush=True)
        subprocess.run([sys.executable, GENERATOR, "--out", tmp], check=True)
        with open(os.path.join(tmp, "fixture.json")) as f:
            meta = json.load(f)
        meta["work"] = os.path.join(dest, "work")
        with open(os.path.join(tmp, "fixture.json"), "w") as f:
            json.dump(meta, f)
        os.rename(tmp, dest)
    with open(os.path.join(dest, "fixture.json")) as f:
        return json.load(f)


def start(s, work):
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w") as f:
        json.dump({"repos": [{"id": "be0c4000aa000001", "path": work, "display_name": "refs", "last_opened_at": 1}]}, f)
    app = s.start()
    app.wait_for(lambda: app.eval(f"return !!(window.__BRIMWATER_APP__ && {APP}.ready && {APP}.repo.tags.length > 0"
                                  " && !document.querySelector('.splash'))"), timeout=60, what="refs loaded")
    install_helpers(app)
    return app


def open_all_sections(app):
    app.eval("for (const b of [...document.querySelectorAll('.nav .head .toggle')]) "
             "if (b.getAttribute('aria-expanded') === 'false') b.click(); return 1")
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.nav .head .toggle')]"
                                  ".every(b => b.getAttribute('aria-expanded') === 'true')"), what="sections open")


# Before a timed step: the page idle (earlier work and its frames done), and
# the clock started on a frame's edge, so neither side gains or loses part of
# a frame by where in a frame it happened to start.
SETTLE = """
await new Promise(r => setTimeout(r, 80));
await __bench.paint();
await new Promise(r => requestAnimationFrame(() => r()));
"""

# Ours: the lists arrive as a refresh stores them (new arrays), until the frame
# that shows them is painted. Baseline: a bare list of the same rows, the
# ones the sidebar holds in its DOM (same count, same text), built in the
# sidebar's scroller over its rows.
PAINT_OURS = """
const r = __BRIMWATER_APP__.app.repo;
const b = r.branches, t = r.tags, st = r.stashes;
r.branches = []; r.tags = []; r.stashes = [];
await __bench.paint();
SETTLE
const t0 = performance.now();
r.branches = b.slice(); r.tags = t.slice(); r.stashes = st.slice();
return (await __bench.paint()) - t0;
""".replace("SETTLE", SETTLE)

PAINT_BARE = """
const nav = document.querySelector('.nav');
const list = nav.querySelector('.rows');
// The rows the sidebar holds in its DOM now (its visible rows and their margin), by their text.
const texts = [...list.querySelectorAll('.row')].map(e => e.textContent.replace(/\\s+/g, ' ').trim());
const top = list.scrollTop, height = list.clientHeight;
SETTLE
const t0 = performance.now();
// In the sidebar's own scroller, over its rows: the same place in the page,
// so the bare list pays for what is drawn there and not for a new layer.
const box = document.createElement('div');
box.style.cssText = `position:absolute;left:0;right:0;top:${top}px;height:${height}px;overflow:auto;contain:strict;background:var(--bg-elev);z-index:1000`;
for (const text of texts) { const d = document.createElement('div'); d.className = 'bare'; d.style.cssText = 'height:26px;font-size:12.5px;padding:0 10px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis'; d.textContent = text; box.appendChild(d); }
list.appendChild(box);
const t1 = await __bench.paint();
const shown = box.children.length;
box.remove();
await __bench.paint();
return [t1 - t0, shown];
""".replace("SETTLE", SETTLE)



# Each keystroke: from the input event to the next painted frame.
TYPING_PROBE = """
window.__keys = [];
const input = document.querySelector('.nav .filter input');
input.addEventListener('input', () => {
  const t0 = performance.now();
  requestAnimationFrame(() => requestAnimationFrame(() => __keys.push(performance.now() - t0)));
});
return 1;
"""


WORDS = ("topic-01", "item-00", "v1.2", "idea 1", "e")

PLAIN_INPUT = """
const at = document.querySelector('.nav .filter input').getBoundingClientRect();
const plain = document.createElement('input');
plain.id = 'bench-plain';
plain.style.cssText = `position:fixed;left:${at.left}px;top:${at.top}px;width:${at.width}px;height:${at.height}px;z-index:1000`;
document.body.appendChild(plain);
return 1;
"""


def type_words(app, at):
    """The words through real key presses into the field at `at`; the frame
    times meanwhile (a keystroke whose update does not fit in a frame
    stretches the frame it lands in)."""
    app.click(*at)
    time.sleep(0.3)
    app.eval("window.__frames = __bench.frames(9000); return 1")
    for word in WORDS:
        app.type_text(word)
        time.sleep(0.3)
        app.key("ctrl+a BackSpace")
        time.sleep(0.3)
    return app.eval("return await __frames")[1:]


def bench_sidebar_many_refs(s, fixtures):
    meta = refs_fixture()
    app = start(s, meta["work"])
    open_all_sections(app)
    ours, bare, ratios = [], [], []
    dom_rows = app.eval("return document.querySelectorAll('.nav .row').length")
    for i in range(ROUNDS):
        # Which side goes first alternates, so a slow spell of the machine
        # does not land on one side only.
        order = ("ours", "bare") if i % 2 == 0 else ("bare", "ours")
        got = {}
        for side in order:
            if side == "ours":
                got["ours"] = app.eval(PAINT_OURS)
            else:
                got["bare"], shown = app.eval(PAINT_BARE)
                assert shown == dom_rows, (shown, dom_rows)
        ours.append(got["ours"])
        bare.append(got["bare"])
        ratios.append(got["ours"] / got["bare"])
    app.screenshot("sidebar-many-refs")

    app.eval(TYPING_PROBE)
    w = app.window("main")
    rect = app.eval("const r = document.querySelector('.nav .filter input').getBoundingClientRect();"
                    "return [r.left + 20, r.top + r.height / 2]")
    at = (int(rect[0]), int(rect[1]) + w["height"] - w["view_height"])
    # Ours, then the same keys into a plain input laid over the filter, whose
    # typing updates nothing (what a keystroke costs this page before any
    # list work); twice, in turn.
    frames, plain_frames = [], []
    for side in ("ours", "plain", "plain", "ours"):
        if side == "ours":
            frames += type_words(app, at)
        else:
            app.eval(PLAIN_INPUT)
            plain_frames += type_words(app, at)
            app.eval("document.getElementById('bench-plain').remove(); return 1")
    keys = app.eval("return __keys")
    app.click(*at)
    app.type_text("e")
    time.sleep(0.5)
    matching = app.eval("return __BRIMWATER_APP__.app.repo.branches.filter(b => b.name.includes('e')).length"
                        " + __BRIMWATER_APP__.app.repo.tags.filter(t => t.name.includes('e')).length"
                        " + __BRIMWATER_APP__.app.repo.stashes.filter(t => t.message.includes('e')).length")
    filtered_dom = app.eval("return document.querySelectorAll('.nav .row').length")
    app.screenshot("sidebar-filtered")
    app.quit()
    app.wait_exit()
    frame = 1000 / 60
    print(f"   sidebar: {dom_rows} rows in the DOM unfiltered; {filtered_dom} in the DOM while {matching} refs match 'e'",
          flush=True)
    print(f"   painted: ours {spread(ours)} ms, bare {spread(bare)} ms; ratio {spread(ratios)} ({ROUNDS} rounds)",
          flush=True)
    print(f"   typing: {len(keys)} keystrokes; input to painted frame median {median(keys):.1f} ms,"
          f" p95 {percentile(keys, 95):.1f} ms; {len(frames)} frames, p95 {percentile(frames, 95):.1f} ms,"
          f" longest {max(frames):.1f} ms; plain input p95 {percentile(plain_frames, 95):.1f} ms,"
          f" longest {max(plain_frames):.1f} ms", flush=True)
    return [
        {"label": "sidebar painted after the refresh's lists", "fixture": "refs", "ours_ms": median(ours),
         "baseline_ms": median(bare),
         "baseline": f"bare list of the same rows in the same page (medians of {ROUNDS}; ratio {spread(ratios)})",
         "goal": 1.2},
        {"label": "frame time while typing into the filter, p95", "fixture": "refs", "ours_ms": percentile(frames, 95),
         "baseline_ms": frame, "baseline": "one frame at 60 Hz", "goal": 1.2},
        {"label": "frame time while typing into a plain input there, p95", "fixture": "refs",
         "ours_ms": percentile(plain_frames, 95), "baseline_ms": frame,
         "baseline": "one frame at 60 Hz (the page's floor for a keystroke, no list work)"},
        {"label": "DOM rows / matching refs (counts, filter 'e')", "fixture": "refs", "ours_ms": float(filtered_dom),
         "baseline_ms": float(matching), "baseline": "refs matching the filter; only visible rows are drawn"},
    ]
