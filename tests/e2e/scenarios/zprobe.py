import os, subprocess, time, json
import gitrepo
from gitrepo import write
from ui import ready, register, click_el

def test_probe(s):
    repo = gitrepo.init_repo(os.path.join(s.tmp, "p"))
    body = "\n".join([
        "This body is written the way git asks: lines of at most seventy-two",
        "characters, broken by hand, so that git log in a terminal reads well.",
        "A second line that is just as long as the first one, give or take.",
        "",
        "- a short list item",
        "- another one",
    ])
    write(repo, "a.txt", "x\n")
    gitrepo.git(repo, "add", "-A")
    gitrepo.git(repo, "commit", "-q", "-m", "Subject line\n\n" + body)
    register(s, repo, {"auto_fetch": False})
    app = s.start()
    ready(app, repo=True, settle=True)
    app.eval("window.__f = []; window.addEventListener('focus', () => __f.push(['focus', performance.now()])); window.addEventListener('blur', () => __f.push(['blur', performance.now()])); document.addEventListener('visibilitychange', () => __f.push(['vis', document.visibilityState])); return 1")
    x = subprocess.Popen(["xmessage", "-geometry", "+600+500", "hello"])
    time.sleep(1)
    xid = subprocess.run(["xdotool", "search", "--name", "xmessage"], capture_output=True, text=True).stdout.split()
    print("xids", xid)
    if xid:
        subprocess.run(["xdotool", "windowfocus", "--sync", xid[0]], check=False, timeout=10)
    time.sleep(0.5)
    app.focus()
    time.sleep(0.5)
    print("events", app.eval("return __f"))
    x.kill()
    click_el(app, ".graph .row:not(.wip)", text=None)
    time.sleep(1)
    app.screenshot("body")
    print(app.eval("const b = document.querySelector('.detail .body'); const r = b.getBoundingClientRect(); return [r.width, getComputedStyle(b).fontFamily, getComputedStyle(b).fontSize, b.scrollWidth, document.querySelector('.detail').getBoundingClientRect().width]"))
