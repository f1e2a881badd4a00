"""Acting on pull requests through the page, with the fake gh first on PATH:
requesting and removing a reviewer, the three reviews, merging after the
question, creating one from a pushed branch, and the account fix of a push
refused with 403 by a loopback remote that only the owner's account may use."""
import json
import os
from functools import partial

import gitrepo
from gitrepo import AS_ANN, github_repo as make_repo, served_with_feature, write
from ui import APP, body_text, button, click_js as click_el, idle, toast
from fakegh import gh_argv, pr_item, read_world, start_hub as start, world
from git_remote import LoopbackRemote, use_fake_gh_credentials

git = partial(gitrepo.git, env=AS_ANN)


def open_pr(app, n):
    click_el(app, button("Pull Requests"))
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prlist .card').length") > 0,
                 what="pull-request cards")
    click_el(app, "[...document.querySelectorAll('.card')].find(c => c.textContent.includes('#%d'))" % n)
    app.wait_for(lambda: app.eval("return !!document.querySelector('.review .finish')"), what="review panel")
    idle(app)


def chips(app):
    return app.eval("return [...document.querySelectorAll('.review .chip')].map(c =>"
                    " [c.querySelector('.cname').textContent, c.title])")


def test_review_merge(s):
    repo = make_repo(s)
    app, state, log = start(s, repo, world(prs=[pr_item(12, "Keep the panes where they were left", "feat/panes"),
                                                pr_item(9, "Seed script", "chore/seed")]))
    open_pr(app, 12)
    assert "No reviewers requested yet." in body_text(app)
    assert "No reviews or comments yet." in body_text(app)
    app.snapshot("acting-open")

    # Request a reviewer by name, typed with spaces around it: gh gets it trimmed.
    click_el(app, "document.querySelector('[aria-label=\"Request a reviewer\"]')")
    app.wait_for(lambda: app.eval("return document.activeElement?.placeholder") == "GitHub username or team-slug",
                 what="reviewer field focused")
    app.type_text("  carol ")
    app.snapshot("acting-reviewer-form")
    app.key("Return")
    app.wait_for(lambda: ["carol", "Review requested"] in chips(app), what="carol requested")
    assert "Requested review from carol" in toast(app)
    assert ["pr", "edit", "12", "--add-reviewer", "carol"] in gh_argv(log)
    app.snapshot("acting-reviewer-requested")

    # Remove her again with the chip's x.
    idle(app)
    click_el(app, "document.querySelector('[aria-label=\"Remove carol\"]')")
    app.wait_for(lambda: ["carol", "Review requested"] not in chips(app), what="carol removed")
    assert "Removed carol" in toast(app)
    assert ["pr", "edit", "12", "--remove-reviewer", "carol"] in gh_argv(log)

    # A comment needs text; the text goes as typed, quotes and a line break included.
    idle(app)
    assert app.eval("return %s.disabled" % button("Submit review")) is True
    click_el(app, "document.querySelector('.review textarea')")
    app.type_text('One nit: "keep" reads oddly.')
    app.key("shift+Return")
    app.type_text("Otherwise fine.")
    click_el(app, button("Submit review"))
    app.wait_for(lambda: "Comment posted" in toast(app), what="comment posted")
    app.wait_for(lambda: "Otherwise fine." in app.eval("return document.querySelector('.review .talk').innerText"),
                 what="the comment in the conversation")
    assert app.eval("return document.querySelector('.review textarea').value") == ""
    review = [c for c in gh_argv(log) if c[:2] == ["pr", "review"]][-1]
    assert review == ["pr", "review", "12", "--comment", "--body", 'One nit: "keep" reads oddly.\nOtherwise fine.'], review

    # An approval needs no text.
    idle(app)
    click_el(app, button("Approve", "document.querySelector('.review')"))
    click_el(app, button("Submit review"))
    app.wait_for(lambda: "Approved" in toast(app), what="approved")
    assert [c for c in gh_argv(log) if c[:2] == ["pr", "review"]][-1] == ["pr", "review", "12", "--approve"]
    app.wait_for(lambda: ["acme", "approved"] in chips(app), what="the approval chip")
    # The radio is back on Comment after a review that went through.
    assert app.eval("return document.querySelector('.review [role=radio][aria-checked=true]').textContent.trim()") \
        == "Comment"

    # Requesting changes, with text.
    idle(app)
    click_el(app, button("Request changes", "document.querySelector('.review')"))
    click_el(app, "document.querySelector('.review textarea')")
    app.type_text("Please split the watcher out.")
    click_el(app, button("Submit review"))
    app.wait_for(lambda: "Requested changes" in toast(app), what="changes requested")
    app.wait_for(lambda: "requested changes" in app.eval(
        "return document.querySelector('.review .talk').innerText"), what="the review in the conversation")
    app.snapshot("acting-reviewed")

    # Merge by squash: the question first, then gh, then the pull request read back as merged.
    idle(app)
    click_el(app, "document.querySelector('[aria-label=\"Merge method\"]')")
    click_el(app, "[...document.querySelectorAll('.opt')].find(o => o.textContent.trim() === 'Squash')")
    app.wait_for(lambda: "Squash" in app.eval("return document.querySelector('[aria-label=\"Merge method\"]').textContent"),
                 what="squash chosen")
    app.snapshot("acting-merge-ready")
    click_el(app, button("Merge PR"))
    shown = app.wait_dialog()
    assert "Merge PR #12 into main (squash)?" in json.dumps(shown), shown
    app.screenshot("acting-merge-question")
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "Merged PR #12" in toast(app), what="merged")
    assert ["pr", "merge", "12", "--squash", "--match-head-commit", f"{12:040x}"] in gh_argv(log)
    # The pull request closes and the list is read again.
    app.wait_for(lambda: app.eval(f"return {APP}.repo.prs.selected === null && !!document.querySelector('.prlist')"),
                 what="back to the list")
    assert read_world(state)["prs"][0]["view"]["state"] == "MERGED"
    app.snapshot("acting-merged")
    app.quit()
    app.wait_exit()


