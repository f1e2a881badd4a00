"""The program started on one repository with the stateful fake gh first on
PATH: the store names the repository, the fake reads its world from a file
and logs each call, one JSON line with its argv."""
import json
import os

FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fakes")
READY = ("const a = window.__BRIMWATER_APP__; return !!(a && a.app.ready && a.app.repo.status"
         " && !document.querySelector('.splash'))")


def start_with_fake_gh(s, repo, repo_id, world, settings=None, path=None, wait=20):
    """Answers (app, state file, log file). `path` replaces the PATH that puts
    the fake first; `wait` is how long the repository may take to show (None:
    no wait)."""
    store = {"repos": [{"id": repo_id, "path": repo, "display_name": os.path.basename(repo), "last_opened_at": 1}],
             "settings": {"show_gravatar": False, **(settings or {})}}
    os.makedirs(os.path.dirname(s.store_file), exist_ok=True)
    with open(s.store_file, "w", encoding="utf-8") as f:
        json.dump(store, f)
    state = os.path.join(s.tmp, "gh-world.json")
    with open(state, "w", encoding="utf-8") as f:
        json.dump(world, f)
    log = os.path.join(s.tmp, "gh-calls.log")
    open(log, "w").close()
    app = s.start(env={"PATH": path or FAKES + ":" + os.environ["PATH"], "FAKE_GH_STATE": state, "FAKE_GH_LOG": log})
    if wait is not None:
        app.wait_for(lambda: app.eval(READY), timeout=wait, what="repository shown")
    return app, state, log


def gh_calls(log):
    """Every call the fake took so far: its argv, folder and environment."""
    with open(log, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def read_world(state):
    with open(state, encoding="utf-8") as f:
        return json.load(f)


def gh_argv(log):
    """The argv of every call the fake took so far."""
    return [c["argv"] for c in gh_calls(log)]


CHECK = {"__typename": "CheckRun", "name": "build", "status": "COMPLETED", "conclusion": "SUCCESS",
         "detailsUrl": "https://ci.example/build/1"}


def pr_item(n, title, head, **view):
    """Pull request `n` as the list, the view and the diff answer it; `view` replaces fields of the view."""
    item = {"number": n, "title": title, "author": {"login": "alice"}, "headRefName": head, "baseRefName": "main",
            "state": "OPEN", "isDraft": False, "reviewDecision": "REVIEW_REQUIRED", "statusCheckRollup": [CHECK]}
    full = dict(item, headRefOid=f"{n:040x}", body="Keeps each pane's width across restarts.",
                mergeable="MERGEABLE", mergeStateStatus="CLEAN", additions=2, deletions=1, commits=[{"oid": "a"}],
                comments=[], reviews=[], reviewRequests=[], url=f"https://github.com/acme/app/pull/{n}")
    full.update(view)
    diff = ("diff --git a/src/panes.ts b/src/panes.ts\nindex 1111111..2222222 100644\n--- a/src/panes.ts\n"
            "+++ b/src/panes.ts\n@@ -1,2 +1,3 @@\n export const panes = load();\n-save(panes);\n"
            "+save(panes, {keep: true});\n+watch(panes);\n")
    return {"list": item, "view": full, "diff": diff}


def world(accounts=("acme",), active="acme", prs=()):
    """The fake's world: gh 2.46 with `accounts` logged in, acme owning the repository."""
    return {"version": "2.46", "accounts": list(accounts), "active": active, "owner": "acme",
            "users": ["carol", "dave"], "prs": list(prs)}


def start_hub(s, repo, world_value, repo_id="5e1f00d0c0ffee31"):
    """The program on `repo` with the fake gh in `world_value`. No background
    fetch: the origin named github.com must never be asked."""
    return start_with_fake_gh(s, repo, repo_id, world_value, settings={"auto_fetch": False})
