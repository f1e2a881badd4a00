import { beforeEach, describe, expect, it } from 'vitest';
import {
  app,
  cancelSwitchConflict,
  checkoutRemote,
  checkoutSelectedBranch,
  createTag,
  deleteBranch,
  deleteTag,
  newBranch,
  newStash,
  newTag,
  dismissToast,
  renameBranch,
  resetStateForTests,
  resolvePrompt,
  selectBranch,
  setBranchUpstream,
  stashApply,
  stashChanges,
  stashDrop,
  switchBranch,
  switchConflictForce,
  switchConflictStash,
  switchRepo,
  toast,
} from '../store.svelte';
import { blockingFiles } from './branches.svelte';
import { flush, installFakeShell, refreshReads, type FakeShell } from '../testing/testing';
import type { Stash } from '../core/types';

const BLOCKED =
  'error: Your local changes to the following files would be overwritten by checkout:\n' +
  '\ta.txt\n\tdir/b.txt\nPlease commit your changes or stash them before you switch branches.\nAborting';
const UNTRACKED =
  'error: The following untracked working tree files would be overwritten by checkout:\n' +
  '\tnew.txt\nPlease move or remove them before you switch branches.\nAborting';

// A fake core: a stash list that stash_push/stash_pop change, a switch that
// fails while `blocked` (local changes, which a stash saves) or `untracked`
// (files a stash leaves) holds, a stash of nothing failing as git's, and
// every other command answering null. The refresh's reads are answered too,
// so each test sees whether one ran.
interface Fake {
  shell: FakeShell;
  stashes: Stash[];
  blocked: boolean;
  untracked: boolean;
  failures: Record<string, string>;
  yes: boolean[];
  names(): string[];
}

let fake: Fake;
let nextHash = 1;

function install(): Fake {
  const shell = installFakeShell();
  const f: Fake = {
    shell,
    stashes: [],
    blocked: false,
    untracked: false,
    failures: {},
    yes: [],
    names: () => shell.calls.map((c) => c.name).filter((n) => !n.startsWith('store.')),
  };
  const reads = refreshReads();
  const renumber = () => f.stashes.forEach((s, i) => (s.id = `stash@{${i}}`));
  const cmds: Record<string, (a: Record<string, unknown>) => unknown> = {
    list_stashes: () => f.stashes.map((s) => ({ ...s })),
    stash_push: (a) => {
      if (!f.blocked) throw { kind: 'git', message: 'No local changes to save' };
      f.stashes.unshift({ id: '', hash: `h${nextHash++}`, message: `On main: ${a.message ?? 'WIP'}` });
      renumber();
      f.blocked = false;
      return null;
    },
    stash_pop: (a) => {
      f.stashes = f.stashes.filter((s) => s.id !== a.id);
      renumber();
      return null;
    },
    switch_branch: () => {
      if (f.blocked) throw { kind: 'git', message: BLOCKED };
      if (f.untracked) throw { kind: 'git', message: UNTRACKED };
      return null;
    },
    'dialog.message': () => (f.yes.shift() ? 'Yes' : 'No'),
  };
  const names = new Set([
    ...Object.keys(reads),
    ...Object.keys(cmds),
    'switch_force',
    'stash_apply',
    'stash_drop',
    'create_tag',
    'checkout_tag',
    'delete_tag',
    'delete_branch',
    'rename_branch',
    'set_upstream',
    'create_branch',
  ]);
  for (const name of names) {
    shell.answers[name] = (a) => {
      if (name in f.failures) throw { kind: 'git', message: f.failures[name] };
      if (name in cmds) return cmds[name](a);
      return name in reads ? reads[name] : null;
    };
  }
  app.repos = [{ id: 'a', path: '/w/a', display_name: 'a' }];
  switchRepo('a');
  return f;
}

const callOf = (name: string) => fake.shell.calls.filter((c) => c.name === name);

beforeEach(() => {
  resetStateForTests();
  dismissToast();
  fake = install();
});

