import { describe, expect, it, vi } from 'vitest';
import { parsePatch } from './patch';
import {
  applyPicks,
  canAct,
  clearHunk,
  discardQuestion,
  emptyPicks,
  headerLead,
  linePicksAllowed,
  pickedIn,
  resetPicks,
  selectWholeHunk,
  toggle,
  type ApplyDeps,
  type PickState,
} from './line-picks';

// Two hunks; positions of the first: 0 ctx, 1 del, 2 del, 3 ctx, 4 add, 5 add, 6 add, 7 ctx.
const DIFF = [
  'diff --git a/f.txt b/f.txt',
  '--- a/f.txt',
  '+++ b/f.txt',
  '@@ -1,5 +1,6 @@ fn one',
  ' a',
  '-b',
  '-c',
  ' d',
  '+e',
  '+f',
  '+g',
  ' h',
  '@@ -20,2 +21,2 @@',
  '-x',
  '+y',
  ' z',
  '\\ No newline at end of file',
  '',
].join('\n');
const [file] = parsePatch(DIFF);
const [h0, h1] = file.hunks;
const picked = (s: PickState, h = h0) => [...pickedIn(s, h)].sort((a, b) => a - b);

describe('toggle', () => {
  it('a shift-click adds the changed lines of the range, never context, and removes nothing', () => {
    let s = toggle(emptyPicks(), h0, 2, false);
    s = toggle(s, h0, 6, true);
    expect(picked(s)).toEqual([2, 4, 5, 6]);
    const before = s;
    s = toggle(s, h0, 4, true);
    expect(picked(s)).toEqual([2, 4, 5, 6]);
    // The anchor stayed at 2: a range backwards from it reaches line 1.
    s = toggle(s, h0, 1, true);
    expect(picked(s)).toEqual([1, 2, 4, 5, 6]);
    expect(picked(before)).toEqual([2, 4, 5, 6]); // states are values
  });

  it('a shift-click without an anchor acts as a plain click and sets one', () => {
    let s = toggle(emptyPicks(), h0, 5, true);
    expect(picked(s)).toEqual([5]);
    s = toggle(s, h0, 1, true);
    expect(picked(s)).toEqual([1, 2, 4, 5]);
  });

  it('a plain click toggles and moves the anchor', () => {
    let s = toggle(emptyPicks(), h0, 1, false);
    s = toggle(s, h0, 1, false);
    expect(picked(s)).toEqual([]);
    s = toggle(s, h0, 6, true);
    expect(picked(s)).toEqual([1, 2, 4, 5, 6]);
  });

  it.each([
    ['context', 0],
    ['marker', 3],
    ['outside the hunk', 99],
  ])('a click on a %s line does nothing', (_n, i) => {
    const s = emptyPicks();
    expect(toggle(s, i === 3 ? h1 : h0, i, false)).toBe(s);
  });

  it('keeps each hunk its own set and anchor, and the untouched set object', () => {
    let s = toggle(emptyPicks(), h0, 4, false);
    s = toggle(s, h1, 0, false);
    const first = pickedIn(s, h0);
    s = toggle(s, h1, 1, true);
    expect(picked(s, h1)).toEqual([0, 1]);
    expect(pickedIn(s, h0)).toBe(first);
    s = toggle(s, h0, 6, true);
    expect(picked(s)).toEqual([4, 5, 6]);
  });

  it('selects every changed line of a hunk, clears one, and resets for a new patch', () => {
    let s = selectWholeHunk(emptyPicks(), h0);
    expect(picked(s)).toEqual([1, 2, 4, 5, 6]);
    s = toggle(s, h1, 0, false);
    s = clearHunk(s, h0);
    expect([picked(s), picked(s, h1)]).toEqual([[], [0]]);
    const busy = resetPicks({ ...s, busy: true });
    expect([busy.busy, picked(busy, h1), busy.anchors.size]).toEqual([true, [], 0]);
  });
});

