// An action's outcome belongs to the repository it ran on. Each action's
// answer is held back while the window stays, goes away and comes back, or
// is still away; then its toast and the refresh of its repository are
// checked, and nothing of it may land in the other repository's view.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  app,
  cherryPick,
  commit,
  createTag,
  fetchRepo,
  mergeBranch,
  pull,
  push,
  pushBranch,
  setActive,
  stashApply,
  stashChanges,
  switchBranch,
  toast,
  updateBranch,
} from '../store.svelte';
import { resetSyncForTests } from '../sync/sync.svelte';
import {
  flush,
  installFakeShell,
  refreshReads,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  type FakeShell,
} from '../testing/testing';

// A window on "a" with "b" beside it. Each repository answers its reads with
// its own branch; "a" counts one commit ahead until the held answer is let go.
interface World {
  shell: FakeShell;
  /** Lets the held command answer (or fail); the repository has changed from then on. */
  release: (outcome: { ok: true; value: unknown } | { ok: false; message: string }) => void;
  /** Reads of "a" asked since the held answer was let go. */
  readsOfA: () => number;
}

function world(held: string): World {
  const shell = installFakeShell();
  let changed = false;
  let releasedAt = Infinity;
  const reads = refreshReads();
  for (const [name, value] of Object.entries(reads)) {
    shell.answers[name] = (args) => {
      const inA = args.repoPath === '/w/a';
      if (name === 'get_status') return statusOf({ branch: inA ? 'main' : 'b-main', upstream: 'origin/main' });
      if (name === 'ahead_behind') return { ahead: inA ? (changed ? 0 : 1) : 7, behind: 0, has_upstream: true };
      return value;
    };
  }
  let settle!: (o: { ok: true; value: unknown } | { ok: false; message: string }) => void;
  shell.answers[held] = () =>
    new Promise((resolve, reject) => {
      settle = (o) => (o.ok ? resolve(o.value) : reject({ kind: 'git', message: o.message }));
    });
  return {
    shell,
    release: (o) => {
      changed = true;
      releasedAt = shell.calls.length;
      settle(o);
    },
    readsOfA: () =>
      shell.calls.slice(releasedAt).filter((c) => c.name === 'get_status' && c.args.repoPath === '/w/a').length,
  };
}

async function until(check: () => boolean): Promise<void> {
  for (let i = 0; i < 50 && !check(); i++) await flush();
  expect(check()).toBe(true);
}

beforeEach(async () => {
  resetPageForTests();
  resetSyncForTests();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

interface Action {
  name: string;
  command: string;
  start: () => Promise<unknown>;
  answer: unknown;
  said: string;
}

const ACTIONS: Action[] = [
  { name: 'push', command: 'push', start: push, answer: 'To /r\n   1a..2b  main -> main', said: 'Pushed to main' },
  {
    name: 'fetch',
    command: 'fetch',
    start: fetchRepo,
    answer: ' * [new branch]  x -> origin/x',
    said: 'Fetched — 1 ref updated',
  },
  {
    name: 'pull',
    command: 'pull',
    start: () => pull(),
    answer: 'Updating 1a..2b\nFast-forward',
    said: 'Updating 1a..2b',
  },
  {
    name: 'commit',
    command: 'commit',
    start: () => commit('Fix', false),
    answer: { summary: '[main 2b] Fix' },
    said: '[main 2b] Fix',
  },
  { name: 'stash', command: 'stash_push', start: () => stashChanges(), answer: null, said: 'Stashed changes' },
  // The other actions that run through the same helpers.
  {
    name: 'push of a branch',
    command: 'push_branch',
    start: () => pushBranch('feat'),
    answer: '',
    said: 'Pushed feat to origin',
  },
  {
    name: 'update of a branch',
    command: 'update_branch',
    start: () => updateBranch('feat'),
    answer: null,
    said: 'Updated feat from origin',
  },
  {
    name: 'merge',
    command: 'merge_branch',
    start: () => mergeBranch('feat'),
    answer: 'Merge made by the ort strategy.',
    said: 'Merge made by the ort strategy.',
  },
  { name: 'cherry-pick', command: 'cherry_pick', start: () => cherryPick('c0ffee'), answer: '', said: 'Cherry-picked' },
  {
    name: 'stash pop',
    command: 'stash_pop',
    start: () => stashApply('stash@{0}', true),
    answer: null,
    said: 'Popped stash',
  },
  { name: 'tag', command: 'create_tag', start: () => createTag('v1'), answer: null, said: 'Tagged v1' },
];

type Where = 'stayed' | 'away and back' | 'still away';
const WHERE: Where[] = ['stayed', 'away and back', 'still away'];

const rows = ACTIONS.flatMap((a) =>
  WHERE.flatMap((where) => [
    { a, where, ok: true },
    { a, where, ok: false },
  ]),
);

describe("an action's outcome belongs to the repository it ran on", () => {
  it.each(rows.map((r) => [r.a.name, r.where, r.ok ? 'success' : 'failure', r] as const))(
    '%s, %s, %s: the toast shows and the repository is read again',
    async (_n, _w, _o, { a, where, ok }) => {
      const w = world(a.command);
      app.repos = [repo('a'), repo('b')];
      await setActive('a');
      app.ready = true;
      expect(app.repo.ab?.ahead).toBe(1);
      const running = a.start();
      await until(() => w.shell.calls.some((c) => c.name === a.command));
      if (where !== 'stayed') await setActive('b');
      if (where === 'away and back') await setActive('a');
      const viewShown = app.repo;

      w.release(ok ? { ok: true, value: a.answer } : { ok: false, message: `${a.command} refused` });
      await running;

      const text = ok ? a.said : `${a.command} refused`;
      expect(toast.current).toEqual({
        kind: ok ? 'info' : 'error',
        text: where === 'still away' ? `In a: ${text}` : text,
      });
      expect([app.busy, app.busyAction]).toEqual([false, null]);
      expect(app.repo).toBe(viewShown);
      if (where === 'still away') {
        // Nothing is read for "a" while "b" is shown, and "b" keeps its own lists.
        expect(w.readsOfA()).toBe(0);
        expect([app.activeRepoId, app.repo.status?.branch, app.repo.ab?.ahead]).toEqual(['b', 'b-main', 7]);
        await setActive('a');
      }
      expect(w.readsOfA()).toBe(1);
      expect([app.repo.status?.branch, app.repo.ab?.ahead]).toEqual(['main', 0]);
    },
  );
});

describe('what an answer writes into a view stays in the view it was asked from', () => {
  it.each(['away and back', 'still away'] as const)(
    'a switch refused for local changes, %s: no way-out dialog in the view shown, the refusal told',
    async (where) => {
      const w = world('switch_branch');
      app.repos = [repo('a'), repo('b')];
      await setActive('a');
      const asked = app.repo;
      const running = switchBranch('feature');
      await until(() => w.shell.calls.some((c) => c.name === 'switch_branch'));
      await setActive('b');
      if (where === 'away and back') await setActive('a');
      const refusal = 'error: Your local changes to the following files would be overwritten by checkout:\n\tnotes.txt';
      w.release({ ok: false, message: refusal });
      await running;
      expect(app.repo).not.toBe(asked);
      expect(app.repo.branch.switchConflict).toBeNull();
      expect(toast.current).toEqual({
        kind: 'error',
        text: where === 'still away' ? `In a: ${refusal}` : refusal,
      });
    },
  );
});
