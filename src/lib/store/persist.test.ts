import { describe, expect, it } from 'vitest';
import { app, dismissToast, setActive, setTheme, toast } from '../store.svelte';
import { flush, installFakeShell, repo, usePageStart } from '../testing/testing';
import type { Repo } from '../core/types';

const { init } = usePageStart();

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

  it("another window's write of a key is kept when this window next writes it", async () => {
    const shell = installFakeShell({ settings: { theme: 'nord' }, repos: [repo('a')] });
    await init();
    // The other window turns tabs on and adds a repository.
    shell.emit('store-changed', {
      path: 'brimwater.json',
      key: 'settings',
      value: { theme: 'nord', multi_mode: 'tabs' },
      exists: true,
    });
    shell.emit('store-changed', { path: 'brimwater.json', key: 'repos', value: [repo('a'), repo('b')], exists: true });
    await setTheme('light');
    expect(shell.file.settings).toEqual({ theme: 'light', multi_mode: 'tabs' });
    await setActive('a');
    expect((shell.file.repos as Repo[]).map((r) => r.id)).toEqual(['a', 'b']);
    expect(app.repos.map((r) => r.id)).toEqual(['a', 'b']);
  });

  it("keeps another window's first write when the file had no such key yet", async () => {
    const shell = installFakeShell();
    await init();
    shell.emit('store-changed', {
      path: '/c/brimwater.json',
      key: 'settings',
      value: { theme: 'light', view_mode: 'unified', changes_layout: 'tree' },
      exists: true,
    });
    await setTheme(app.theme); // this window writes its settings again, unchanged
    expect((shell.file.settings as Record<string, unknown>).theme).toBe('light');
  });
});
