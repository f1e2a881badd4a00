"""The loopback GitHub remote with the fake gh holding two accounts: the
program's own push fails with git's 403 while the wrong account is active and
goes through once gh has switched to the owner; the changing pull-request
commands change what the next pr view shows."""
import json
import os
import subprocess

from fakegh import start_with_fake_gh
from git_remote import LoopbackRemote, use_fake_gh_credentials
from gitrepo import commit_all, git, init_repo, write

REPO_ID = "5e1f00d0c0ffee31"


def setup(s, active="bob"):
    """A repository whose origin is github.com/acme/app served on loopback, a
    branch "feature" not pushed yet, and the fake gh's world."""
    state = os.path.join(s.tmp, "gh-world.json")
    view = {"number": 3, "title": "Queue me", "author": {"login": "acme"}, "headRefName": "q",
            "baseRefName": "main", "state": "OPEN", "isDraft": False, "reviewDecision": "REVIEW_REQUIRED",
            "mergeable": "MERGEABLE", "mergeStateStatus": "CLEAN", "reviews": [], "comments": [],
            "reviewRequests": [], "commits": [], "url": "https://github.com/acme/app/pull/3",
            "headRefOid": "3" * 40}
    world = {"version": "2.46", "accounts": ["bob", "acme"], "active": active, "owner": "acme",
             "prs": [{"list": {k: view[k] for k in ("number", "title", "state", "reviewDecision")},
                      "view": view, "diff": "", "queue": True}]}
    # The remote reads the world's owner and active account from this file.
    with open(state, "w", encoding="utf-8") as f:
        json.dump(world, f)
    bare = os.path.join(s.tmp, "served", "acme", "app.git")
    subprocess.run(["git", "init", "-q", "--bare", bare], check=True)
    repo = init_repo(os.path.join(s.tmp, "app"))
    git(repo, "push", "-q", bare, "main")
    remote = LoopbackRemote(os.path.join(s.tmp, "served"), state)
    remote.route_github(repo)
    use_fake_gh_credentials(repo)
    git(repo, "fetch", "-q", bare, "+refs/heads/*:refs/remotes/origin/*")
    git(repo, "switch", "-q", "-c", "feature")
    write(repo, "feature.txt", "new\n")
    commit_all(repo, "Add the feature", 1_700_000_100)
    git(repo, "switch", "-q", "main")
    app, _, _ = start_with_fake_gh(s, repo, REPO_ID, world, wait=None)
    return app, repo, bare, remote, state


def test_remote_403_until_switch(s):
    app, repo, bare, remote, state = setup(s)
    try:
        ok, info = app.invoke("repo_provider", {"repoPath": repo})
        assert ok and info["provider"] == "github" and info["owner"] == "acme", info
        ok, err = app.invoke("push_branch", {"repoPath": repo, "remote": "origin", "branch": "feature"})
        assert not ok
        assert "The requested URL returned error: 403" in json.dumps(err), err
        assert subprocess.run(["git", "--git-dir", bare, "rev-parse", "--verify", "-q", "refs/heads/feature"],
                              capture_output=True).returncode != 0
        assert ("GET", "http://github.com/acme/app.git/info/refs?service=git-receive-pack", "bob", 403) \
            in remote.requests
        ok, _ = app.invoke("gh_switch", {"user": "acme"})
        assert ok
        ok, err = app.invoke("push_branch", {"repoPath": repo, "remote": "origin", "branch": "feature"})
        assert ok, err
        pushed = git(bare, "rev-parse", "refs/heads/feature")
        assert pushed == git(repo, "rev-parse", "refs/heads/feature")
        # Nothing but the loopback server was asked.
        assert all(r[1].startswith("http://github.com/acme/app.git/") for r in remote.requests), remote.requests
    finally:
        remote.stop()
        app.quit()
        app.wait_exit()


def test_remote_pr_commands(s):
    app, repo, bare, remote, state = setup(s, active="acme")
    try:
        git(repo, "switch", "-q", "feature")
        ok, err = app.invoke("pr_create", {"repoPath": repo, "title": "-x", "body": "b", "base": "main"})
        assert not ok and "you must first push the current branch" in json.dumps(err), err
        ok, err = app.invoke("push_branch", {"repoPath": repo, "remote": "origin", "branch": "feature"})
        assert ok, err
        ok, url = app.invoke("pr_create", {"repoPath": repo, "title": "-x", "body": "He said \"hi\"\n", "base": "main"})
        assert ok and url == "https://github.com/acme/app/pull/4", url
        assert app.invoke("pr_review", {"repoPath": repo, "number": 4, "action": "approve", "body": " "})[0]
        assert app.invoke("pr_add_reviewer", {"repoPath": repo, "number": 4, "reviewer": "carol,acme/core"})[0]
        assert app.invoke("pr_remove_reviewer", {"repoPath": repo, "number": 4, "reviewer": "carol"})[0]
        assert app.invoke("pr_comment", {"repoPath": repo, "number": 4, "body": ""})[0]
        ok, pr = app.invoke("pr_view", {"repoPath": repo, "number": 4})
        assert ok, pr
        assert pr["title"] == "-x" and pr["body"] == "He said \"hi\"\n"
        assert pr["review_decision"] == "APPROVED" and pr["review_requests"] == ["core"], pr
        assert [c["body"] for c in pr["comments"]] == [""]
        # The merge names the head the view showed.
        assert app.invoke("pr_merge", {"repoPath": repo, "number": 4, "method": "", "headOid": pr["head_oid"]})[0]
        assert app.invoke("pr_view", {"repoPath": repo, "number": 4})[1]["state"] == "MERGED"
        # A branch that needs the merge queue: success, but still open.
        queued = app.invoke("pr_view", {"repoPath": repo, "number": 3})[1]
        assert app.invoke("pr_merge", {"repoPath": repo, "number": 3, "method": "squash",
                                       "headOid": queued["head_oid"]})[0]
        assert app.invoke("pr_view", {"repoPath": repo, "number": 3})[1]["state"] == "OPEN"
        ok, err = app.invoke("pr_review", {"repoPath": repo, "number": 4, "action": "Approve", "body": ""})
        assert not ok and "invalid review action: Approve" in json.dumps(err), err
    finally:
        remote.stop()
        app.quit()
        app.wait_exit()
