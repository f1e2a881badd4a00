"""The focus refresh in the real window: coming back to it shows what changed
outside, also when it comes back again right after a refresh."""
import os
import time

import gitrepo
from gitrepo import commit_all, write
from ui import APP, Elsewhere, ready, register

WATCH = ("window.__focusAt = []; window.addEventListener('focus', () => __focusAt.push(performance.now()));"
         " return 1")


def head(repo):
    return gitrepo.git(repo, "rev-parse", "HEAD").strip()


def test_focus_within_the_gap_is_run_after_it(s):
    repo = gitrepo.init_repo(os.path.join(s.tmp, "gap"))
    write(repo, "b.txt", "b\n")
    commit_all(repo, "Second commit", 1_700_000_100)
    tips = [head(repo), gitrepo.git(repo, "rev-parse", "HEAD~1").strip()]
    register(s, repo, {"auto_fetch": False})
    app = s.start()
    ready(app, repo=True, settle=True)
    app.eval(WATCH)
    oid = lambda: app.eval(f"return {APP}.repo.status?.oid")
    reads = lambda: app.eval(f"return {APP}.repo.reads")
    with Elsewhere(s) as away:
        # Back in the window once (a focus refresh runs), a reset outside
        # right after it, and back again within 0.8 s of that refresh. A busy
        # machine may take longer than the gap: then the second focus simply
        # refreshes, which proves nothing, and the round is made again.
        for attempt in range(4):
            time.sleep(1)
            target = tips[(attempt + 1) % 2]
            before = reads()
            away.visit(app)
            app.wait_for(lambda: reads() > before, timeout=5, what="the focus refresh")
            seen = app.eval("return __focusAt.length")
            gitrepo.git(repo, "reset", "-q", "--hard", target)
            away.visit(app)
            at = app.eval("return __focusAt")
            if oid() == target:
                continue
            if at[-1] - at[seen - 1] < 800:
                break
        else:
            raise AssertionError("no second focus came within the gap")
        # Nothing else happens: no further focus, no background fetch.
        app.wait_for(lambda: oid() == target, timeout=5, what="the reset shown without another focus")
    app.screenshot("after-trailing-refresh")
