"""The page's frame: welcome screen, preferences, themes, windows, close guard."""
import json
import os
import subprocess
import time

from ui import click_el, ready

REPO_ID = "5e1f00d0c0ffee01"


def prefs_open(app, window="main"):
    return app.eval("return !!document.querySelector('[role=dialog][aria-label=Preferences]')", window=window)


def close_prefs(app, window="main"):
    click_el(app, "[role=dialog][aria-label=Preferences] header button[aria-label=Close]", window=window)
    app.wait_for(lambda: not prefs_open(app, window), what="preferences closed")


def theme(app, window="main"):
    return app.eval("return document.documentElement.dataset.theme", window=window)


def with_repo(s, settings=None):
    path = os.path.join(s.tmp, "demo")
    os.makedirs(path)
    subprocess.run(["git", "init", "-q", path], check=True)
    store = {"repos": [{"id": REPO_ID, "path": path, "display_name": "demo", "last_opened_at": 1}]}
    if settings is not None:
        store["settings"] = settings
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    return path


def test_welcome_screen_on_first_start(s):
    app = s.start()
    ready(app)
    text = app.eval("return document.body.innerText")
    for part in ("Brimwater", "A fast, multi-repo Git client. Open, clone, or create a repository to begin.",
                 "Open existing…", "Clone from URL…", "New repository…"):
        assert part in text, (part, text)
    assert app.eval("return __BRIMWATER_APP__.app.activeRepoId") is None
    assert theme(app) == "brimwater"
    assert app.eval("return getComputedStyle(document.querySelector('.wordmark')).fontFamily").startswith('"Nunito"') \
        or "Nunito" in app.eval("return getComputedStyle(document.querySelector('.wordmark')).fontFamily")
    assert app.eval("return document.fonts.check('800 30px Nunito')")
    app.screenshot("welcome-brimwater")
    for t in ("light", "tokyo-night"):
        app.eval("__BRIMWATER_APP__.app.theme = %s; return 1" % json.dumps(t))
        app.wait_for(lambda: theme(app) == t, what=f"theme {t}")
        app.screenshot("welcome-" + t)
    # Nothing was written: the first start only reads.
    assert not os.path.exists(s.store_file) or "settings" not in s.read_store()


def test_preferences_from_menu_keys_and_top_bar(s):
    with_repo(s)
    app = s.start()
    ready(app)
    assert app.eval("return __BRIMWATER_APP__.app.activeRepoId") == REPO_ID
    app.action("app.preferences")
    app.wait_for(lambda: prefs_open(app), what="preferences from the menu")
    app.screenshot("preferences")
    close_prefs(app)
    app.key("ctrl+comma")
    app.wait_for(lambda: prefs_open(app), what="preferences from Ctrl+,")
    close_prefs(app)
    click_el(app, "button[aria-label=Preferences]")
    app.wait_for(lambda: prefs_open(app), what="preferences from the top bar")
    # The backdrop closes it; Escape does not.
    app.key("Escape")
    time.sleep(0.3)
    assert prefs_open(app)
    app.screenshot("preferences-top-bar")


def test_theme_is_kept_across_restart(s):
    app = s.start()
    ready(app)
    app.action("app.preferences")
    app.wait_for(lambda: prefs_open(app), what="preferences")
    click_el(app, ".themes button:nth-child(8)")  # Nord
    app.wait_for(lambda: theme(app) == "nord", what="nord applied")
    app.screenshot("preferences-nord")
    app.wait_for(lambda: os.path.exists(s.store_file) and s.read_store().get("settings", {}).get("theme") == "nord",
                 what="theme stored")
    assert s.read_store()["settings"] == {"theme": "nord", "view_mode": "unified", "changes_layout": "tree"}
    app.quit()
    assert app.wait_exit() == 0
    app = s.start()
    ready(app)
    assert theme(app) == "nord"
    assert app.eval("return __BRIMWATER_APP__.app.theme") == "nord"
    app.screenshot("welcome-after-restart")


def test_two_windows_keep_each_others_settings(s):
    with_repo(s)
    app = s.start()
    ready(app)
    ok, value = app.invoke("open_repo_window", {"repoId": REPO_ID, "displayName": "demo"})
    assert ok, value
    repo = "repo-" + REPO_ID
    app.wait_window(repo)
    ready(app, repo)
    app.action("app.preferences")  # opens the dialog in both windows
    for w in ("main", repo):
        app.wait_for(lambda: prefs_open(app, w), what=f"preferences in {w}")
    click_el(app, ".themes button:nth-child(11)", window="main")  # Light
    app.wait_for(lambda: s.read_store().get("settings", {}).get("theme") == "light", what="theme stored")
    click_el(app, "button[aria-label='Toggle commit graph']", window=repo)
    app.wait_for(lambda: s.read_store()["settings"].get("show_graph") is False, what="graph setting stored")
    assert s.read_store()["settings"]["theme"] == "light", s.read_store()
    click_el(app, "button[aria-label='Toggle author avatars']", window="main")
    app.wait_for(lambda: s.read_store()["settings"].get("show_avatars") is False, what="avatar setting stored")
    settings = s.read_store()["settings"]
    assert settings["theme"] == "light" and settings["show_graph"] is False, settings
    # The pinned window never wrote the last active repository; the main window did not either (nothing activated).
    ui = s.read_store().get("ui", {})
    assert ui.get("last_active_repo_id") in (None, ""), ui
    app.screenshot("two-windows-preferences")


