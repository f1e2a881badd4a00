"""The Pull Requests workspace with a fake gh first on PATH: the list, one pull
request with its checks and diff, an origin elsewhere, gh missing, and a
wrong account set right in one click."""
import json
import os
import subprocess

from fakegh import gh_calls, start_with_fake_gh
from gitrepo import git, init_repo
from ui import click_js as click_el

REPO_ID = "5e1f00d0c0ffee29"

DIFF = (
    "diff --git a/src/login.ts b/src/login.ts\n"
    "index 1111111..2222222 100644\n"
    "--- a/src/login.ts\n"
    "+++ b/src/login.ts\n"
    "@@ -1,4 +1,5 @@\n"
    " export function login(user: string) {\n"
    "-  return fetch('/login?u=' + user);\n"
    "+  const url = new URL('/login', location.origin);\n"
    "+  url.searchParams.set('u', user);\n"
    "+  return fetch(url);\n"
    " }\n"
    "diff --git a/db/drop.sql b/db/drop.sql\n"
    "index 3333333..4444444 100644\n"
    "--- a/db/drop.sql\n"
    "+++ b/db/drop.sql\n"
    "@@ -1,2 +1,1 @@\n"
    "--- drop table users\n"
    " select 1;\n"
)


def world(accounts, active, owner="acme"):
    checks = [
        {"__typename": "CheckRun", "name": "build", "status": "COMPLETED", "conclusion": "SUCCESS",
         "detailsUrl": "https://ci.example/build/1"},
        {"__typename": "CheckRun", "name": "lint <i>strict</i>", "status": "COMPLETED", "conclusion": "SKIPPED",
         "detailsUrl": "file:///etc/passwd"},
        {"__typename": "StatusContext", "context": "deploy/preview", "state": "PENDING", "targetUrl": ""},
    ]
    def item(n, title, head, draft=False, decision="", rollup=()):
        return {"number": n, "title": title, "author": {"login": "alice"}, "headRefName": head,
                "baseRefName": "main", "state": "OPEN", "isDraft": draft, "reviewDecision": decision,
                "statusCheckRollup": list(rollup)}
    prs = [
        item(12, "Build the login address with URL, not by <b>concatenation</b>", "fix/login-url",
             decision="APPROVED", rollup=checks),
        item(9, "Drop the users table from the seed script", "chore/seed", decision="CHANGES_REQUESTED",
             rollup=[checks[0]]),
        item(4, "Draft: dark theme for the settings page", "feat/dark-settings", draft=True,
             decision="REVIEW_REQUIRED"),
    ]
    out = []
    for p in prs:
        view = dict(p, body="Fixes the login redirect.\n\nThe address is built with URL now, so a user name with"
                    " \"&\" or \"#\" stays one parameter.\n<script>alert(1)</script>",
                    mergeable="MERGEABLE", mergeStateStatus="BLOCKED", additions=3, deletions=2,
                    commits=[{"oid": "a"}, {"oid": "b"}], comments=[], reviews=[], reviewRequests=[],
                    url=f"https://github.com/{owner}/app/pull/{p['number']}")
        out.append({"list": p, "view": view, "diff": DIFF})
    return {"accounts": accounts, "active": active, "owner": owner, "prs": out}


def make_repo(s, origin):
    repo = init_repo(os.path.join(s.tmp, "app"))
    if origin:
        git(repo, "remote", "add", "origin", origin)
    return repo


def start(s, origin="https://github.com/acme/app.git", accounts=("acme",), active="acme", with_gh=True):
    repo = make_repo(s, origin)
    path = None
    if not with_gh:
        # Only git: the system's own gh must not be found either.
        path = os.path.join(s.tmp, "bin-no-gh")
        os.makedirs(path)
        os.symlink(subprocess.run(["which", "git"], capture_output=True, text=True).stdout.strip(),
                   os.path.join(path, "git"))
    app, _, log = start_with_fake_gh(s, repo, REPO_ID, world(list(accounts), active), path=path)
    return app, log


def button(text):
    return "[...document.querySelectorAll('button')].find(b => b.textContent.trim().includes(%s))" % json.dumps(text)


