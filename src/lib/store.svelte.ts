// The central store: one reactive `app` per window, its persisted keys and
// the start of the page. The actions of every area live beside it in
// src/lib/ and share the persistence operations exported here.
import type {
  AheadBehind, BranchInfo, Commit, CommitFile, DiffFile, GhInfo, GrepResult, OpState,
  PrDetail, PrFile, Provider, PullRequest, Repo, Section, Stash, StatusResult, Tag, TreeFile,
} from './types';
import { openStore, onStoreChanged, type StoreHandle, type StoreChange } from './shell';
import { merge3 } from './merge';
import { DEFAULT_THEME, applyTheme } from './themes';
import { clampPane, NAV_DEFAULT, NAV_MAX, NAV_MIN, RIGHT_DEFAULT, RIGHT_MAX, RIGHT_MIN } from './panes';
import { notify } from './toast';

export const STORE_FILE = 'brimwater.json';
export const DEFAULT_AUTOFETCH_MINUTES = 10;
const AUTOSAVE_MS = 200;
const FOCUS_REFRESH_GAP_MS = 800;

export type CenterView = 'graph' | 'file' | 'compare';
export type RightPanel = 'wip' | 'commit' | 'history';
export type MultiMode = 'windows' | 'tabs';
export type Selected =
  | { kind: 'work'; path: string; section: Section | null }
  | { kind: 'commit'; path: string; hash: string; status: string };

export type Settings = Record<string, unknown> & {
  theme?: string;
  view_mode?: string;
  changes_layout?: string;
};
export type UIState = Record<string, unknown>;
export interface AccountPrefs {
  default: string | null;
  byRepo: Record<string, string>;
}
export interface Toast {
  kind: 'info' | 'error';
  text: string;
}
export interface PromptRecord {
  title: string;
  label?: string;
  value: string;
  placeholder?: string;
  confirmLabel: string;
  allowEmpty: boolean;
  resolve: (value: string | null) => void;
}
export interface OpenFile {
  path: string;
  draft: string | null;
  gotoLine?: number | null;
  [field: string]: unknown;
}
export interface Badge {
  dirty: number;
  ahead: number;
  behind: number;
}

export function initialSettings(): Settings {
  return { theme: DEFAULT_THEME, view_mode: 'unified', changes_layout: 'tree' };
}

export class AppState {
  // The frame.
  repos = $state<Repo[]>([]);
  activeRepoId = $state<string | null>(null);
  settings = $state<Settings>(initialSettings());
  ui = $state<UIState>({});
  ready = $state(false);
  busy = $state(false);
  busyAction = $state<string | null>(null);
  toast = $state<Toast | null>(null);
  prompt = $state<PromptRecord | null>(null);
  view = $state<'code' | 'prs'>('code');
  centerView = $state<CenterView>('graph');
  panel = $state<RightPanel>('wip');
  selected = $state<Selected | null>(null);
  navWidth = $state(NAV_DEFAULT);
  navVisible = $state(true);
  rightWidth = $state(RIGHT_DEFAULT);
  rightVisible = $state(true);
  theme = $state(DEFAULT_THEME);
  showGravatar = $state(true);
  multiMode = $state<MultiMode>('windows');
  openTabs = $state<string[]>([]);

  // Repositories, working tree and commit.
  status = $state<StatusResult | null>(null);
  badges = $state<Record<string, Badge>>({});
  changesLayout = $state<'flat' | 'tree'>('tree');
  expandedDirs = $state<string[]>([]);

  // History, graph and diffs.
  commits = $state.raw<Commit[]>([]);
  unpushed = $state<string[]>([]);
  selectedCommit = $state<Commit | null>(null);
  commitFiles = $state<CommitFile[]>([]);
  fileHistory = $state<{ path: string; commits: Commit[]; loading: boolean } | null>(null);
  compare = $state<{ base: string; target: string; files: DiffFile[] } | null>(null);
  showGraph = $state(true);
  dateFormat = $state<'relative' | 'absolute'>('relative');
  showAvatars = $state(true);
  graphAllBranches = $state(false);

  // Branches, remotes and operations.
  branches = $state<BranchInfo[]>([]);
  ab = $state<AheadBehind | null>(null);
  opState = $state<OpState | null>(null);
  stashes = $state<Stash[]>([]);
  tags = $state<Tag[]>([]);
  selectedBranch = $state<{ name: string; remote: boolean } | null>(null);
  autoFetch = $state(true);
  autoFetchMinutes = $state(DEFAULT_AUTOFETCH_MINUTES);
  pullMode = $state<'ff' | 'ff-only' | 'rebase'>('ff');
  switchConflict = $state<{ branch: string; files: string[] } | null>(null);