describe('what the view offers', () => {
  it.each([
    ['staged', true, true],
    ['unstaged', true, true],
    ['untracked', false, false],
    [null, false, false],
  ] as const)('section %s', (section, act, lines) => {
    expect([canAct(section), linePicksAllowed(section, file)]).toEqual([act, lines]);
  });

  it('offers whole hunks only on created and deleted files', () => {
    const [created] = parsePatch(
      'diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n+x\n',
    );
    expect([canAct('staged'), linePicksAllowed('staged', created)]).toEqual([true, false]);
  });

  it('words the bar and the discard question', () => {
    expect(headerLead('@@ -1,5 +1,6 @@ fn one')).toBe('@@ -1,5 +1,6 @@');
    expect(headerLead('@@@ -1,1 -1,1 +1,5 @@@ fn')).toBe('@@@ -1,1 -1,1 +1,5 @@@');
    expect(discardQuestion('src/a.ts', 1)).toBe(
      'Discard 1 line from src/a.ts?\n\nThis rewrites the file and cannot be undone.',
    );
    expect(discardQuestion('src/a.ts', 3).startsWith('Discard 3 lines from src/a.ts?')).toBe(true);
    expect(discardQuestion('src/a.ts', null).startsWith('Discard this hunk from src/a.ts?')).toBe(true);
  });
});

describe('applyPicks', () => {
  function setup(start: PickState, answer = true) {
    let state = start;
    const holder = {
      get: () => state,
      set: (s: PickState) => {
        state = s;
      },
    };
    let finish!: () => void;
    const deps: ApplyDeps & { calls: [string, boolean, boolean][]; errors: string[]; questions: string[] } = {
      calls: [],
      errors: [],
      questions: [],
      confirm: async (q) => {
        deps.questions.push(q);
        return answer;
      },
      applyHunk: (patch, cached, reverse) => {
        deps.calls.push([patch, cached, reverse]);
        return new Promise<void>((resolve) => {
          finish = resolve;
        });
      },
      notifyError: (t) => deps.errors.push(t),
    };
    return { holder, deps, state: () => state, finish: () => finish() };
  }

  it('unstages two of four picked lines as a reverse patch, then clears the hunk', async () => {
    let s = toggle(emptyPicks(), h0, 1, false);
    s = toggle(s, h0, 5, false);
    const t = setup(s);
    const run = applyPicks(t.holder, t.deps, file, h0, 'unstage', true, 'f.txt');
    await vi.waitFor(() => expect(t.deps.calls).toHaveLength(1));
    const [patch, cached, reverse] = t.deps.calls[0];
    expect([cached, reverse]).toEqual([true, true]);
    // Unpicked added lines become context, unpicked removed lines are left out.
    expect(patch.split('\n').slice(3, -1)).toEqual([
      '@@ -1,6 +1,6 @@ fn one',
      ' a',
      '-b',
      ' d',
      ' e',
      '+f',
      ' g',
      ' h',
    ]);
    expect(t.state().busy).toBe(true);
    t.finish();
    await run;
    expect([t.state().busy, picked(t.state())]).toEqual([false, []]);
  });

  it('does nothing while an application runs', async () => {
    const t = setup(emptyPicks());
    const first = applyPicks(t.holder, t.deps, file, h0, 'stage', false, 'f.txt');
    await vi.waitFor(() => expect(t.deps.calls).toHaveLength(1));
    await applyPicks(t.holder, t.deps, file, h1, 'stage', false, 'f.txt');
    await applyPicks(t.holder, t.deps, file, h1, 'discard', false, 'f.txt');
    expect([t.deps.calls.length, t.deps.questions.length]).toEqual([1, 0]);
    expect(t.deps.calls[0].slice(1)).toEqual([true, false]);
    t.finish();
    await first;
  });

  it('reports an empty pick and sends nothing', async () => {
    const t = setup(emptyPicks());
    await applyPicks(t.holder, t.deps, file, h0, 'stage', true, 'f.txt');
    expect([t.deps.errors, t.deps.calls.length]).toEqual([['Select at least one changed line first.'], 0]);
  });

  it('asks before a discard and stops on "no"', async () => {
    const t = setup(toggle(emptyPicks(), h1, 1, false), false);
    await applyPicks(t.holder, t.deps, file, h1, 'discard', true, 'f.txt');
    expect(t.deps.questions).toEqual(['Discard 1 line from f.txt?\n\nThis rewrites the file and cannot be undone.']);
    expect(t.deps.calls).toHaveLength(0);
    expect(picked(t.state(), h1)).toEqual([1]);
  });

  it('discards to the work tree in reverse and clears busy after a failure', async () => {
    const t = setup(emptyPicks());
    t.deps.applyHunk = async (patch, cached, reverse) => {
      t.deps.calls.push([patch, cached, reverse]);
      throw new Error('rejected');
    };
    await expect(applyPicks(t.holder, t.deps, file, h1, 'discard', false, 'f.txt')).rejects.toThrow('rejected');
    expect(t.deps.questions[0].startsWith('Discard this hunk from f.txt?')).toBe(true);
    expect(t.deps.calls[0].slice(1)).toEqual([false, true]);
    expect(t.state().busy).toBe(false);
  });
});
