"""The shared menu entries: a context menu and an open drop-down list, by
pointer and by keyboard."""
import json
import time

from gitrepo import demo_repo
from ui import change_row, click_el, hover, ready, register


def style_of(app, js_element, *props):
    return app.eval("const s = getComputedStyle(%s); return [%s]"
                    % (js_element, ", ".join("s.getPropertyValue(%s)" % json.dumps(p) for p in props)))


def settled(app, js_element, want, *props):
    """Waits for the element's computed style to be `want` (background
    colours fade in); answers what it last was."""
    last = []

    def check():
        last[:] = [style_of(app, js_element, *props)]
        return last[0] == want
    try:
        app.wait_for(check, timeout=3, what=f"{props} of {js_element}")
    except Exception:
        pass
    return last[0]


def palette(app, *names):
    return app.eval("const s = getComputedStyle(document.documentElement); return [%s]"
                    % ", ".join("s.getPropertyValue(%s).trim()" % json.dumps(n) for n in names))


def rgb(app, colour):
    """`colour` as the page computes it, to compare with a computed style."""
    return app.eval("const e = document.createElement('i'); e.style.color = %s; document.body.append(e);"
                    " const c = getComputedStyle(e).color; e.remove(); return c" % json.dumps(colour))


def test_menu_and_list_entries(s):
    path = demo_repo(s)
    register(s, path)
    app = s.start()
    ready(app, repo=True, settle=True)

    # A context menu: the entry under the pointer fills with the accent, a
    # danger entry with red; the arrows walk the entries and Escape closes.
    click_el(app, change_row("a.txt", "unstaged"), button=3)
    app.wait_for(lambda: app.eval("return document.querySelectorAll('[role=menu] [role=menuitem]').length") > 0,
                 what="the row's menu")
    labels = app.eval("return [...document.querySelectorAll('[role=menu] .item .label')].map(e => e.textContent)")
    assert labels[:3] == ["Stage", "File history…", "Discard changes"], labels
    assert app.eval("return document.querySelectorAll('[role=menu] [role=separator]').length") == 1
    accent, accent_fg, red = palette(app, "--accent", "--accent-fg", "--red")
    filled = [rgb(app, accent), rgb(app, accent_fg)]
    hover(app, '[role=menu] .item:nth-child(2)')
    got = settled(app, "document.querySelector('[role=menu] .item:nth-child(2)')", filled, "background-color", "color")
    app.screenshot("context-menu")
    assert got == filled, got
    hover(app, '[role=menu] .item.danger')
    danger = [rgb(app, red), "rgb(255, 255, 255)"]
    got = settled(app, "document.querySelector('[role=menu] .item.danger')", danger, "background-color", "color")
    app.screenshot("context-menu-danger")
    assert got == danger, got
    app.key("Down")
    app.wait_for(lambda: app.eval("return document.activeElement?.textContent.trim()") == "Stage",
                 what="the first entry focused")
    got = settled(app, "document.activeElement", filled, "background-color", "color")
    app.screenshot("context-menu-keyboard")
    assert got == filled, got
    app.key("Escape")
    app.wait_for(lambda: not app.eval("return !!document.querySelector('[role=menu]')"), what="the menu closed")

    # A drop-down list: the current option carries the tick; the arrows and
    # Return choose another, which closes the list.
    app.action("app.preferences")
    app.wait_for(lambda: app.eval("return !!document.querySelector('[role=dialog][aria-label=Preferences]')"),
                 what="preferences")
    trigger = "[role=dialog] .picker button[aria-haspopup=listbox]"
    font = app.eval("return [...document.querySelectorAll(%s)].findIndex(b => b.textContent.trim() === '13px')"
                    % json.dumps(trigger))
    assert font >= 0
    click_el(app, trigger, index=font, scroll=True)
    app.wait_for(lambda: app.eval("return document.querySelectorAll('[role=listbox] [role=option]').length") == 7,
                 what="the list open")
    got = app.eval("return [...document.querySelectorAll('[role=listbox] [role=option]')].map(o =>"
                   " [o.textContent.trim(), o.getAttribute('aria-selected'), !!o.querySelector('svg')])")
    assert [g for g in got if g[1] == "true"] == [["13px", "true", True]], got
    assert all(not tick for _, sel, tick in got if sel != "true"), got
    hover(app, "[role=listbox] [role=option]:nth-child(5)")
    app.screenshot("select-open")
    app.key("Down")
    app.key("Down")
    app.wait_for(lambda: app.eval("return document.activeElement?.textContent.trim()") == "12px",
                 what="the second option focused")
    # The option the keys reached looks as the one under the pointer.
    hovered = [rgb(app, palette(app, "--bg-hover")[0])]
    assert settled(app, "[...document.querySelectorAll('[role=listbox] [role=option]')][4]", hovered,
                   "background-color") == hovered
    got = settled(app, "document.activeElement", hovered, "background-color")
    app.screenshot("select-keyboard")
    assert got == hovered, got
    app.key("Return")
    app.wait_for(lambda: app.eval("return __BRIMWATER_APP__.prefs.editorFontSize") == 12, what="12px chosen")
    app.wait_for(lambda: not app.eval("return !!document.querySelector('[role=listbox]')"), what="the list closed")
    time.sleep(0.2)
    assert app.eval("return [...document.querySelectorAll(%s)][%d].textContent.trim()"
                    % (json.dumps(trigger), font)) == "12px"
    app.screenshot("select-chosen")
