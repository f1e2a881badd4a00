import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  absPath, app, canConfirmPrompt, closeTab, currentRepoGeneration, dismissToast, neighbourAfterClose,
  notify, persistSettings, prefs, repoGuard, resetPersistForTests, resetSettingsForTests,
  resetStateForTests, resolvePrompt, run, runAction, setActive, setPinned, setTheme, toast, uiPrompt,
} from './store.svelte';
import { focusRefreshCheck, init as initWith, resetBootForTests, type StartDeps } from './boot.svelte';
import { BLANK_ERROR } from './toast.svelte';
import { flush, installFakeShell, removeFakeShell } from './testing';
import type { Repo } from './types';

const repo = (id: string): Repo => ({ id, path: `/w/${id}`, display_name: id });

let deps: StartDeps;
function installHooks(h: Partial<StartDeps>): void {
  Object.assign(deps, h);
}
const init = () => initWith(deps);

beforeEach(() => {
  resetStateForTests();
  resetPersistForTests();
  resetSettingsForTests();
  setPinned(false);
  dismissToast();
  deps = {
    refresh: async () => {},
    refreshBadges: async () => {},
    refreshGhAccounts: async () => {},
    startAutoFetch: () => {},
    reposChangedElsewhere: async () => {},
  };
  resetBootForTests(deps);
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
});

describe('notify', () => {
  beforeEach(() => vi.useFakeTimers());
  it.each([
    ['error', '   ', BLANK_ERROR, 8000],
    ['info', '', 'Done', 4500],
    ['info', ' kept as typed ', ' kept as typed ', 4500],
    ['error', 'line one\n\nline two', 'line one\n\nline two', 8000],
  ] as const)('%s %j shows %j for %d ms', (kind, text, shown, ms) => {
    notify(kind, text);
    expect(toast.current).toEqual({ kind, text: shown });
    vi.advanceTimersByTime(ms - 1);
    expect(toast.current).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(toast.current).toBeNull();
  });
  it('a newer toast replaces the older and keeps its own full time', () => {
    notify('info', 'first');
    vi.advanceTimersByTime(4000);
    notify('error', 'second');
    vi.advanceTimersByTime(7999);
    expect(toast.current?.text).toBe('second');
    vi.advanceTimersByTime(1);
    expect(toast.current).toBeNull();
  });
  it('dismiss cancels the timer, so the next toast gets its full time', () => {
    notify('info', 'a');
    vi.advanceTimersByTime(4000);
    dismissToast();
    expect(toast.current).toBeNull();
    notify('info', 'b');
    vi.advanceTimersByTime(4499);
    expect(toast.current?.text).toBe('b');
  });
});

describe('uiPrompt', () => {
  it('a newer prompt cancels the pending one and shows its own value', async () => {
    const first = uiPrompt({ title: 'One', value: 'a' });
    const second = uiPrompt({ title: 'Two', value: 'b' });
    expect(await first).toBeNull();
    expect(app.prompt?.value).toBe('b');
    expect(app.prompt?.confirmLabel).toBe('OK');
    resolvePrompt('  typed  ');
    expect(await second).toBe('  typed  ');
    expect(app.prompt).toBeNull();
  });
  it.each([
    ['   ', false, false],
    ['', true, true],
    [' x ', false, true],
  ])('text %j with allowEmpty %s may be confirmed: %s', (text, allowEmpty, ok) => {
    expect(canConfirmPrompt(text, allowEmpty)).toBe(ok);
  });
  it('resolving with nothing pending does nothing', () => {
    expect(() => resolvePrompt('x')).not.toThrow();
  });
});