describe('switching', () => {
  it('a switch blocked by local changes opens the dialog with the files, no toast and no refresh', async () => {
    fake.blocked = true;
    await switchBranch('feature');
    expect(app.repo.branch.switchConflict).toEqual({ branch: 'feature', files: ['a.txt', 'dir/b.txt'] });
    expect(toast.current).toBeNull();
    expect(fake.names()).toEqual(['switch_branch']);
    expect(app.busy).toBe(false);
  });

  it('a successful switch clears the highlight and refreshes; another failure is an error toast without refresh', async () => {
    app.repo.branch.selected = { name: 'feature', remote: false };
    await switchBranch('feature');
    expect(app.repo.branch.selected).toBeNull();
    expect(fake.names()).toContain('get_status');

    fake.shell.calls.length = 0;
    fake.failures.switch_branch = 'fatal: invalid reference: nope';
    await switchBranch('nope');
    expect(toast.current).toEqual({ kind: 'error', text: 'fatal: invalid reference: nope' });
    expect(fake.names()).toEqual(['switch_branch']);
    expect(app.repo.branch.switchConflict).toBeNull();
  });

  it('the blocked answer is dropped when the window moved to another repository meanwhile', async () => {
    fake.blocked = true;
    const pending = switchBranch('feature');
    app.repos = [...app.repos, { id: 'b', path: '/w/b', display_name: 'b' }];
    switchRepo('b');
    await pending;
    expect(app.repo.branch.switchConflict).toBeNull();
  });

  it.each([
    ['origin/feat/x', 'feat/x'],
    ['origin/main', 'main'],
    ['plain', 'plain'],
    ['origin/', 'origin/'],
  ])('checking out %s switches to %s', async (remote, local) => {
    await checkoutRemote(remote);
    expect(callOf('switch_branch')[0].args.name).toBe(local);
  });

  it('the selected branch toggles and checks out through the right action', async () => {
    selectBranch('origin/feat', true);
    selectBranch('origin/feat', true);
    expect(app.repo.branch.selected).toBeNull();
    selectBranch('origin/feat', true);
    await checkoutSelectedBranch();
    expect(callOf('switch_branch')[0].args.name).toBe('feat');
  });

  it('keeps only indented lines as the blocking files', () => {
    expect(blockingFiles('error: x\n  one.txt\n\n \t\nnot this\n\ttwo words.txt  ')).toEqual([
      'one.txt',
      'two words.txt',
    ]);
  });
});

describe('the blocked-switch dialog', () => {
  beforeEach(async () => {
    fake.stashes = [{ id: 'stash@{0}', hash: 'old', message: 'On main: older work' }];
    fake.blocked = true;
    await switchBranch('feature');
    fake.shell.calls.length = 0;
  });

  it('stash & switch stashes with the flow message, switches, pops the new entry and refreshes', async () => {
    await switchConflictStash();
    expect(app.repo.branch.switchConflict).toBeNull();
    expect(callOf('stash_push')[0].args.message).toBe('brimwater: auto-stash before switching to feature');
    expect(callOf('stash_pop').map((c) => c.args.id)).toEqual(['stash@{0}']);
    expect(fake.stashes.map((s) => s.hash)).toEqual(['old']);
    expect(toast.current).toEqual({ kind: 'info', text: 'Switched to feature — changes reapplied' });
    expect(fake.names()).toContain('get_status');
  });

  it('a push that saves nothing pops nothing, not even the older entry', async () => {
    fake.blocked = false; // the changes went away meanwhile: nothing to stash, the switch now works
    await switchConflictStash();
    expect(callOf('stash_pop')).toEqual([]);
    expect(fake.stashes.map((s) => s.hash)).toEqual(['old']);
    expect(toast.current).toEqual({ kind: 'info', text: 'Switched to feature' });
  });

  it('pops the entry found by its hash when another window stashed in between', async () => {
    const origSwitch = fake.shell.answers.switch_branch;
    fake.shell.answers.switch_branch = (a) => {
      fake.stashes.unshift({ id: '', hash: 'other-window', message: 'On main: elsewhere' });
      fake.stashes.forEach((s, i) => (s.id = `stash@{${i}}`));
      return origSwitch(a);
    };
    await switchConflictStash();
    expect(callOf('stash_pop').map((c) => c.args.id)).toEqual(['stash@{1}']);
    expect(fake.stashes.map((s) => s.hash)).toEqual(['other-window', 'old']);
  });

  it('a pop that conflicts is an info toast and leaves the entry', async () => {
    fake.failures.stash_pop = 'CONFLICT (content): Merge conflict in a.txt';
    await switchConflictStash();
    expect(toast.current).toEqual({
      kind: 'info',
      text: "Switched to feature. Your changes stayed in the stash (couldn't reapply cleanly).",
    });
    expect(fake.stashes).toHaveLength(2);
  });

  it('a switch that still fails after the stash says which entry holds the changes', async () => {
    fake.shell.answers.switch_branch = () => {
      throw { kind: 'git', message: 'fatal: cannot lock ref' };
    };
    await switchConflictStash();
    expect(toast.current?.kind).toBe('error');
    expect(toast.current?.text).toMatch(
      /^fatal: cannot lock ref\n\nYour changes are kept in the stash entry stash@\{0\} /,
    );
    expect(toast.current?.text).toContain('brimwater: auto-stash before switching to feature');
    expect(callOf('stash_pop')).toEqual([]);
    expect(fake.stashes).toHaveLength(2);
    expect(fake.names()).toContain('get_status');
  });

  it('untracked files in the way: the stash saves nothing and the switch says which files block it', async () => {
    fake.blocked = false;
    fake.untracked = true;
    await switchBranch('feature');
    expect(app.repo.branch.switchConflict).toEqual({ branch: 'feature', files: ['new.txt'] });
    fake.shell.calls.length = 0;
    await switchConflictStash();
    expect(toast.current).toEqual({ kind: 'error', text: UNTRACKED });
    expect(callOf('stash_pop')).toEqual([]);
    expect(fake.stashes.map((s) => s.hash)).toEqual(['old']);
    expect(fake.names()).toContain('get_status');
  });

  it("a stash the core refuses is shown in the core's words, and nothing is switched", async () => {
    const refusal = "'lib' is now a folder, and untracked files are in it";
    fake.failures.stash_push = refusal;
    await switchConflictStash();
    expect(toast.current).toEqual({ kind: 'error', text: refusal });
    expect(callOf('switch_branch')).toEqual([]);
    expect(fake.names()).toContain('get_status');
  });

  it('discard & switch forces the switch; cancel changes nothing', async () => {
    await switchConflictForce();
    expect(callOf('switch_force')[0].args.name).toBe('feature');
    expect(toast.current).toEqual({ kind: 'info', text: 'Switched to feature' });

    app.repo.branch.switchConflict = { branch: 'x', files: [] };
    fake.shell.calls.length = 0;
    cancelSwitchConflict();
    await switchConflictStash(); // nothing left to act on
    expect(app.repo.branch.switchConflict).toBeNull();
    expect(fake.names()).toEqual([]);
  });
});

