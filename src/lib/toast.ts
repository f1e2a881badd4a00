// The window's one notification line.
import { app } from './store.svelte';

export const TOAST_MS = { error: 8000, info: 4500 } as const;
export const BLANK_ERROR = "That didn't work, and git gave no reason. Check the repository state.";
export const BLANK_INFO = 'Done';

let toastTimer: ReturnType<typeof setTimeout> | undefined;

export function notify(kind: 'info' | 'error', text?: string | null): void {
  const shown = typeof text === 'string' && text.trim() !== '' ? text : kind === 'error' ? BLANK_ERROR : BLANK_INFO;
  app.toast = { kind, text: shown };
  if (toastTimer !== undefined) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = undefined;
    app.toast = null;
  }, TOAST_MS[kind]);
}

export function dismissToast(): void {
  if (toastTimer !== undefined) clearTimeout(toastTimer);
  toastTimer = undefined;
  app.toast = null;
}