  // Files, editor and search.
  tree = $state.raw<TreeFile[]>([]);
  sidebarMode = $state<'refs' | 'files' | 'search'>('refs');
  openFiles = $state<OpenFile[]>([]);
  activeFile = $state<string | null>(null);
  explorerDirs = $state<string[]>([]);
  explorerDensity = $state<'compact' | 'modern'>('modern');
  showIgnored = $state(true);
  pendingDirs = $state<string[]>([]);
  searchQuery = $state('');
  searchOpts = $state({ caseSensitive: false, regex: false, wholeWord: false });
  searchResult = $state.raw<GrepResult | null>(null);
  searchLoading = $state(false);
  searchError = $state<string | null>(null);
  quickOpen = $state(false);
  editorReload = $state({ path: '', n: 0 });
  formatOnSave = $state(false);
  indentWidth = $state(2);
  indentSpaces = $state(true);
  editorWrap = $state(false);
  editorFontSize = $state(13);
  diffMode = $state<'unified' | 'split'>('unified');
  viewerMode = $state<'diff' | 'file'>('diff');

  // Pull requests and accounts.
  prs = $state<PullRequest[]>([]);
  prsLoaded = $state(false);
  prsLoading = $state(false);
  prsError = $state<string | null>(null);
  prProvider = $state<Provider | null>(null);
  selectedPr = $state<PrDetail | null>(null);
  prFiles = $state<PrFile[]>([]);
  ghInfo = $state<GhInfo | null>(null);
  accountPrefs = $state<AccountPrefs>({ default: null, byRepo: {} });
  accountFix = $state<{
    repoPath: string; action: string; owner: string; host: string;
    active: string | null; candidates: string[]; message: string;
  } | null>(null);
}

export const app = new AppState();

export function activeRepo(): Repo | undefined {
  return app.repos.find((r) => r.id === app.activeRepoId);
}

// ---- repository generation ----------------------------------------------
// Bumped whenever the window's repository changes, so answers to requests
// made for the previous repository can be recognised and dropped.
let repoEpoch = 0;
export function bumpRepoEpoch(): void {
  repoEpoch++;
}
export function currentRepoEpoch(): number {
  return repoEpoch;
}
// Taken when a request for the active repository starts; answers true while
// the window still shows that repository, so a late answer can be dropped.
export function repoGuard(): () => boolean {
  const at = repoEpoch;
  return () => at === repoEpoch;
}

// ---- the stored keys ------------------------------------------------------

type StoredKey = 'repos' | 'settings' | 'ui' | 'accountPrefs';

let store: StoreHandle | null = null;
let opening: Promise<StoreHandle> | null = null;
let listening = false;
let pinned = false;
// What this window last read or wrote per key, and what other windows wrote
// since: the next write of that key merges the two.
const base = new Map<StoredKey, unknown>();
const remote = new Map<StoredKey, unknown>();
let writeFailing = false;

export function isRepoWindow(): boolean {
  return pinned;
}

