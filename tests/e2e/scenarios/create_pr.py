"""The create pull-request dialog with the fake gh first on PATH: after gh
refused, Escape still closes the dialog."""
from gitrepo import git, github_repo
from ui import button, click_js, idle
from fakegh import start_hub, world

FIELD = "document.querySelector('input[placeholder=\"Short summary of the change\"]')"


def test_escape_after_a_failed_create(s):
    repo = github_repo(s, branch="feat/panes")
    git(repo, "branch", "develop", "main")
    app, state, log = start_hub(s, repo, world())
    click_js(app, button("Pull Requests"))
    click_js(app, button("New PR"))
    app.wait_for(lambda: app.eval(f"return !!{FIELD}"), what="the create dialog")
    click_js(app, FIELD)
    app.type_text("Keep the panes")
    # The branch is not pushed: gh refuses and the dialog shows why.
    click_js(app, button("Create pull request"))
    app.wait_for(lambda: app.eval("return !!document.querySelector('.box [role=alert]')"), what="the failure shown")
    idle(app)
    app.screenshot("failed")
    app.key("Escape")
    app.wait_for(lambda: app.eval("return !document.querySelector('[role=dialog]')"), timeout=5,
                 what="Escape to close the dialog")
    app.screenshot("closed")
