// The shell's own page facilities (store file, dialogs, events, window), on
// top of the bridge. Views and the store module use these, never raw names.
import { invoke, listen } from './bridge';

export interface StoreHandle {
  get(key: string): Promise<{ exists: boolean; value: unknown }>;
  set(key: string, value: unknown): Promise<void>;
}

export interface StoreChange {
  path: string;
  key: string | null;
  value: unknown;
  exists: boolean;
}

export async function openStore(path: string, autoSave: number): Promise<StoreHandle> {
  const rid = await invoke('store.open', { path, autoSave, defaults: {} });
  return {
    get: async (key) => {
      const answer = (await invoke('store.get', { rid, key })) as { exists?: boolean; value?: unknown } | null;
      return { exists: !!answer?.exists, value: answer?.value ?? null };
    },
    set: async (key, value) => {
      await invoke('store.set', { rid, key, value });
    },
  };
}

export function onStoreChanged(handler: (change: StoreChange) => void) {
  return listen('store-changed', (p) => handler(p as StoreChange));
}

export interface StoreSaveFailure {
  path: string;
  message: string;
}

export function onStoreSaveFailed(handler: (failure: StoreSaveFailure) => void) {
  return listen('store-save-failed', (p) => handler(p as StoreSaveFailure));
}

export function onMenuPreferences(handler: () => void) {
  return listen('menu-preferences', () => handler());
}

export function onCloseRequested(handler: () => void) {
  return listen('window-close-requested', () => handler());
}

export async function askYesNo(message: string, title = 'Brimwater'): Promise<boolean> {
  const answer = await invoke('dialog.message', { message, title, kind: 'warning', buttons: 'YesNo' });
  return answer === 'Yes';
}

export async function pickFolder(title: string): Promise<string | null> {
  const answer = await invoke('dialog.open', { directory: true, multiple: false, title });
  return typeof answer === 'string' ? answer : null;
}

export function destroyWindow(): Promise<unknown> {
  return invoke('window.destroy', {});
}

export function startDragging(): Promise<unknown> {
  return invoke('window.start_dragging', {});
}

export function toggleMaximize(): Promise<unknown> {
  return invoke('window.toggle_maximize', {});
}
