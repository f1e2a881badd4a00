// The frame's action helpers: the busy flag with one error toast, an action's
// outcome told and read again for the repository it ran on, the dialogs and
// the in-page prompt, and the clipboard.
import { asGitError } from '../core/api';
import type { GitError, Repo } from '../core/types';
import { refresh } from './refresh.svelte';
import { activeRepo, app, type DialogName } from './state.svelte';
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

type Tell = (kind: 'info' | 'error', text: string) => void;

async function runTelling<T>(
  action: () => Promise<T>,
  how: FailureHandler | 'quiet' | undefined,
  tell: Tell,
): Promise<T | undefined | Outcome<T>> {
  const quiet = how === 'quiet';
  app.busy = true;
  try {
    const value = await action();
    return quiet ? { ok: true, value } : value;
  } catch (e) {
    const err = asGitError(e);
    if (quiet) return { ok: false, error: err };
    if (!(await taken(err, how))) tell('error', err.message);
    return undefined;
  } finally {
    app.busy = false;
  }
}

async function runActionTelling<T>(
  name: string,
  action: () => Promise<T>,
  onFailure: FailureHandler | undefined,
  tell: Tell,
): Promise<T | undefined> {
  app.busyAction = name;
  try {
    return (await runTelling(action, onFailure, tell)) as T | undefined;
  } finally {
    app.busyAction = null;
  }
}

const plainly: Tell = (kind, text) => notify(kind, text);

// The busy flag stays set until a failure handler has decided. Quiet: no
// toast, the failure comes back to a view that shows its own error.
export async function run<T>(action: () => Promise<T>, onFailure?: FailureHandler): Promise<T | undefined>;
export async function run<T>(action: () => Promise<T>, mode: 'quiet'): Promise<Outcome<T>>;
export async function run<T>(
  action: () => Promise<T>,
  how?: FailureHandler | 'quiet',
): Promise<T | undefined | Outcome<T>> {
  return runTelling(action, how, plainly);
}

export function runAction<T>(
  name: string,
  action: () => Promise<T>,
  onFailure?: FailureHandler,
): Promise<T | undefined> {
  return runActionTelling(name, action, onFailure, plainly);
}

/** An action on one repository. What comes of it belongs to that repository
 * whatever the window shows by the time it ends: an answer is stale only for
 * another repository, never after a switch away and back. Its toasts show in
 * every case, naming the repository while the window shows another; it is
 * read again now when shown, else by its next show (every show refreshes).
 * What an answer writes into a view is still judged by `repoGuard`: a
 * switch replaces the view, so nothing lands in another repository's. */
export class RepoAction {
  constructor(readonly repo: Repo) {}

  /** The window shows the repository now; a switch away and back counts. */
  shown(): boolean {
    return app.activeRepoId === this.repo.id;
  }

  readonly notify = (kind: 'info' | 'error', text?: string | null): void => {
    notify(kind, text, this.shown() ? null : this.repo.display_name);
  };

  async refresh(): Promise<void> {
    if (this.shown()) await refresh();
  }

  /** `run`, its failure told as this repository's. */
  run<T>(action: () => Promise<T>, onFailure?: FailureHandler): Promise<T | undefined>;
  run<T>(action: () => Promise<T>, mode: 'quiet'): Promise<Outcome<T>>;
  run<T>(action: () => Promise<T>, how?: FailureHandler | 'quiet'): Promise<T | undefined | Outcome<T>> {
    return runTelling(action, how, this.notify);
  }

  runAction<T>(name: string, action: () => Promise<T>, onFailure?: FailureHandler): Promise<T | undefined> {
    return runActionTelling(name, action, onFailure, this.notify);
  }
}

/** The action about to run on the active repository; null: none is active. */
export function actionOnActive(): RepoAction | null {
  const repo = activeRepo();
  return repo ? new RepoAction(repo) : null;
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