def test_close_guard_asks_before_losing_unsaved_text(s):
    app = s.start()
    ready(app)
    app.eval("__BRIMWATER_APP__.editor.tabs = {r1: {activeFile: null, openFiles: ["
             "{path: 'src/app.ts', draft: 'x', gotoLine: null},"
             "{path: 'README.md', draft: null, gotoLine: null}]},"
             "r2: {activeFile: null, openFiles: [{path: 'notes.md', draft: 'y', gotoLine: null}]}}; return 1")
    app.close_window("main")
    app.wait_dialog()
    app.screenshot("close-guard-question")
    assert [w["label"] for w in app.windows()] == ["main"]
    # "No": the window and its texts stay.
    subprocess.run(["xdotool", "key", "Escape"], check=False, timeout=10)
    app.wait_no_dialog()
    assert [w["label"] for w in app.windows()] == ["main"]
    assert app.eval("const t = __BRIMWATER_APP__.editor.tabs;"
                    "return [...t.r1.openFiles, ...t.r2.openFiles].map(f => f.draft)") == ["x", None, "y"]
    # Nothing unsaved: the window closes without a question, and the program ends.
    app.eval("__BRIMWATER_APP__.editor.tabs = {}; return 1")
    app.close_window("main")
    assert app.wait_exit() == 0


OTHER_ID = "5e1f00d0c0ffee02"


def tab_names(app):
    return app.eval("return [...document.querySelectorAll('.strip [role=tab]')].map(t => "
                    "[t.querySelector('.name').textContent, t.getAttribute('aria-selected') === 'true'])")


def test_tabs_switch_close_and_survive_a_restart(s):
    demo = with_repo(s, settings={"multi_mode": "tabs"})
    other = os.path.join(s.tmp, "other")
    subprocess.run(["git", "init", "-q", other], check=True)
    store = s.read_store()
    store["repos"].append({"id": OTHER_ID, "path": other, "display_name": "other", "last_opened_at": 2})
    store["ui"] = {"last_active_repo_id": REPO_ID}
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    app = s.start()
    ready(app)
    assert tab_names(app) == [["demo", True]], tab_names(app)
    # The top bar's repository menu opens the other repository in a second tab.
    click_el(app, ".repo-chip")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.repo-btn')"), what="the repository menu")
    # By its name: while a menu is open its entries' titles are held.
    click_el(app, ".repo-btn", text="other")
    app.wait_for(lambda: tab_names(app) == [["demo", False], ["other", True]], what="a second tab, active")
    app.wait_for(lambda: s.read_store().get("ui", {}).get("last_active_repo_id") == OTHER_ID,
                 what="the active repository stored")
    app.screenshot("two-tabs")
    # The tab's menu copies the repository's path to the clipboard.
    click_el(app, ".strip [role=tab]:last-child", button=3)
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=menu] [role=menuitem]')"), what="the tab menu")
    app.screenshot("tab-menu")
    app.eval("[...document.querySelectorAll('[role=menu] [role=menuitem]')].find(b => b.textContent.includes('Copy path'))"
             ".setAttribute('data-e2e', 'copy'); return 1")
    click_el(app, "[data-e2e=copy]")
    app.wait_for(lambda: app.clipboard() == other, what="the path on the clipboard")
    app.wait_for(lambda: "Path to clipboard" in app.eval("return document.body.innerText"), what="the copy toast")
    # A click on a tab makes it active; closing the active tab activates its neighbour.
    click_el(app, ".strip [role=tab]:first-child")
    app.wait_for(lambda: tab_names(app) == [["demo", True], ["other", False]], what="the first tab active")
    click_el(app, ".strip [role=tab]:first-child button[aria-label='Close tab']")
    app.wait_for(lambda: tab_names(app) == [["other", True]], what="the neighbour tab active after closing")
    assert app.eval("return __BRIMWATER_APP__.app.activeRepoId") == OTHER_ID
    assert [r["id"] for r in s.read_store()["repos"]] == [REPO_ID, OTHER_ID]  # closing a tab forgets nothing
    assert os.path.isdir(os.path.join(demo, ".git"))
    app.quit()
    assert app.wait_exit() == 0
    app = s.start()
    ready(app)
    assert tab_names(app) == [["other", True]]
