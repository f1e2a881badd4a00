// Shared helpers of the actions: busy flag with one error toast, the in-page
// prompt, the clipboard, and showing or opening paths through the core.
import { api, asGitError } from './api';
import { activeRepo, app } from './store.svelte';
import { notify } from './toast';

export async function run<T>(action: () => Promise<T>): Promise<T | undefined> {
  app.busy = true;
  try {
    return await action();
  } catch (e) {
    notify('error', asGitError(e).message);
    return undefined;
  } finally {
    app.busy = false;
  }
}

export async function runAction<T>(name: string, action: () => Promise<T>): Promise<T | undefined> {
  app.busyAction = name;
  try {
    return await run(action);
  } finally {
    app.busyAction = null;
  }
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

export function absPath(rel = ''): string {
  const repo = activeRepo();
  if (!repo) return rel;
  return rel === '' ? repo.path : `${repo.path}/${rel}`;
}

async function shellCall(p: Promise<void>): Promise<void> {
  try {
    await p;
  } catch (e) {
    notify('error', asGitError(e).message);
  }
}

export const revealInFinder = (rel = '') => shellCall(api.revealPath(absPath(rel)));
export const revealAbs = (path: string) => shellCall(api.revealPath(path));
export const openFile = (rel: string) => shellCall(api.openPath(absPath(rel)));
export const openExternal = (target: string) => shellCall(api.openPath(target));
