// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import Preferences from './Preferences.svelte';
import { prefs } from '../../store.svelte';
import { flush, installFakeShell, removeFakeShell, resetPageForTests, type FakeShell } from '../../testing/testing';

let shell: FakeShell;
let view: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  resetPageForTests();
  shell = installFakeShell();
  shell.answers.gh_accounts = () => ({ installed: false, version: null, accounts: [] });
  view = mount(Preferences, { target: document.body, props: { onClose: () => {} } });
  flushSync();
});

afterEach(() => {
  if (view) void unmount(view);
  view = null;
  document.body.replaceChildren();
  vi.restoreAllMocks();
  removeFakeShell();
});

const rowOf = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('section.row')].find(
    (s) => s.querySelector('.label')?.textContent === label,
  )!;

describe('the explorer rows of the preferences', () => {
  it('sets the layout from its drop-down and the ignored files from its switch, and stores both', async () => {
    const layout = rowOf('File explorer layout');
    expect(layout.querySelector('.hint')!.textContent).toContain('Compact fits more files on screen');
    expect(layout.querySelector('.trigger')!.textContent!.trim()).toBe('Modern');
    layout.querySelector<HTMLButtonElement>('.trigger')!.click();
    flushSync();
    [...document.querySelectorAll<HTMLButtonElement>('[role=option]')]
      .find((o) => o.textContent!.trim() === 'Compact')!
      .click();
    await flush();
    expect(prefs.explorerDensity).toBe('compact');

    const toggle = rowOf('Show ignored files').querySelector<HTMLButtonElement>('[role=switch]')!;
    expect(toggle.getAttribute('aria-label')).toBe('Toggle ignored files');
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    toggle.click();
    await flush();
    flushSync();
    expect(prefs.showIgnored).toBe(false);
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    expect(shell.file.settings).toMatchObject({ explorer_density: 'compact', show_ignored: false });
  });
});
