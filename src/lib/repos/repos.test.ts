import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  absPath,
  app,
  closeTab,
  currentRepoGeneration,
  neighbourAfterClose,
  repoGuard,
  setActive,
  toast,
} from '../store.svelte';
import { installFakeShell, removeFakeShell, repo, resetPageForTests } from '../testing/testing';

beforeEach(() => {
  resetPageForTests();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('absPath', () => {
  it('joins with the active repository path', () => {
    expect(absPath('src/app.ts')).toBe('src/app.ts');
    app.repos = [repo('a')];
    app.activeRepoId = 'a';
    expect(absPath('src/app.ts')).toBe('/w/a/src/app.ts');
    expect(absPath()).toBe('/w/a');
  });
});

describe('tabs', () => {
  it.each([
    [['a', 'b', 'c'], 'b', 'c'],
    [['a', 'c'], 'c', 'a'],
    [['a'], 'a', null],
    [['a', 'c'], 'a', 'c'],
  ])('closing in %j the tab %s activates %s', (shown, id, want) => {
    expect(neighbourAfterClose(shown, id)).toBe(want);
  });

  it('skips tabs whose repository is no longer listed', async () => {
    installFakeShell();
    app.repos = [repo('a'), repo('c')];
    app.openTabs = ['a', 'b', 'c'];
    app.activeRepoId = 'a';
    await closeTab('a');
    expect(app.activeRepoId).toBe('c');
    expect(app.openTabs).toEqual(['b', 'c']);
    await closeTab('c');
    expect(app.activeRepoId).toBeNull();
  });
});

describe('setActive', () => {
  it("resets the previous repository's state and moves to a new generation", async () => {
    const shell = installFakeShell();
    app.repos = [repo('a'), repo('b')];
    app.activeRepoId = 'a';
    app.repo.view = 'prs';
    app.repo.panel = 'commit';
    app.repo.prs.loaded = true;
    app.repo.selected = { kind: 'work', path: 'x', section: 'staged' };
    const before = currentRepoGeneration();
    await setActive('b');
    expect(currentRepoGeneration()).not.toBe(before);
    expect([app.repo.view, app.repo.panel, app.repo.prs.loaded, app.repo.selected]).toEqual([
      'code',
      'wip',
      false,
      null,
    ]);
    expect((shell.file.ui as Record<string, unknown>).last_active_repo_id).toBe('b');
  });

  it('answers asked for the previous repository are recognised as stale', async () => {
    installFakeShell();
    app.repos = [repo('a'), repo('b')];
    app.activeRepoId = 'a';
    const forA = repoGuard();
    expect(forA()).toBe(true);
    await setActive('b');
    expect(forA()).toBe(false);
    const forB = repoGuard();
    await closeTab('b');
    expect(forB()).toBe(true); // not a tab: nothing changed
    app.openTabs = ['b'];
    await closeTab('b');
    expect(app.activeRepoId).toBeNull();
    expect(forB()).toBe(false);
  });

  it('a failed write still refreshes the new repository and shows the error', async () => {
    const shell = installFakeShell();
    app.repos = [repo('a')];
    shell.fail.add('store.open');
    await setActive('a');
    expect(shell.calls.filter((c) => c.name === 'get_status').map((c) => c.args.repoPath)).toEqual(['/w/a']);
    expect(toast.current?.kind).toBe('error');
  });
});
