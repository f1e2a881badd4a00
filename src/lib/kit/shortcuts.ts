// The page-wide shortcut table. "Mod" is Ctrl or Meta on every platform.

export type Shortcut =
  | 'quick-open'
  | 'search'
  | 'toggle-right'
  | 'toggle-nav'
  | 'save-all'
  | 'focus-mode'
  | 'refs'
  | 'files'
  | 'search-mode';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  defaultPrevented: boolean;
}

export function matchShortcut(e: KeyLike): Shortcut | null {
  if (e.defaultPrevented) return null;
  if (!e.ctrlKey && !e.metaKey) return null;
  const k = e.key === 'Enter' ? 'Enter' : e.key.toLowerCase();
  if (k === 'p' && !e.shiftKey && !e.altKey) return 'quick-open';
  if (k === 'f' && e.shiftKey) return 'search';
  if (k === 'b' && e.altKey) return 'toggle-right';
  if (k === 'b' && !e.shiftKey) return 'toggle-nav';
  if (k === 's' && e.altKey) return 'save-all';
  if (k === 'Enter' && e.shiftKey) return 'focus-mode';
  if (k === '1') return 'refs';
  if (k === '2') return 'files';
  if (k === '3') return 'search-mode';
  return null;
}

export function platformMark(userAgent: string): 'mac' | 'windows' | 'linux' {
  if (/mac/i.test(userAgent)) return 'mac';
  if (/win/i.test(userAgent)) return 'windows';
  return 'linux';
}
