"""The page frame under faults: an unwritable config folder, another window's removal, the product bundle."""
import glob
import json
import os
import shutil
import subprocess
import time

from ui import centre, click_el, ready

IDS = {"a": "a11ce0000000000a", "b": "b0b000000000000b", "c": "c0ffee000000000c"}


def theme(app, window="main"):
    return app.eval("return document.documentElement.dataset.theme", window=window)


def with_repos(s, names):
    repos = []
    for n in names:
        path = os.path.join(s.tmp, n)
        os.makedirs(path)
        subprocess.run(["git", "init", "-q", path], check=True)
        repos.append({"id": IDS[n], "path": path, "display_name": n, "last_opened_at": 1})
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump({"repos": repos, "ui": {"last_active_repo_id": IDS[names[0]]}}, f)
    return repos


def count_error_toasts(app, window="main"):
    """Counts each error toast as it appears, from now on."""
    app.eval("""
      window.__errorToasts = [];
      const seen = new WeakSet();
      new MutationObserver(() => {
        for (const t of document.querySelectorAll('.toast.error')) {
          if (!seen.has(t)) { seen.add(t); __errorToasts.push(t.textContent.trim()); }
        }
      }).observe(document.body, { childList: true, subtree: true });
      return 1""", window=window)


def test_failed_autosave_then_repair(s):
    repos = with_repos(s, ["a"])
    app = s.start()
    ready(app)
    count_error_toasts(app)
    folder = os.path.dirname(s.store_file)
    # The config folder becomes a file: no write can succeed.
    shutil.rmtree(folder)
    with open(folder, "w", encoding="utf-8") as f:
        f.write("not a folder")

    app.action("app.preferences")
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=dialog][aria-label=Preferences]')"),
                 what="preferences")
    click_el(app, ".themes button:nth-child(8)", scroll=True)  # Nord
    app.wait_for(lambda: theme(app) == "nord", what="nord applied")
    app.wait_for(lambda: len(app.eval("return __errorToasts")) >= 1, timeout=10, what="an error toast")
    toasts = app.eval("return __errorToasts")
    assert "Couldn't save your changes to brimwater.json." in toasts[0], toasts
    app.screenshot("save-failed-toast")
    click_el(app, ".toast button[aria-label=Dismiss]", scroll=True)  # it covers the toggles below
    app.wait_for(lambda: centre(app, ".toast") is None, what="toast dismissed")
    # A second change while the folder is still a file: the same failure is not shown again.
    click_el(app, ".themes button:nth-child(11)", scroll=True)  # Light
    app.wait_for(lambda: theme(app) == "light", what="light applied")
    click_el(app, "button[aria-label='Toggle commit graph']", scroll=True)
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.prefs.showGraph") is False, what="graph off")
    time.sleep(1.5)  # more than the autosave delay: any further failure has been reported by now
    assert len(app.eval("return __errorToasts")) == 1, app.eval("return __errorToasts")
    assert os.path.isfile(folder)

    # Repaired: the next change is written, and so is every change made while writes failed.
    os.remove(folder)
    os.makedirs(folder)
    click_el(app, "button[aria-label='Toggle author avatars']", scroll=True)
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.prefs.showAvatars") is False, what="avatars off")
    app.wait_for(lambda: os.path.exists(s.store_file) and s.read_store().get("settings", {}).get("show_avatars") is False,
                 timeout=10, what="a write after the repair")
    store = s.read_store()
    assert store["settings"]["theme"] == "light", store
    assert store["settings"]["show_graph"] is False, store
    assert [r["id"] for r in store["repos"]] == [r["id"] for r in repos], store
    assert len(app.eval("return __errorToasts")) == 1
    app.quit()
    assert app.wait_exit() == 0


