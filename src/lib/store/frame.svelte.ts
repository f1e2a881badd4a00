// The frame's action helpers: the busy flag with one error toast, the dialogs
// and the in-page prompt, and the clipboard.
import { asGitError } from '../core/api';
import type { GitError } from '../core/types';
import { app, type DialogName } from './state.svelte';
import { notify } from './toast.svelte';

// Takes a failure over before it becomes the error toast; true: taken.
export type FailureHandler = (err: GitError) => Promise<boolean>;

async function taken(err: GitError, onFailure?: FailureHandler): Promise<boolean> {
  try {
    return onFailure ? await onFailure(err) : false;
  } catch {
    return false;
  }
}

/** What a quiet run answers: the action's value, or its failure for the view to show. */
export type Outcome<T> = { ok: true; value: T } | { ok: false; error: GitError };

// The busy flag stays set until a failure handler has decided. Quiet: no
// toast, the failure comes back to a view that shows its own error.
export async function run<T>(action: () => Promise<T>, onFailure?: FailureHandler): Promise<T | undefined>;
export async function run<T>(action: () => Promise<T>, mode: 'quiet'): Promise<Outcome<T>>;
export async function run<T>(
  action: () => Promise<T>,
  how?: FailureHandler | 'quiet',
): Promise<T | undefined | Outcome<T>> {
  const quiet = how === 'quiet';
  app.busy = true;
  try {
    const value = await action();
    return quiet ? { ok: true, value } : value;
  } catch (e) {
    const err = asGitError(e);
    if (quiet) return { ok: false, error: err };
    if (!(await taken(err, how))) notify('error', err.message);
    return undefined;
  } finally {
    app.busy = false;
  }
}

export async function runAction<T>(
  name: string,
  action: () => Promise<T>,
  onFailure?: FailureHandler,
): Promise<T | undefined> {
  app.busyAction = name;
  try {
    return await run(action, onFailure);
  } finally {
    app.busyAction = null;
  }
}

// The one way to open a dialog: the root view shows the one named here.
export function openDialog(name: DialogName): void {
  app.dialog = name;
}

export function closeDialog(): void {
  app.dialog = null;
}

export interface PromptOptions {
  title: string;
  label?: string;
  value?: string;
  placeholder?: string;
  confirmLabel?: string;
  allowEmpty?: boolean;
}

export function uiPrompt(o: PromptOptions): Promise<string | null> {
  resolvePrompt(null);
  return new Promise((resolve) => {
    app.prompt = {
      title: o.title,
      label: o.label,
      value: o.value ?? '',
      placeholder: o.placeholder,
      confirmLabel: o.confirmLabel ?? 'OK',
      allowEmpty: o.allowEmpty ?? false,
      resolve,
    };
  });
}

export function resolvePrompt(value: string | null): void {
  const pending = app.prompt;
  if (!pending) return;
  app.prompt = null;
  pending.resolve(value);
}

export function canConfirmPrompt(text: string, allowEmpty: boolean): boolean {
  return allowEmpty || text.trim() !== '';
}

export async function copyText(text: string, label = 'Copied'): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    notify('info', `${label} to clipboard`);
  } catch {
    notify('error', "Couldn't copy to clipboard");
  }
}
