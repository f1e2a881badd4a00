import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  persistSettings, setTheme,
} from './store.svelte';
import { init as initWith, type StartDeps } from './boot.svelte';
import { installFakeShell, removeFakeShell, resetPageForTests } from './testing';

let deps: StartDeps;
function installHooks(h: Partial<StartDeps>): void {
  Object.assign(deps, h);
}
const init = () => initWith(deps);

beforeEach(() => {
  deps = resetPageForTests();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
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
