import { describe, expect, it } from 'vitest';
import { readStoredUI, UI } from './ui-table';

describe('the layout table', () => {
  it('an empty or damaged "ui" gives every default', () => {
    const defaults = readStoredUI({});
    expect(defaults).toEqual({
      sidebarMode: 'refs',
      quickOpen: false,
      viewerMode: 'diff',
      expandedDirs: [],
      explorerDirs: [],
      navWidth: 244,
      navVisible: true,
      rightWidth: 360,
      rightVisible: true,
      lastActiveRepoId: null,
    });
    const nulls = Object.fromEntries(Object.values(UI).flatMap((r) => (r.key ? [[r.key, null]] : [])));
    expect(readStoredUI(nulls)).toEqual(defaults);
    // Lists are fresh for each read: a default is never shared.
    expect(readStoredUI({}).expandedDirs).not.toBe(defaults.expandedDirs);
  });

  it.each([
    ['sidebar_mode', 'files', 'sidebarMode', 'files'],
    ['sidebar_mode', 'graph', 'sidebarMode', 'refs'],
    ['sidebar_mode', 3, 'sidebarMode', 'refs'],
    ['expanded_dirs', ['staged:src', 7, 'x'], 'expandedDirs', ['staged:src', 'x']],
    ['explorer_dirs', 'src', 'explorerDirs', []],
    ['nav_width', 9999, 'navWidth', 520],
    ['nav_width', 'wide', 'navWidth', 170],
    ['right_width', 100, 'rightWidth', 260],
    ['nav_visible', false, 'navVisible', false],
    ['right_visible', 'no', 'rightVisible', true],
    ['last_active_repo_id', 'r1', 'lastActiveRepoId', 'r1'],
    ['last_active_repo_id', 5, 'lastActiveRepoId', null],
  ])('stored %s = %j gives %s = %j', (key, value, field, want) => {
    expect(readStoredUI({ [key]: value })[field as keyof typeof UI]).toEqual(want);
  });

  it('window-only fields are never read from the file', () => {
    expect(readStoredUI({ quickOpen: true, viewerMode: 'file', quick_open: true, viewer_mode: 'file' })).toMatchObject({
      quickOpen: false,
      viewerMode: 'diff',
    });
    expect([UI.quickOpen.key, UI.viewerMode.key]).toEqual([null, null]);
  });
});