describe('prompts and questions', () => {
  async function answer(value: string | null) {
    await flush();
    resolvePrompt(value);
  }

  it.each([
    [null, 0],
    ['', 0],
    ['  old  ', 0],
    [' new-name ', 1],
  ])('rename answered %j runs %d renames', async (value, n) => {
    const done = renameBranch('old');
    expect(app.prompt?.label).toBe('Rename "old" to');
    await answer(value);
    await done;
    expect(callOf('rename_branch')).toHaveLength(n);
    if (n) expect(callOf('rename_branch')[0].args).toMatchObject({ old: 'old', new: 'new-name' });
  });

  it('the tracked-branch prompt offers origin/NAME without an upstream, and sends the trimmed answer', async () => {
    const done = setBranchUpstream('feat', null);
    expect(app.prompt).toMatchObject({
      title: 'Set tracked branch',
      label: 'Upstream for "feat"',
      value: 'origin/feat',
      confirmLabel: 'Set upstream',
    });
    await answer(' upstream/feat ');
    await done;
    expect(callOf('set_upstream')[0].args).toMatchObject({ branch: 'feat', upstream: 'upstream/feat' });
  });

  it.each([
    [undefined, 'Tag on HEAD', { repoPath: '/w/a', name: 'v2' }],
    [{ hash: 'abc123def', short: 'abc123d' }, 'Tag at abc123d', { repoPath: '/w/a', name: 'v2', at: 'abc123def' }],
  ])('newTag at %j asks with its label; a blank answer creates nothing', async (at, label, args) => {
    const blank = newTag(at);
    expect([app.prompt?.title, app.prompt?.label, app.prompt?.placeholder, app.prompt?.confirmLabel]).toEqual([
      'Create tag',
      label,
      'v1.0.0',
      'Create tag',
    ]);
    await answer('   ');
    await blank;
    expect(callOf('create_tag')).toEqual([]);
    const named = newTag(at);
    await answer(' v2 ');
    await named;
    expect(callOf('create_tag')[0].args).toEqual(args);
  });

  it.each([
    [null, null],
    ['  ', { repoPath: '/w/a' }],
    [' wip ', { repoPath: '/w/a', message: 'wip' }],
  ])('newStash answered %j sends %j', async (typed, args) => {
    const pending = newStash();
    expect([app.prompt?.title, app.prompt?.allowEmpty]).toEqual(['Stash changes', true]);
    await answer(typed);
    await pending;
    expect(callOf('stash_push').map((c) => c.args)).toEqual(args ? [args] : []);
  });

  it('newBranch creates the trimmed name and nothing for a blank one', async () => {
    let pending = newBranch();
    expect([app.prompt?.title, app.prompt?.placeholder, app.prompt?.confirmLabel]).toEqual([
      'Create branch',
      'branch-name',
      'Create & switch',
    ]);
    await answer(' ');
    await pending;
    pending = newBranch();
    await answer(' feat ');
    await pending;
    expect(callOf('create_branch').map((c) => c.args.name)).toEqual(['feat']);
  });

  it('a stash drop and a tag delete ask only when told to', async () => {
    fake.yes = [false, false];
    await stashDrop('stash@{0}', { ask: true });
    await deleteTag('v1', { ask: true });
    expect(callOf('dialog.message').map((c) => c.args.message)).toEqual(['Drop stash@{0}?', 'Delete tag v1?']);
    expect([callOf('stash_drop').length, callOf('delete_tag').length]).toEqual([0, 0]);
    fake.yes = [true, true];
    await stashDrop('stash@{0}', { ask: true });
    await deleteTag('v1', { ask: true });
    await stashDrop('stash@{1}');
    await deleteTag('v2');
    expect(callOf('dialog.message')).toHaveLength(4);
    expect(callOf('stash_drop').map((c) => c.args.id)).toEqual(['stash@{0}', 'stash@{1}']);
    expect(callOf('delete_tag').map((c) => c.args.name)).toEqual(['v1', 'v2']);
  });

  it('delete: no runs nothing; yes deletes and says so', async () => {
    fake.yes = [false];
    await deleteBranch('topic');
    expect(callOf('delete_branch')).toEqual([]);
    expect(callOf('dialog.message')[0].args.message).toBe('Delete branch "topic"?');
    fake.yes = [true];
    await deleteBranch('topic');
    expect(toast.current).toEqual({ kind: 'info', text: 'Deleted topic' });
  });

  it.each([
    [true, { kind: 'info', text: 'Force-deleted topic' }, [false, true]],
    [false, { kind: 'error', text: "error: The branch 'topic' is not fully merged." }, [false]],
  ])('an unmerged branch answered %s to the force question', async (force, shown, forces) => {
    const unmerged = "error: The branch 'topic' is not fully merged.";
    fake.shell.answers.delete_branch = (a) => {
      if (!a.force) throw { kind: 'git', message: unmerged };
      return null;
    };
    fake.yes = [true, force];
    await deleteBranch('topic');
    expect(callOf('dialog.message')[1].args.message).toBe(
      '"topic" isn\'t fully merged. Force-delete and discard its unmerged commits?',
    );
    expect(callOf('delete_branch').map((c) => c.args.force)).toEqual(forces);
    expect(toast.current).toEqual(shown);
    expect(fake.names()).toContain('get_status');
    expect(app.busy).toBe(false);
  });
});

