import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { app, canConfirmPrompt, resolvePrompt, run, runAction, toast, uiPrompt } from '../store.svelte';
import { BLANK_ERROR } from './toast.svelte';
import { removeFakeShell, resetPageForTests } from '../testing/testing';

beforeEach(() => {
  resetPageForTests();
});
afterEach(() => {
  removeFakeShell();
  vi.useRealTimers();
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
    [
      'a core error',
      async () => {
        throw { kind: 'auth', message: 'denied' };
      },
      undefined,
      'denied',
    ],
    [
      'a plain text',
      async () => {
        throw 'Command x not found';
      },
      undefined,
      'Command x not found',
    ],
    [
      'a blank message',
      async () => {
        throw { kind: 'git', message: '' };
      },
      undefined,
      BLANK_ERROR,
    ],
  ])('an action answering %s', async (_, action, want, shown) => {
    const seen: boolean[] = [];
    const result = await run(async () => {
      seen.push(app.busy);
      return action();
    });
    expect(result).toBe(want);
    expect(seen).toEqual([true]);
    expect(app.busy).toBe(false);
    expect(toast.current?.text ?? null).toBe(shown);
  });
  it('quiet: the view gets the value or the failure, and no toast shows', async () => {
    const seen: boolean[] = [];
    const ok = await run(async () => {
      seen.push(app.busy);
      return 7;
    }, 'quiet');
    const failed = await run(async () => {
      seen.push(app.busy);
      throw { kind: 'auth', message: 'denied' };
    }, 'quiet');
    expect(ok).toEqual({ ok: true, value: 7 });
    expect(failed).toEqual({ ok: false, error: expect.objectContaining({ kind: 'auth', message: 'denied' }) });
    expect([seen, app.busy, toast.current]).toEqual([[true, true], false, null]);
  });

  it('names the running action and clears it after a failure', async () => {
    let during: string | null = null;
    await runAction('commit', async () => {
      during = app.busyAction;
      throw 'x';
    });
    expect(during).toBe('commit');
    expect(app.busyAction).toBeNull();
    expect(app.busy).toBe(false);
  });
});
