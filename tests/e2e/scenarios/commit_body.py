"""A commit's body in the commit detail: shown as written while its lines fit
the pane, and flowed as one text, with no short tails, when they do not."""
import os

import gitrepo
from gitrepo import commit_all, write
from ui import APP, click_el, ready, register

PARAGRAPH = [
    "This body is written the way git asks: lines of at most seventy-two",
    "characters, broken by hand, so that git log in a terminal reads well.",
    "A second line that is just as long as the first one, give or take.",
]
BODY = "\n".join(PARAGRAPH + ["", "- a short list item", "- another one", "",
                              "Signed-off-by: Ann Example <ann@example.com>"])

# Per hard line of the body: [left, width] of each of its line boxes, and the
# body's width.
LINE_BOXES = """
const box = document.querySelector('.detail .body');
const node = box.firstChild;
const text = node.textContent;
const out = [];
let at = 0;
for (const line of text.split('\\n')) {
  const r = document.createRange();
  r.setStart(node, at);
  r.setEnd(node, at + line.length);
  const tops = new Map();
  for (const rect of r.getClientRects()) {
    if (rect.width === 0) continue;
    const key = Math.round(rect.top);
    const seen = tops.get(key);
    tops.set(key, seen ? [Math.min(seen[0], rect.left), Math.max(seen[1], rect.right)] : [rect.left, rect.right]);
  }
  out.push({line, boxes: [...tops.values()].map(([l, rr]) => rr - l)});
  at += line.length + 1;
}
return {lines: out, width: box.clientWidth, text};
"""


def test_body_as_written_or_flowed(s):
    repo = gitrepo.init_repo(os.path.join(s.tmp, "body"))
    write(repo, "panes.ts", "export const panes = 1;\n")
    commit_all(repo, "Keep the pane width\n\n" + BODY, 1_700_000_100)
    register(s, repo, {"auto_fetch": False})
    app = s.start()
    ready(app, repo=True, settle=True)
    click_el(app, ".graph .row:not(.wip)")
    app.wait_for(lambda: app.eval("return !!document.querySelector('.detail .body')"), what="the commit detail")
    # The default pane is narrower than those lines: the paragraph flows as
    # one text, each line box but its last filling the width; the list and
    # the trailer keep their own lines.
    got = app.eval(LINE_BOXES)
    lines = got["lines"]
    assert lines[0]["line"] == " ".join(PARAGRAPH), lines
    boxes = lines[0]["boxes"]
    assert len(boxes) >= 3 and all(b >= 0.8 * got["width"] for b in boxes[:-1]), (boxes, got["width"])
    assert [l["line"] for l in lines[1:]] == BODY.split("\n")[3:], lines
    app.screenshot("narrow-flowed")
    # A wider pane: the body exactly as written, one line box per line.
    app.resize(1500, 900)
    app.eval(f"{APP}.rightWidth = {APP}.rightDrawn = 640; return 1")
    app.wait_for(lambda: app.eval(LINE_BOXES)["text"] == BODY, what="the body as written")
    got = app.eval(LINE_BOXES)
    assert all(len(l["boxes"]) == (1 if l["line"] else 0) for l in got["lines"]), got
    app.screenshot("wide-as-written")