def test_merge_head_moved(s):
    """A push to the pull request after it was opened: the merge names the head
    the user saw, GitHub refuses it, and the page says so and reads the pull
    request again; the next merge names the new head and goes through."""
    repo = make_repo(s)
    item = pr_item(12, "Keep the panes where they were left", "feat/panes")
    seen = item["view"]["headRefOid"]
    app, state, log = start(s, repo, world(prs=[item]))
    open_pr(app, 12)
    assert "wants to merge 1 commit into" in body_text(app)

    # Someone pushes a second commit to the branch meanwhile.
    pushed = "f" * 40
    moved = read_world(state)
    moved["prs"][0]["view"].update(headRefOid=pushed, commits=[{"oid": "a"}, {"oid": "b"}], additions=5)
    write(os.path.dirname(state), os.path.basename(state) + ".tmp", json.dumps(moved))
    os.replace(state + ".tmp", state)

    click_el(app, button("Merge PR"))
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "changed since it was opened" in toast(app), what="the refusal")
    assert toast(app).strip() == ("PR #12 changed since it was opened, so it was not merged. It has been read again: "
                                  "review the changes, then merge."), toast(app)
    assert [c for c in gh_argv(log) if c[:2] == ["pr", "merge"]] == \
        [["pr", "merge", "12", "--merge", "--match-head-commit", seen]]
    assert read_world(state)["prs"][0]["view"]["state"] == "OPEN"
    # It stays open, read again: the view shows the commit pushed since.
    app.wait_for(lambda: "wants to merge 2 commits into" in body_text(app), what="the pull request read again")
    assert app.eval(f"return {APP}.repo.prs.selected.head_oid") == pushed
    idle(app)
    app.snapshot("acting-merge-head-moved")

    # Merging again names the head now shown.
    click_el(app, button("Merge PR"))
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "Merged PR #12" in toast(app), what="merged")
    assert [c for c in gh_argv(log) if c[:2] == ["pr", "merge"]][-1] == \
        ["pr", "merge", "12", "--merge", "--match-head-commit", pushed]
    assert read_world(state)["prs"][0]["view"]["state"] == "MERGED"
    app.quit()
    app.wait_exit()


