// The window's layout state, described once: each row gives the field of
// `app`, its key under "ui" in the store file (null: kept for the window's
// life only), its default and how a stored value is taken. The start reads
// the stored keys through this table and `setUI` writes them back.
import { clampPane, NAV_DEFAULT, NAV_MAX, NAV_MIN, RIGHT_DEFAULT, RIGHT_MAX, RIGHT_MIN } from './panes';

export type SidebarMode = 'refs' | 'files' | 'search';
export type ViewerMode = 'diff' | 'file';

interface Row<T> {
  key: string | null;
  fallback: () => T;
  // The field's value for a stored one (never null or absent); undefined
  // means the default.
  take: (v: unknown) => T | undefined;
}

const oneOf =
  <T extends string>(...allowed: T[]) =>
  (v: unknown): T | undefined =>
    allowed.includes(v as T) ? (v as T) : undefined;
const flag = (v: unknown) => (typeof v === 'boolean' ? v : undefined);
const names = (v: unknown) => (Array.isArray(v) ? v.filter((s): s is string => typeof s === 'string') : undefined);
const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
// A stored width that is no number means the narrowest pane, as a damaged
// value must not make the pane cover the window.
const width = (min: number, max: number) => (v: unknown) => clampPane(v, min, max);

function row<T>(key: string | null, fallback: T | (() => T), take: (v: unknown) => T | undefined): Row<T> {
  return { key, fallback: typeof fallback === 'function' ? (fallback as () => T) : () => fallback, take };
}

export const UI = {
  sidebarMode: row<SidebarMode>('sidebar_mode', 'refs', oneOf('refs', 'files', 'search')),
  quickOpen: row<boolean>(null, false, flag),
  viewerMode: row<ViewerMode>(null, 'diff', oneOf('diff', 'file')),
  // The changes list's expanded folders and the explorer's open folders.
  expandedDirs: row<string[]>('expanded_dirs', () => [], names),
  explorerDirs: row<string[]>('explorer_dirs', () => [], names),
  navWidth: row('nav_width', NAV_DEFAULT, width(NAV_MIN, NAV_MAX)),
  navVisible: row('nav_visible', true, flag),
  rightWidth: row('right_width', RIGHT_DEFAULT, width(RIGHT_MIN, RIGHT_MAX)),
  rightVisible: row('right_visible', true, flag),
  lastActiveRepoId: row<string | null>('last_active_repo_id', null, text),
};

type Table = typeof UI;
export type UIName = keyof Table;
export type UIFields = { [K in UIName]: ReturnType<Table[K]['fallback']> };

export function uiDefault<K extends UIName>(name: K): UIFields[K] {
  return UI[name].fallback() as UIFields[K];
}

// The fields for a stored "ui" object: a value absent, null or of no use
// means the field's default.
export function readStoredUI(stored: Record<string, unknown>): UIFields {
  const out: Record<string, unknown> = {};
  for (const [name, r] of Object.entries(UI) as [UIName, Row<unknown>][]) {
    const v = r.key === null ? undefined : stored[r.key];
    const taken = v === undefined || v === null ? undefined : r.take(v);
    out[name] = taken === undefined ? r.fallback() : taken;
  }
  return out as UIFields;
}
