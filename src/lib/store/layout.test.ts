import { beforeEach, describe, expect, it } from 'vitest';
import { app, resetPersistForTests, resetStateForTests, setSidebarMode, setViewerMode } from '../store.svelte';
import { readUI, setUI } from './layout';
import { installFakeShell } from '../testing/testing';

beforeEach(() => {
  resetStateForTests();
  resetPersistForTests();
});

describe('setUI', () => {
  it('writes the stored keys under "ui" in one write, keeping keys it does not know', async () => {
    const shell = installFakeShell({ ui: { future_key: 1 } });
    app.ui = { future_key: 1 };
    await setUI({ navWidth: 300, navVisible: false, expandedDirs: ['staged:src'] });
    const writes = shell.calls.filter((c) => c.name === 'store.set');
    expect(writes).toHaveLength(1);
    expect([writes[0].args.key, writes[0].args.value]).toEqual([
      'ui',
      { future_key: 1, nav_width: 300, nav_visible: false, expanded_dirs: ['staged:src'] },
    ]);
    expect([app.navWidth, app.navVisible, app.expandedDirs]).toEqual([300, false, ['staged:src']]);
  });

  it('window-only fields change without a write', async () => {
    const shell = installFakeShell();
    setViewerMode('file');
    await setUI({ quickOpen: true });
    expect([app.viewerMode, app.quickOpen]).toEqual(['file', true]);
    expect(shell.calls.filter((c) => c.name === 'store.set')).toEqual([]);
  });

  it('what it writes is read back the same at the next start', async () => {
    const shell = installFakeShell();
    await setSidebarMode('search');
    await setUI({ explorerDirs: ['src'], rightWidth: 400, lastActiveRepoId: 'r1' });
    resetStateForTests();
    app.ui = shell.file.ui as Record<string, unknown>;
    readUI();
    expect([app.sidebarMode, app.explorerDirs, app.rightWidth, app.lastActiveRepoId]).toEqual([
      'search',
      ['src'],
      400,
      'r1',
    ]);
  });
});
