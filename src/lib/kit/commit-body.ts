// A commit body as the commit detail shows it. Bodies are broken by hand
// for a terminal (72 columns); in a pane narrower than those lines each one
// would wrap and leave a short tail, so a run of such lines that does not
// fit is flowed as one text instead, and shown exactly as written when it
// fits.

/** A run of lines that reads as one text: a paragraph, or one list item. */
interface Run {
  lines: string[];
  // An item of a list, whose indented lines continue it.
  item: boolean;
  // Taken as written, never joined: indented text (code, quotes) and trailers.
  fixed: boolean;
}

const ITEM = /^\s*([-*+•]|\d+[.)])\s+\S/;
const TRAILER = /^[A-Za-z][\w-]*: \S/;

function runsOf(body: string): (Run | null)[] {
  const out: (Run | null)[] = [];
  let run: Run | null = null;
  for (const raw of body.replace(/\s+$/, '').split('\n')) {
    const line = raw.replace(/\r$/, '');
    if (line.trim() === '') {
      out.push(null);
      run = null;
    } else if (ITEM.test(line)) {
      run = { lines: [line], item: true, fixed: false };
      out.push(run);
    } else if (/^\s/.test(line) && !run?.item) {
      out.push({ lines: [line], item: false, fixed: true });
      run = null;
    } else if (TRAILER.test(line)) {
      out.push({ lines: [line], item: false, fixed: true });
      run = null;
    } else if (run && !run.fixed) {
      run.lines.push(line);
    } else {
      run = { lines: [line], item: false, fixed: false };
      out.push(run);
    }
  }
  return out;
}

/** The body's text: each run as written when every line of it `fits` the
 * pane, else its lines joined by one space, to wrap as one text. Blank lines
 * stay. */
export function flowBody(body: string, fits: (line: string) => boolean): string {
  return runsOf(body)
    .map((run) => {
      if (run === null) return '';
      if (run.fixed || run.lines.length === 1 || run.lines.every(fits)) return run.lines.join('\n');
      return run.lines.map((l, i) => (i === 0 ? l.trimEnd() : l.trim())).join(' ');
    })
    .join('\n');
}
