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

// The busy flag stays set until a failure handler has decided.
export async function run<T>(action: () => Promise<T>, onFailure?: FailureHandler): Promise<T | undefined> {
  app.busy = true;
  try {
    return await action();
  } catch (e) {
    const err = asGitError(e);
    if (!(await taken(err, onFailure))) notify('error', err.message);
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
