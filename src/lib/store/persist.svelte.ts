// The store file: opening it, writing the window's keys, and taking in what
// other windows write. A write merges with other windows' writes since this
// window last read or wrote the key, so none is lost.
import { app, type AccountPrefs, type Settings, type UIState } from './state.svelte';
import { openStore, onStoreChanged, onStoreSaveFailed, type StoreHandle, type StoreChange } from '../core/shell';
import { merge3 } from './merge';
import { notify } from './toast.svelte';
import type { Repo } from '../core/types';

export const STORE_FILE = 'brimwater.json';
const AUTOSAVE_MS = 200;
// A save that keeps failing is reported again only after this long.
const SAVE_FAILURE_REPEAT_MS = 60_000;

export type StoredKey = 'repos' | 'settings' | 'ui' | 'accountPrefs';
const KEYS: readonly StoredKey[] = ['repos', 'settings', 'ui', 'accountPrefs'];
// Keys whose writes by other windows are taken at once; the others wait for
// this window's next write of the key.
const LIVE_KEYS = new Set<StoredKey>(['repos', 'settings']);

let store: StoreHandle | null = null;
let opening: Promise<StoreHandle> | null = null;
let listening: Promise<void> | null = null;
const base = new Map<StoredKey, unknown>();
const remote = new Map<StoredKey, unknown>();
let lastFailureShown = -Infinity;
let takenHandler: (key: StoredKey) => void = () => {};

// Called after another window's write of a live key was taken into `app`.
export function onOtherWindowWrite(handler: (key: StoredKey) => void): void {
  takenHandler = handler;
}

export function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function readRepos(v: unknown): Repo[] {
  if (!Array.isArray(v)) return [];
  return v.filter(
    (r): r is Repo =>
      isObject(r) && typeof r.id === 'string' && typeof r.path === 'string' && typeof r.display_name === 'string',
  );
}

export function readAccountPrefs(v: Record<string, unknown>): AccountPrefs {
  const byRepo: Record<string, string> = {};
  if (isObject(v.byRepo)) {
    for (const [k, name] of Object.entries(v.byRepo)) if (typeof name === 'string') byRepo[k] = name;
  }
  return { default: typeof v.default === 'string' ? v.default : null, byRepo };
}

function currentValue(key: StoredKey): unknown {
  switch (key) {
    case 'repos':
      return $state.snapshot(app.repos);
    case 'settings':
      return $state.snapshot(app.settings);
    case 'ui':
      return $state.snapshot(app.ui);
    case 'accountPrefs':
      return $state.snapshot(app.accountPrefs);
  }
}

function take(key: StoredKey, value: unknown): void {
  switch (key) {
    case 'repos':
      if (Array.isArray(value)) app.repos = readRepos(value);
      break;
    case 'settings':
      if (isObject(value)) app.settings = value as Settings;
      break;
    case 'ui':
      if (isObject(value)) app.ui = value as UIState;
      break;
    case 'accountPrefs':
      if (isObject(value)) app.accountPrefs = readAccountPrefs(value);
      break;
  }
}

function message(e: unknown): string {
  return typeof e === 'object' && e !== null && 'message' in e
    ? String((e as { message: unknown }).message)
    : String(e);
}

function reportSaveFailure(e: unknown): void {
  const now = Date.now();
  if (now - lastFailureShown < SAVE_FAILURE_REPEAT_MS) return;
  lastFailureShown = now;
  notify('error', `Couldn't save your changes to ${STORE_FILE}.\n\n${message(e)}`);
}

function otherWindowWrote(change: StoreChange): void {
  if (change.path && !change.path.endsWith(STORE_FILE)) return;
  const key = change.key as StoredKey | null;
  if (key === null || !KEYS.includes(key)) return;
  const value = change.exists ? structuredClone(change.value) : undefined;
  if (!LIVE_KEYS.has(key)) {
    remote.set(key, value);
    return;
  }
  // What this window holds beyond its last write stays; the rest follows the file.
  const merged = merge3(base.get(key), currentValue(key), value);
  base.set(key, structuredClone(value));
  remote.delete(key);
  take(key, merged);
  takenHandler(key);
}

// Listens to other windows' writes and to failed saves. Awaited before the
// keys are first read, so no write in between is missed.
export function listenToStore(): Promise<void> {
  if (!listening) {
    listening = Promise.all([
      onStoreChanged(otherWindowWrote),
      onStoreSaveFailed((failure) => {
        if (failure.path && !failure.path.endsWith(STORE_FILE)) return;
        reportSaveFailure(failure.message);
      }),
    ]).then(
      () => {},
      () => {
        listening = null;
      },
    );
  }
  return listening;
}

export async function getStore(): Promise<StoreHandle> {
  if (store) return store;
  if (!opening) {
    opening = openStore(STORE_FILE, AUTOSAVE_MS).then(
      (s) => {
        store = s;
        opening = null;
        return s;
      },
      (e) => {
        opening = null;
        throw e;
      },
    );
  }
  return opening;
}

// Reads every key into `app` (repos, settings, ui, accountPrefs) and takes it
// as the base of later merges.
export async function loadStoredKeys(): Promise<void> {
  const s = await getStore();
  for (const key of KEYS) {
    const { exists, value } = await s.get(key);
    if (exists) take(key, structuredClone(value));
  }
  for (const key of KEYS) base.set(key, structuredClone(currentValue(key)));
}

async function persist(key: StoredKey): Promise<void> {
  let s: StoreHandle;
  try {
    s = await getStore();
  } catch (e) {
    reportSaveFailure(e);
    return;
  }
  let value = currentValue(key);
  if (remote.has(key)) {
    value = merge3(base.get(key), value, remote.get(key));
    remote.delete(key);
    take(key, value);
    value = currentValue(key);
  }
  base.set(key, structuredClone(value));
  await s.set(key, value).then(() => {}, reportSaveFailure);
}

export const persistRepos = () => persist('repos');
export const persistSettings = () => persist('settings');
export const persistUI = () => persist('ui');
export const persistAccountPrefs = () => persist('accountPrefs');

// For tests: a fresh module state.
export function resetPersistForTests(): void {
  store = null;
  opening = null;
  listening = null;
  base.clear();
  remote.clear();
  lastFailureShown = -Infinity;
  takenHandler = () => {};
}