def test_removal_reaches_other_window(s):
    with_repos(s, ["a", "b", "c"])
    app = s.start()
    ready(app)
    ok, value = app.invoke("open_repo_window", {"repoId": IDS["b"], "displayName": "b"})
    assert ok, value
    other = "repo-" + IDS["b"]
    app.wait_window(other)
    ready(app, other)
    # Every store write of the other window, from now on.
    app.eval("""
      window.__writes = [];
      const bridge = window.__BRIMWATER__;
      const invoke = bridge.invoke.bind(bridge);
      bridge.invoke = (name, args) => { if (name === 'store.set') __writes.push(args.key); return invoke(name, args); };
      return 1""", window=other)
    assert sorted(app.eval("return __BRIMWATER_APP__.app.repos.map(r => r.display_name)", window=other)) == ["a", "b", "c"]

    # In the main window: the switcher, the row's context menu, "Remove from list" on "c".
    click_el(app, ".repo-chip", scroll=True)
    app.wait_for(lambda: centre(app, ".repo-btn", text="c") is not None, what="switcher open")
    click_el(app, ".repo-row", text="c", button=3, scroll=True)
    app.wait_for(lambda: centre(app, "[role=menu] .item", text="Remove from list") is not None, what="row menu")
    click_el(app, "[role=menu] .item", text="Remove from list", scroll=True)
    app.wait_for(lambda: [r["display_name"] for r in s.read_store()["repos"]] == ["a", "b"], what="removal stored")

    # The other window follows without writing anything itself.
    app.wait_for(lambda: sorted(app.eval("return __BRIMWATER_APP__.app.repos.map(r => r.display_name)", window=other))
                 == ["a", "b"], timeout=5, what="the other window's list follows")
    click_el(app, ".repo-chip", window=other, scroll=True)
    app.wait_for(lambda: centre(app, ".repo-btn", other, "a") is not None, what="other switcher open")
    shown = app.eval("return [...document.querySelectorAll('.repo-btn')].map(e => e.textContent.trim())", window=other)
    assert sorted(shown) == ["a", "b"], shown
    assert app.eval("return __writes", window=other) == [], app.eval("return __writes", window=other)
    assert app.eval("return document.querySelector('.repo-chip .chip-name').textContent", window=other) == "b"
    app.snapshot("other-window-switcher", window=other)


def test_product_has_no_test_handle(s):
    top = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    product = glob.glob(os.path.join(top, "dist", "**", "*.js"), recursive=True)
    e2e = glob.glob(os.path.join(top, "dist-e2e", "**", "*.js"), recursive=True)
    assert product, "dist/ holds no script: build the page first"

    def holds(files):
        return [f for f in files if "__BRIMWATER_APP__" in open(f, encoding="utf-8", errors="replace").read()]

    assert holds(product) == [], holds(product)
    # The search would find it: the end-to-end build has it.
    assert holds(e2e), "the end-to-end page has no test handle either; the search proves nothing"


def test_select_list_fits_options(s):
    with_repos(s, ["a"])
    app = s.start()
    ready(app)
    app.action("app.preferences")
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=dialog][aria-label=Preferences]')"),
                 what="preferences")
    if not app.eval("return __BRIMWATER_APP__.prefs.autoFetch"):
        click_el(app, "button[aria-label='Toggle automatic background fetch']", scroll=True)
    # The interval picker: its trigger shows the current interval.
    find = "[...document.querySelectorAll('.picker .trigger')].find(b => /^Every /.test(b.textContent.trim()))"
    app.wait_for(lambda: app.eval("return !!" + find), what="the interval picker")
    app.eval("%s.setAttribute('data-probe', 'interval'); return 1" % find)
    click_el(app, ".trigger[data-probe=interval]", scroll=True)
    app.screenshot("interval-clicked")
    app.wait_for(lambda: centre(app, ".list .label", text="Every 10 minutes") is not None, what="list open")
    cut = app.eval("""
      return [...document.querySelectorAll('.list .label')]
        .filter(l => l.scrollWidth > l.clientWidth).map(l => l.textContent.trim())""")
    assert cut == [], cut
    box = app.eval("""
      const l = document.querySelector('.list').getBoundingClientRect();
      const t = document.querySelector('.trigger[data-probe=interval]').getBoundingClientRect();
      return { left: l.left, right: l.right, width: l.width, trigger: t.width, view: window.innerWidth }""")
    assert box["width"] >= box["trigger"] - 0.5, box
    assert box["left"] >= 0 and box["right"] <= box["view"], box
    app.snapshot("interval-list-open")