describe('run and runAction', () => {
  it.each([
    ['a value', async () => 42, 42, null],
    ['nothing', async () => undefined, undefined, null],
    ['a core error', async () => { throw { kind: 'auth', message: 'denied' }; }, undefined, 'denied'],
    ['a plain text', async () => { throw 'Command x not found'; }, undefined, 'Command x not found'],
    ['a blank message', async () => { throw { kind: 'git', message: '' }; }, undefined, BLANK_ERROR],
  ])('an action answering %s', async (_, action, want, shown) => {
    const seen: boolean[] = [];
    const result = await run(async () => { seen.push(app.busy); return action(); });
    expect(result).toBe(want);
    expect(seen).toEqual([true]);
    expect(app.busy).toBe(false);
    expect(toast.current?.text ?? null).toBe(shown);
  });
  it('names the running action and clears it after a failure', async () => {
    let during: string | null = null;
    await runAction('commit', async () => { during = app.busyAction; throw 'x'; });
    expect(during).toBe('commit');
    expect(app.busyAction).toBeNull();
    expect(app.busy).toBe(false);
  });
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

describe('init', () => {
  it('first start: no repository, default settings, ready, nothing written', async () => {
    const shell = installFakeShell();
    const refresh = vi.fn(async () => {});
    installHooks({ refresh });
    await init();
    expect(app.ready).toBe(true);
    expect(app.activeRepoId).toBeNull();
    expect(app.settings).toEqual({ theme: 'brimwater', view_mode: 'unified', changes_layout: 'tree' });
    expect(refresh).not.toHaveBeenCalled();
    expect(shell.calls.filter((c) => c.name === 'store.set')).toEqual([]);
  });

  it.each([
    ['the last active one', [repo('a'), repo('b')], 'b', '', 'b', false],
    ['the first when the last active is gone', [repo('a'), repo('b')], 'zz', '', 'a', false],
    ['the window\'s own repository, pinned', [repo('a'), repo('b')], 'a', '?repo=b', 'b', true],
    ['the usual choice for an unknown repo parameter', [repo('a'), repo('b')], 'b', '?repo=zz', 'b', false],
    ['none for an empty list', [], 'a', '', null, false],
  ])('chooses %s', async (_, repos, last, search, want, pinned) => {
    vi.stubGlobal('location', { search });
    installFakeShell({ repos, ui: { last_active_repo_id: last } });
    await init();
    vi.unstubAllGlobals();
    expect(app.activeRepoId).toBe(want);
    expect(app.openTabs).toEqual(want ? [want] : []);
    // A pinned window never writes the last active repository.
    if (want) {
      await setActive(want);
    }
    const { isRepoWindow } = await import('./store.svelte');
    expect(isRepoWindow()).toBe(pinned);
  });

  it.each([
    [9999, 900, 520, 680],
    ['wide', 'x', 170, 260],
    [null, undefined, 244, 360],
    [300, 100, 300, 260],
  ])('clamps stored widths %j and %j', async (nav, right, wantNav, wantRight) => {
    installFakeShell({ ui: { nav_width: nav, right_width: right } });
    await init();
    expect(app.navWidth).toBe(wantNav);
    expect(app.rightWidth).toBe(wantRight);
  });

  it('takes other stored values as they are', async () => {
    installFakeShell({ settings: { editor_font_size: 40, multi_mode: 'tabs' }, accountPrefs: { default: 'me' } });
    await init();
    expect(prefs.editorFontSize).toBe(40);
    expect(prefs.multiMode).toBe('tabs');
    expect(app.theme).toBe('brimwater');
    expect(app.settings.theme).toBeUndefined();
    expect(app.accountPrefs).toEqual({ default: 'me', byRepo: {} });
  });

  it('a key of the wrong type falls back to its default and is not rewritten', async () => {
    const shell = installFakeShell({ repos: 7, settings: 'dark', ui: [1], accountPrefs: 'x' });
    await init();
    expect(app.ready).toBe(true);
    expect(app.repos).toEqual([]);
    expect(app.settings).toEqual({ theme: 'brimwater', view_mode: 'unified', changes_layout: 'tree' });
    expect(shell.file.repos).toBe(7);
    expect(shell.file.settings).toBe('dark');
    await setTheme('nord');
    expect(shell.file.settings).toEqual({ theme: 'nord', view_mode: 'unified', changes_layout: 'tree' });
    expect(shell.file.repos).toBe(7);
  });

  it('an unusable store still makes the page ready, with a console warning', async () => {
    const shell = installFakeShell({ repos: [repo('a')] });
    shell.fail.add('store.open');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await init();
    expect(app.ready).toBe(true);
    expect(app.activeRepoId).toBeNull();
    expect(warn.mock.calls[0][0]).toBe('persistence unavailable:');
    warn.mockRestore();
  });
});

describe('persistence', () => {
  it('a failed write is shown once as an error toast', async () => {
    const shell = installFakeShell();
    await init();
    shell.fail.add('store.set');
    await setTheme('nord');
    await flush();
    expect(toast.current?.kind).toBe('error');
    dismissToast();
    await setTheme('dracula');
    await flush();
    expect(toast.current).toBeNull();
    expect(app.theme).toBe('dracula');
  });

  it('another window\'s write of a key is kept when this window next writes it', async () => {
    const shell = installFakeShell({ settings: { theme: 'nord' }, repos: [repo('a')] });
    await init();
    // The other window turns tabs on and adds a repository.
    shell.emit('store-changed', { path: 'brimwater.json', key: 'settings', value: { theme: 'nord', multi_mode: 'tabs' }, exists: true });
    shell.emit('store-changed', { path: 'brimwater.json', key: 'repos', value: [repo('a'), repo('b')], exists: true });
    await setTheme('light');
    expect(shell.file.settings).toEqual({ theme: 'light', multi_mode: 'tabs' });
    await setActive('a');
    expect((shell.file.repos as Repo[]).map((r) => r.id)).toEqual(['a', 'b']);
    expect(app.repos.map((r) => r.id)).toEqual(['a', 'b']);
  });

  it('keeps another window\'s first write when the file had no such key yet', async () => {
    const shell = installFakeShell();
    await init();
    shell.emit('store-changed', { path: '/c/brimwater.json', key: 'settings', value: { theme: 'light', view_mode: 'unified', changes_layout: 'tree' }, exists: true });
    await setTheme(app.theme); // this window writes its settings again, unchanged
    expect((shell.file.settings as Record<string, unknown>).theme).toBe('light');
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
  it('resets the previous repository\'s state and moves to a new generation', async () => {
    const shell = installFakeShell();
    app.repos = [repo('a'), repo('b')];
    app.activeRepoId = 'a';
    app.repo.view = 'prs';
    app.repo.panel = 'commit';
    app.repo.prsLoaded = true;
    app.repo.selected = { kind: 'work', path: 'x', section: 'staged' };
    const before = currentRepoGeneration();
    await setActive('b');
    expect(currentRepoGeneration()).not.toBe(before);
    expect([app.repo.view, app.repo.panel, app.repo.prsLoaded, app.repo.selected]).toEqual(['code', 'wip', false, null]);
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

describe('focus refresh', () => {
  it('runs at most once per 800 ms, never while busy or without a repository', () => {
    const refresh = vi.fn(async () => {});
    installHooks({ refresh });
    expect(focusRefreshCheck(10_000)).toBe(false);
    app.activeRepoId = 'a';
    app.busy = true;
    expect(focusRefreshCheck(10_000)).toBe(false);
    app.busy = false;
    expect(focusRefreshCheck(10_100)).toBe(true);
    expect(focusRefreshCheck(10_600)).toBe(false);
    expect(focusRefreshCheck(10_900)).toBe(true);
    expect(refresh).toHaveBeenCalledTimes(2);
  });
});

describe('settings', () => {
  it('a setter writes the whole settings object, initial keys included', async () => {
    const shell = installFakeShell();
    await init();
    await setTheme('monokai');
    expect(shell.file.settings).toEqual({ theme: 'monokai', view_mode: 'unified', changes_layout: 'tree' });
    await persistSettings();
  });
});