def open_hub(app):
    click_el(app, button("Pull Requests"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.prlist')"), what="pull-request list")


def body_text(app):
    return app.eval("return document.body.innerText")


def test_prs_list_open_checks_diff_back(s):
    app, log = start(s)
    open_hub(app)
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.card').length") == 3, what="three cards")
    text = body_text(app)
    assert "Build the login address with URL, not by <b>concatenation</b>" in text
    assert app.eval("return document.querySelector('.card b')") is None
    for word in ("Approved", "Changes requested", "Review required", "Draft", "#12", "fix/login-url"):
        assert word in text, word
    app.snapshot("prs-list")
    calls = gh_calls(log)
    lists = [c for c in calls if c["argv"][:2] == ["pr", "list"]]
    assert len(lists) == 1 and "--repo" not in lists[0]["argv"]
    assert lists[0]["cwd"] == os.path.realpath(app.eval("return window.__BRIMWATER_APP__.app.repos[0].path"))

    # The search narrows by title or number.
    click_el(app, "document.querySelector('.search input')")
    app.type_text("seed")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.card').length") == 1, what="search")
    app.key("ctrl+a")
    app.key("BackSpace")
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.card').length") == 3, what="search cleared")

    click_el(app, "[...document.querySelectorAll('.card')].find(c => c.textContent.includes('#12'))")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.prview .line')"), what="pull request open")
    text = body_text(app)
    assert "wants to merge 2 commits into" in text
    assert "Checks haven't completed yet — 2 passed, 1 pending" in text
    assert "Merging is blocked" in text
    assert "<script>alert(1)</script>" in text
    assert "2 files" in text
    # A removed "-- drop" line is content, not a header.
    assert app.eval("return [...document.querySelectorAll('.prview .line.del')].some(l => l.textContent.includes('--- drop table users'))")
    app.snapshot("prs-open")

    click_el(app, button("Show all checks"))
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.check').length") == 3, what="checks listed")
    # Only the web address gets a details button; the file one none.
    assert app.eval("return document.querySelectorAll('.check [title=\"Open details\"]').length") == 1
    assert "lint <i>strict</i>" in body_text(app)
    app.snapshot("prs-checks")

    click_el(app, button("Pull requests"))
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.card').length") == 3, what="back to the list")
    assert app.eval("return window.__BRIMWATER_APP__.app.repo.prs.selected") is None
    app.quit()
    app.wait_exit()


def test_prs_hosted_elsewhere(s):
    app, log = start(s, origin="git@gitlab.com:acme/app.git")
    open_hub(app)
    app.wait_for(lambda: "In-app reviews support GitHub" in body_text(app), what="other host panel")
    text = body_text(app)
    assert "In-app pull requests currently support GitHub. This repo is hosted on GitLab (gitlab.com)." in text
    assert "Open on gitlab.com" in text
    assert app.eval("return document.querySelector('.search input').disabled") is True
    assert not [c for c in gh_calls(log) if c["argv"][:1] == ["pr"]]
    app.snapshot("prs-elsewhere")
    app.quit()
    app.wait_exit()


def test_prs_gh_missing(s):
    app, _ = start(s, with_gh=False)
    open_hub(app)
    app.wait_for(lambda: "isn't installed" in body_text(app), what="gh missing panel")
    text = body_text(app)
    assert "The GitHub CLI (gh) isn't installed" in text
    assert "brew install gh" in text
    assert "A different GitHub account owns this repo" not in text
    app.snapshot("prs-gh-missing")
    app.quit()
    app.wait_exit()


def test_prs_wrong_account_use_owner(s):
    app, log = start(s, accounts=("bob", "acme"), active="bob")
    open_hub(app)
    app.wait_for(lambda: "A different GitHub account owns this repo" in body_text(app), what="wrong account panel")
    assert "acme owns this repository, but the GitHub CLI's active account is bob, which can't access it." \
        in body_text(app)
    app.snapshot("prs-wrong-account")
    click_el(app, button("Use “acme” for this repository"))
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.card').length") == 3, what="list reloaded")
    switches = [c["argv"] for c in gh_calls(log) if c["argv"][:2] == ["auth", "switch"]]
    assert switches == [["auth", "switch", "--hostname", "github.com", "--user", "acme"]] or \
        switches == [["auth", "switch", "--user", "acme"]], switches
    app.wait_for(lambda: s.read_store().get("accountPrefs", {}).get("byRepo"), what="choice stored")
    assert list(s.read_store()["accountPrefs"]["byRepo"].values()) == ["acme"]
    app.snapshot("prs-after-use-owner")
    app.quit()
    app.wait_exit()