async function getStore(): Promise<StoreHandle> {
  if (store) return store;
  if (!opening) {
    opening = openStore(STORE_FILE, AUTOSAVE_MS).then(
      (s) => {
        store = s;
        opening = null;
        listenForOtherWindows();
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

function listenForOtherWindows(): void {
  if (listening) return;
  listening = true;
  onStoreChanged((change: StoreChange) => {
    if (change.path && !change.path.endsWith(STORE_FILE)) return;
    const key = change.key as StoredKey | null;
    if (key === null) return;
    if (key !== 'repos' && key !== 'settings' && key !== 'ui' && key !== 'accountPrefs') return;
    remote.set(key, change.exists ? structuredClone(change.value) : undefined);
  }).catch(() => {
    listening = false;
  });
}

function currentValue(key: StoredKey): unknown {
  switch (key) {
    case 'repos': return $state.snapshot(app.repos);
    case 'settings': return $state.snapshot(app.settings);
    case 'ui': return $state.snapshot(app.ui);
    case 'accountPrefs': return $state.snapshot(app.accountPrefs);
  }
}

function takeMerged(key: StoredKey, value: unknown): void {
  switch (key) {
    case 'repos': if (Array.isArray(value)) app.repos = readRepos(value); break;
    case 'settings': if (isObject(value)) app.settings = value as Settings; break;
    case 'ui': if (isObject(value)) app.ui = value; break;
    case 'accountPrefs': if (isObject(value)) app.accountPrefs = readAccountPrefs(value); break;
  }
}

function reportWriteFailure(e: unknown): void {
  if (writeFailing) return;
  writeFailing = true;
  const msg = typeof e === 'object' && e !== null && 'message' in e ? String((e as { message: unknown }).message) : String(e);
  notify('error', `Couldn't save your changes to ${STORE_FILE}.\n\n${msg}`);
}

async function persist(key: StoredKey): Promise<void> {
  let s: StoreHandle;
  try {
    s = await getStore();
  } catch (e) {
    reportWriteFailure(e);
    return;
  }
  let value = currentValue(key);
  if (remote.has(key)) {
    value = merge3(base.get(key), value, remote.get(key));
    remote.delete(key);
    takeMerged(key, value);
    value = currentValue(key);
  }
  base.set(key, structuredClone(value));
  s.set(key, value).then(
    () => { writeFailing = false; },
    reportWriteFailure,
  );
}

export const persistRepos = () => persist('repos');
export const persistSettings = () => persist('settings');
export const persistUI = () => persist('ui');
export const persistAccountPrefs = () => persist('accountPrefs');

// ---- reading what is stored -------------------------------------------------

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function readRepos(v: unknown[]): Repo[] {
  return v.filter(
    (r): r is Repo => isObject(r) && typeof r.id === 'string' && typeof r.path === 'string'
      && typeof r.display_name === 'string',
  );
}

function readAccountPrefs(v: Record<string, unknown>): AccountPrefs {
  const byRepo: Record<string, string> = {};
  if (isObject(v.byRepo)) {
    for (const [k, name] of Object.entries(v.byRepo)) if (typeof name === 'string') byRepo[k] = name;
  }
  return { default: typeof v.default === 'string' ? v.default : null, byRepo };
}

// A stored value of another type than the field's means its default: a
// damaged file must not break the page.
function pick<T>(source: Record<string, unknown>, key: string, fallback: T): T {
  const v = source[key];
  if (v === undefined || v === null) return fallback;
  if (Array.isArray(fallback)) return (Array.isArray(v) ? v : fallback) as T;
  return (typeof v === typeof fallback ? v : fallback) as T;
}

function applyStoredValues(): void {
  const s = app.settings as Record<string, unknown>;
  const u = app.ui;
  app.diffMode = pick(s, 'view_mode', 'unified') as typeof app.diffMode;
  app.changesLayout = pick(s, 'changes_layout', 'tree') as typeof app.changesLayout;
  app.theme = pick(s, 'theme', DEFAULT_THEME);
  app.showGraph = pick(s, 'show_graph', true);
  app.dateFormat = pick(s, 'date_format', 'relative') as typeof app.dateFormat;
  app.showAvatars = pick(s, 'show_avatars', true);
  app.showGravatar = pick(s, 'show_gravatar', true);
  app.multiMode = pick(s, 'multi_mode', 'windows') as MultiMode;
  app.pullMode = pick(s, 'pull_mode', 'ff') as typeof app.pullMode;
  app.autoFetch = pick(s, 'auto_fetch', true);
  app.autoFetchMinutes = pick(s, 'autofetch_interval', DEFAULT_AUTOFETCH_MINUTES);
  app.graphAllBranches = pick(s, 'graph_all_branches', false);
  app.expandedDirs = pick<string[]>(u, 'expanded_dirs', []);
  app.explorerDirs = pick<string[]>(u, 'explorer_dirs', []);
  app.sidebarMode = pick(u, 'sidebar_mode', 'refs') as typeof app.sidebarMode;
  app.formatOnSave = pick(s, 'format_on_save', false);
  app.indentWidth = pick(s, 'indent_width', 2);
  app.indentSpaces = pick(s, 'indent_spaces', true);
  app.editorWrap = pick(s, 'editor_wrap', false);
  app.editorFontSize = pick(s, 'editor_font_size', 13);
  app.explorerDensity = pick(s, 'explorer_density', 'modern') as typeof app.explorerDensity;
  app.showIgnored = pick(s, 'show_ignored', true);
  app.navWidth = u.nav_width == null ? NAV_DEFAULT : clampPane(u.nav_width, NAV_MIN, NAV_MAX);
  app.navVisible = pick(u, 'nav_visible', true);
  app.rightWidth = u.right_width == null ? RIGHT_DEFAULT : clampPane(u.right_width, RIGHT_MIN, RIGHT_MAX);
  app.rightVisible = pick(u, 'right_visible', true);
}

export function chooseActiveRepo(repos: Repo[], repoParam: string | null, lastActive: unknown): { id: string | null; pinned: boolean } {
  if (repoParam && repos.some((r) => r.id === repoParam)) return { id: repoParam, pinned: true };
  if (typeof lastActive === 'string' && repos.some((r) => r.id === lastActive)) return { id: lastActive, pinned: false };
  return { id: repos.length > 0 ? repos[0].id : null, pinned: false };
}

function repoParam(): string | null {
  if (typeof location === 'undefined') return null;
  return new URLSearchParams(location.search).get('repo');
}

async function readKey(s: StoreHandle, key: StoredKey): Promise<unknown> {
  const { exists, value } = await s.get(key);
  return exists ? structuredClone(value) : null;
}

// ---- hooks of the other areas ----------------------------------------------
// The frame calls these at start and on focus; each area installs its own.

export interface StartHooks {
  refresh: () => Promise<void>;
  refreshBadges: () => Promise<void>;
  refreshGhAccounts: () => Promise<void>;
  startAutoFetch: () => void;
}
const hooks: StartHooks = {
  refresh: async () => {},
  refreshBadges: async () => {},
  refreshGhAccounts: async () => {},
  startAutoFetch: () => {},
};
export function installHooks(h: Partial<StartHooks>): void {
  Object.assign(hooks, h);
}
export const refresh = () => hooks.refresh();
export const refreshBadges = () => hooks.refreshBadges();
export const refreshGhAccounts = () => hooks.refreshGhAccounts();
export const startAutoFetch = () => hooks.startAutoFetch();

// ---- start of the page -------------------------------------------------------

export async function init(): Promise<void> {
  try {
    const s = await getStore();
    const repos = await readKey(s, 'repos');
    app.repos = Array.isArray(repos) ? readRepos(repos) : [];
    const settings = await readKey(s, 'settings');
    if (isObject(settings)) app.settings = settings as Settings;
    const ui = await readKey(s, 'ui');
    if (isObject(ui)) app.ui = ui;
    const prefs = await readKey(s, 'accountPrefs');
    if (isObject(prefs)) app.accountPrefs = readAccountPrefs(prefs);
    // What this window now holds is what its later writes are measured against.
    for (const key of ['repos', 'settings', 'ui', 'accountPrefs'] as const) base.set(key, structuredClone(currentValue(key)));
    void refreshGhAccounts();
    applyStoredValues();
    applyTheme(app.theme);
    const choice = chooseActiveRepo(app.repos, repoParam(), app.ui.last_active_repo_id);
    app.activeRepoId = choice.id;
    pinned = choice.pinned;
    if (choice.id !== null) app.openTabs = [choice.id];
  } catch (e) {
    console.warn('persistence unavailable:', e);
  }
  app.ready = true;
  if (app.activeRepoId !== null) await refresh();
  void refreshBadges();
  startAutoFetch();
  installAutoRefresh();
}

let autoRefreshInstalled = false;
let lastAutoRefresh = 0;

export function focusRefreshCheck(now: number): boolean {
  if (app.busy || app.activeRepoId === null) return false;
  if (now - lastAutoRefresh < FOCUS_REFRESH_GAP_MS) return false;
  lastAutoRefresh = now;
  void refresh();
  void refreshBadges();
  return true;
}

function installAutoRefresh(): void {
  if (autoRefreshInstalled || typeof window === 'undefined') return;
  autoRefreshInstalled = true;
  window.addEventListener('focus', () => focusRefreshCheck(Date.now()));
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') focusRefreshCheck(Date.now());
  });
}

// For tests: a fresh module state.
export function resetStoreForTests(): void {
  store = null;
  opening = null;
  listening = false;
  pinned = false;
  base.clear();
  remote.clear();
  writeFailing = false;
  lastAutoRefresh = 0;
  repoEpoch = 0;
  const fresh = new AppState() as unknown as Record<string, unknown>;
  const names = [...Object.keys(fresh), ...Object.getOwnPropertyNames(AppState.prototype)];
  for (const k of names) if (k !== 'constructor') (app as unknown as Record<string, unknown>)[k] = fresh[k];
}
