import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { app, resetPersistForTests, resetStateForTests, setSidebarMode, setViewerMode } from '../store.svelte';
import { persistPanes, readUI, reclampPanes, resetNavWidth, setNavWidth, setRightWidth, setUI } from './layout';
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

describe('pane widths in a window that changes size', () => {
  afterEach(() => vi.unstubAllGlobals());
  const windowOf = (innerWidth: number) => vi.stubGlobal('window', { innerWidth });
  const drawn = () => [app.navDrawn, app.rightDrawn];
  const chosen = () => [app.navWidth, app.rightWidth];

  it('a narrow window narrows what is drawn, and the choice comes back when it widens and after a restart', async () => {
    const shell = installFakeShell();
    windowOf(880);
    reclampPanes();
    expect([drawn(), chosen()]).toEqual([
      [170, 330],
      [244, 360],
    ]);
    await persistPanes();
    expect(shell.file.ui).toMatchObject({ nav_width: 244, right_width: 360 });
    windowOf(1600);
    reclampPanes();
    expect(drawn()).toEqual([244, 360]);

    windowOf(880);
    resetStateForTests();
    app.ui = shell.file.ui as Record<string, unknown>;
    readUI();
    expect([drawn(), chosen()]).toEqual([
      [170, 330],
      [244, 360],
    ]);
  });

  it('a drag or a key step makes the width reached the choice, within what the window leaves', () => {
    installFakeShell();
    windowOf(1600);
    reclampPanes();
    setNavWidth(300);
    setRightWidth(9999);
    expect([drawn(), chosen()]).toEqual([
      [300, 680],
      [300, 680],
    ]);
    windowOf(880);
    reclampPanes();
    expect([drawn(), chosen()]).toEqual([
      [170, 330],
      [300, 680],
    ]);
    // Dragging at the narrow size chooses what the user sees.
    setRightWidth(300);
    expect([drawn(), chosen()]).toEqual([
      [170, 300],
      [300, 300],
    ]);
  });

  it('a reset chooses the default even past the ceiling; the next re-clamp fits what is drawn', async () => {
    installFakeShell();
    windowOf(880);
    setNavWidth(100);
    await resetNavWidth();
    expect([app.navDrawn, app.navWidth]).toEqual([244, 244]);
    reclampPanes();
    expect([app.navDrawn, app.navWidth]).toEqual([170, 244]);
  });
});
