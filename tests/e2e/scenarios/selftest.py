"""The harness's own helpers, held to what they claim: `type_text` passes
only when the page holds the typed text, and fails when it does not."""
import json

from harness import E2EError
from ui import ready

# Fields over the welcome page: one that takes text, a read-only one, one
# that drops Return (as the page dropped the line feed it never saw as
# Return), and a one-line input.
FIELDS_JS = """
document.getElementById('e2e-fields')?.remove();
const box = document.createElement('div');
box.id = 'e2e-fields';
box.style = 'position: fixed; left: 20px; top: 40px; z-index: 99999; display: grid; gap: 6px;'
  + ' padding: 8px; background: white; color: black';
box.innerHTML = '<textarea id="free" rows="3"></textarea>'
  + '<textarea id="locked" rows="3" readonly>kept</textarea>'
  + '<textarea id="no-return" rows="3"></textarea>'
  + '<input id="line" value="abcdef">';
document.body.append(box);
document.getElementById('no-return').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') e.preventDefault();
});
return true;
"""


def put(app, field, selection=None):
    """Gives the keyboard to `field` (None: to nothing that takes text) with
    `selection` (start, end) selected, or the caret at its end."""
    if field is None:
        app.eval("document.activeElement?.blur(); return true")
        return
    app.eval("const e = document.getElementById(%s); e.focus();"
             "const [a, b] = %s ?? [e.value.length, e.value.length]; e.setSelectionRange(a, b); return true"
             % (json.dumps(field), json.dumps(selection)))


def value(app, field):
    return app.eval("return document.getElementById(%s).value" % json.dumps(field))


def test_type_text_takes_lines_and_the_caret(s):
    app = s.start()
    ready(app)
    app.eval(FIELDS_JS)
    # A line feed arrives as Return: two lines, not one.
    for field, selection, typed, held in (
        ("free", None, "RESOLVED\nthree", "RESOLVED\nthree"),
        ("free", (8, 8), "\n", "RESOLVED\n\nthree"),
        ("line", (2, 4), "XY", "abXYef"),
        ("line", (0, 0), "é ", "é abXYef"),
    ):
        put(app, field, selection)
        app.type_text(typed)
        assert value(app, field) == held, (field, typed, value(app, field))
    app.screenshot("taken")


def test_type_text_fails_where_the_page_does_not_take_it(s):
    app = s.start()
    ready(app)
    app.eval(FIELDS_JS)
    for field, typed, said, left in (
        ("locked", "one", "holds 'kept'", "kept"),
        ("no-return", "one\ntwo", "holds 'onetwo'", "onetwo"),
        (None, "abc", "nothing that takes text had the keyboard", None),
        ("line", "a\nb", "an input holds one line", None),
    ):
        put(app, field)
        try:
            app.type_text(typed, timeout=8)
        except E2EError as error:
            assert said in str(error), (field, str(error))
        else:
            raise AssertionError(f"type_text({typed!r}) passed on {field}")
        if left is not None:
            assert value(app, field) == left, (field, value(app, field))
    app.screenshot("refused")
