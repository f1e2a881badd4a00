import { describe, expect, it } from 'vitest';
import { persistSettings, setTheme } from '../store.svelte';
import { installFakeShell, usePageStart } from '../testing/testing';

const { init } = usePageStart();

describe('settings', () => {
  it('a setter writes the whole settings object, initial keys included', async () => {
    const shell = installFakeShell();
    await init();
    await setTheme('monokai');
    expect(shell.file.settings).toEqual({ theme: 'monokai', view_mode: 'unified', changes_layout: 'tree' });
    await persistSettings();
  });
});
