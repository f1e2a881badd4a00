// The window's one notification line. It depends on nothing else of the
// page, so every module may report through it.
export interface Toast {
  kind: 'info' | 'error';
  text: string;
}

export const TOAST_MS = { error: 8000, info: 4500 } as const;
export const BLANK_ERROR = "That didn't work, and git gave no reason. Check the repository state.";
export const BLANK_INFO = 'Done';

export const toast = $state<{ current: Toast | null }>({ current: null });

let toastTimer: ReturnType<typeof setTimeout> | undefined;

// `about` names the repository the news is of, when the window shows another.
export function notify(kind: 'info' | 'error', text?: string | null, about?: string | null): void {
  const said = typeof text === 'string' && text.trim() !== '' ? text : kind === 'error' ? BLANK_ERROR : BLANK_INFO;
  toast.current = { kind, text: about ? `In ${about}: ${said}` : said };
  if (toastTimer !== undefined) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = undefined;
    toast.current = null;
  }, TOAST_MS[kind]);
}

export function dismissToast(): void {
  if (toastTimer !== undefined) clearTimeout(toastTimer);
  toastTimer = undefined;
  toast.current = null;
}