describe('stash and tag actions', () => {
  it('send exactly their command, toast after success, and refresh after a failure too', async () => {
    fake.blocked = true; // changes to save
    await stashChanges();
    expect(callOf('stash_push')[0].args).toEqual({ repoPath: '/w/a' });
    expect(toast.current?.text).toBe('Stashed changes');

    await stashApply('stash@{1}', true);
    expect([callOf('stash_pop').length, callOf('stash_apply').length]).toEqual([1, 0]);
    expect(toast.current?.text).toBe('Popped stash');
    await stashApply('stash@{1}', false);
    expect(callOf('stash_apply')).toHaveLength(1);
    expect(toast.current?.text).toBe('Applied stash');

    await createTag('v1', 'abc123');
    expect(callOf('create_tag')[0].args).toEqual({ repoPath: '/w/a', name: 'v1', at: 'abc123' });
    expect(toast.current?.text).toBe('Tagged v1');

    fake.shell.calls.length = 0;
    fake.failures.create_tag = "fatal: tag 'v1' already exists";
    await createTag('v1');
    expect(callOf('create_tag')[0].args).toEqual({ repoPath: '/w/a', name: 'v1' });
    expect(toast.current).toEqual({ kind: 'error', text: "fatal: tag 'v1' already exists" });
    expect(fake.names()).toContain('get_status');
  });

  it('do nothing without an active repository', async () => {
    switchRepo(null);
    await stashChanges('x');
    await switchBranch('x');
    await deleteBranch('x');
    expect(fake.names()).toEqual([]);
  });
});
