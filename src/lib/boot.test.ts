import { describe, expect, it, vi } from 'vitest';
import { app, prefs, setActive, setTheme } from './store.svelte';
import { focusRefreshCheck, windowLeft } from './boot.svelte';
import { installFakeShell, repo, usePageStart } from './testing/testing';

const { init, installHooks } = usePageStart();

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
    ["the window's own repository, pinned", [repo('a'), repo('b')], 'a', '?repo=b', 'b', true],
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

describe('focus refresh', () => {
  const focus = () => focusRefreshCheck(Date.now());

  it('runs at most once per 800 ms, never while busy or without a repository', () => {
    vi.useFakeTimers({ now: 10_000 });
    const refresh = vi.fn(async () => {});
    installHooks({ refresh });
    expect(focus()).toBe(false);
    app.activeRepoId = 'a';
    app.busy = true;
    expect(focus()).toBe(false);
    app.busy = false;
    vi.setSystemTime(10_100);
    expect(focus()).toBe(true);
    vi.setSystemTime(10_900);
    expect(focus()).toBe(true);
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  // Away from the window and back.
  const back = () => {
    windowLeft();
    return focus();
  };

  it('a return within the gap runs once after it, however often it came', () => {
    vi.useFakeTimers({ now: 50_000 });
    const refresh = vi.fn(async () => {});
    const refreshBadges = vi.fn(async () => {});
    installHooks({ refresh, refreshBadges });
    app.activeRepoId = 'a';
    expect(back()).toBe(true);
    vi.advanceTimersByTime(200);
    expect(back()).toBe(false);
    vi.advanceTimersByTime(300);
    expect(back()).toBe(false);
    vi.advanceTimersByTime(299);
    expect(refresh).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(refresh).toHaveBeenCalledTimes(2);
    expect(refreshBadges).toHaveBeenCalledTimes(2);
    // The run after the gap starts a gap of its own.
    expect(back()).toBe(false);
    vi.advanceTimersByTime(800);
    expect(refresh).toHaveBeenCalledTimes(3);
    vi.advanceTimersByTime(5_000);
    expect(refresh).toHaveBeenCalledTimes(3);
  });

  it('a second focus with no leave in between runs nothing more', () => {
    vi.useFakeTimers({ now: 50_000 });
    const refresh = vi.fn(async () => {});
    installHooks({ refresh });
    app.activeRepoId = 'a';
    expect(back()).toBe(true);
    expect(focus()).toBe(false);
    vi.advanceTimersByTime(5_000);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('a run due while an action is busy is left to that action, which refreshes when done', () => {
    vi.useFakeTimers({ now: 50_000 });
    const refresh = vi.fn(async () => {});
    installHooks({ refresh });
    app.activeRepoId = 'a';
    back();
    vi.advanceTimersByTime(100);
    back();
    app.busy = true;
    vi.advanceTimersByTime(1_000);
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});