def test_merge_queued(s):
    repo = make_repo(s)
    item = pr_item(5, "Needs the merge queue", "feat/queue")
    item["queue"] = True
    app, state, log = start(s, repo, world(prs=[item]))
    open_pr(app, 5)
    click_el(app, button("Merge PR"))
    app.press_dialog_button("Yes")
    app.wait_no_dialog()
    app.wait_for(lambda: "queued" in toast(app), what="the queued text")
    assert "Merged PR #5" not in toast(app)
    assert toast(app).strip() == "PR #5 is queued to merge: GitHub merges it once its requirements are met."
    app.snapshot("acting-merge-queued")
    # No answers the question: nothing runs.
    open_pr(app, 5)
    before = len(gh_argv(log))
    click_el(app, button("Merge PR"))
    app.press_dialog_button("No")
    app.wait_no_dialog()
    idle(app)
    assert not [c for c in gh_argv(log)[before:] if c[:2] == ["pr", "merge"]]
    app.quit()
    app.wait_exit()


def test_create(s):
    repo = make_repo(s, branch="feat/panes")
    write(repo, "panes.ts", "export const panes = 1;\n")
    git(repo, "add", "panes.ts")
    git(repo, "commit", "-qm", "Panes")
    for b in ("develop", "release/1.0"):
        git(repo, "branch", b, "main")
    app, state, log = start(s, repo, world(prs=[pr_item(3, "Older", "chore/x")]))
    click_el(app, button("Pull Requests"))
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prlist .card').length") == 1, what="list")
    click_el(app, button("New PR"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('input[placeholder=\"Search branches…\"]')"),
                 what="the create dialog")
    assert app.eval("return document.querySelector('input[placeholder=\"Search branches…\"]').value") == "main"
    # The list filters as the user types; a click on an option picks it.
    click_el(app, "document.querySelector('input[placeholder=\"Search branches…\"]')")
    app.key("ctrl+a")
    app.type_text("rel")
    app.wait_for(lambda: app.eval("return [...document.querySelectorAll('[role=option]')].map(o => o.textContent.trim())")
                 == ["release/1.0"], what="filtered to release/1.0")
    app.snapshot("acting-create-filter")
    click_el(app, "document.querySelector('[role=option]')")
    app.wait_for(lambda: app.eval("return document.querySelector('input[placeholder=\"Search branches…\"]').value")
                 == "release/1.0", what="release/1.0 picked")
    click_el(app, "document.querySelector('input[placeholder=\"Short summary of the change\"]')")
    # A title that begins with "-" is a title (xdotool itself would read it as an option).
    app.key("minus")
    app.type_text("x Keep the panes")
    click_el(app, "document.querySelector('.box textarea')")
    app.type_text("Keeps each pane's width.")
    app.snapshot("acting-create-filled")

    # The branch is not pushed yet: gh refuses, the dialog stays with every field and shows why.
    click_el(app, button("Create pull request"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.box [role=alert]')"), what="the failure shown")
    fields = app.eval("return ['Search branches…', 'Short summary of the change'].map(p =>"
                      " document.querySelector(`input[placeholder=\"${p}\"]`).value)"
                      ".concat(document.querySelector('.box textarea').value)")
    assert fields == ["release/1.0", "-x Keep the panes", "Keeps each pane's width."], fields
    app.snapshot("acting-create-failed")

    # Pushed (as the user would in a terminal), the same click creates it.
    bare = os.path.join(s.tmp, "origin.git")
    git(s.tmp, "init", "-q", "--bare", bare)
    git(repo, "push", "-q", bare, "refs/heads/main:refs/heads/main", "refs/heads/feat/panes:refs/heads/feat/panes",
        "refs/heads/release/1.0:refs/heads/release/1.0")
    git(repo, "fetch", "-q", bare, "+refs/heads/*:refs/remotes/origin/*")
    click_el(app, button("Create pull request"))
    app.wait_for(lambda: app.eval("return !document.querySelector('input[placeholder=\"Search branches…\"]')"),
                 what="the dialog closed")
    app.wait_for(lambda: "Created PR https://github.com/acme/app/pull/4" in toast(app), what="created toast")
    create = [c for c in gh_argv(log) if c[:2] == ["pr", "create"]][-1]
    assert create == ["pr", "create", "--title", "-x Keep the panes", "--body", "Keeps each pane's width.",
                      "--base", "release/1.0"], create
    app.wait_for(lambda: app.eval("return document.querySelectorAll('.prlist .card').length") == 2,
                 what="the list read again")
    app.snapshot("acting-created")
    app.quit()
    app.wait_exit()


def test_account_fix(s):
    """bob is active, acme owns the repository: a push of "feature" from the
    sidebar while main is checked out is refused with 403; the dialog offers
    acme, and the retry pushes feature (never main) as acme."""
    root, repo = served_with_feature(s)
    bare = os.path.join(root, "acme", "app.git")
    write(repo, "README.md", "app, unpushed on main\n")
    git(repo, "commit", "-qam", "Main work nobody asked to push")
    state = os.path.join(s.tmp, "gh-world.json")
    write(os.path.dirname(state), os.path.basename(state), json.dumps(world(accounts=("bob", "acme"), active="bob")))
    remote = LoopbackRemote(root=root, state=state)
    try:
        # The origin reads as GitHub's (provider, owner) and is served on loopback.
        remote.route_github(repo)
        use_fake_gh_credentials(repo)
        main_before = git(bare, "rev-parse", "main").strip()
        app, state, log = start(s, repo, read_world(state))
        open_local = ("const t = [...document.querySelectorAll('.nav .head .toggle')].find(b =>"
                      " b.querySelector('.title').textContent.trim() === 'Local');"
                      "return !!t && t.getAttribute('aria-expanded') === 'true'")
        for _ in range(3):
            if app.eval(open_local):
                break
            click_el(app, "[...document.querySelectorAll('.nav .head .toggle .title')]"
                          ".find(e => e.textContent.trim() === 'Local')")
            try:
                app.wait_for(lambda: app.eval(open_local), timeout=5, what="Local open")
            except Exception:
                pass
        app.wait_for(lambda: app.eval("return [...document.querySelectorAll('.nav .row.ref .name')]"
                                      ".some(e => e.textContent.trim() === 'feature')"), what="feature in the sidebar")
        click_el(app, "[...document.querySelectorAll('.nav .row.ref .name')].find(e => e.textContent.trim() === 'feature')",
                 button=3)
        click_el(app, "[...document.querySelectorAll('.menu .item .label')].find(e => e.textContent.trim() === 'Push')")
        app.wait_for(lambda: app.eval("return !!document.querySelector('.choice')"), timeout=30,
                     what="the account-fix dialog")
        text = body_text(app)
        assert "Push failed — wrong GitHub account?" in text
        assert ("This repository is owned by acme, but the active GitHub account is bob, which can't reach it."
                " Use a different signed-in account for this repo:") in text
        assert "403" in text
        assert app.eval("return [...document.querySelectorAll('.choice')].map(b => b.innerText.trim())") \
            == ["Use acme for this repository & retry"]
        assert [r for r in remote.requests if r[2] == "bob" and r[3] == 403], remote.requests
        app.snapshot("acting-account-fix")
        app.screenshot("acting-account-fix-screen")

        click_el(app, "document.querySelector('.choice')")
        app.wait_for(lambda: "Pushed feature to origin" in toast(app), timeout=30, what="the retried push")
        assert read_world(state)["active"] == "acme"
        assert ["auth", "switch", "--hostname", "github.com", "--user", "acme"] in gh_argv(log) or \
            ["auth", "switch", "--user", "acme"] in gh_argv(log)
        assert git(bare, "rev-parse", "feature").strip() == git(repo, "rev-parse", "feature").strip()
        # main was never pushed.
        assert git(bare, "rev-parse", "main").strip() == main_before
        app.wait_for(lambda: list(s.read_store().get("accountPrefs", {}).get("byRepo", {}).values()) == ["acme"],
                     what="the choice stored")
        app.snapshot("acting-account-fixed")
        app.quit()
        app.wait_exit()
    finally:
        remote.stop()
