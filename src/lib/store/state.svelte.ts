// The window's state: the frame's fields in `app`, and the view of the
// repository this window shows in `app.repo`. Everything that belongs to one
// repository lives in `RepoView`, so switching repository is one assignment
// and no reset list can forget a field. Window-wide fields of an area live in
// that area's module; each area's part of the repository view is a slice
// defined in the area's folder.
import type {
  AheadBehind,
  BranchInfo,
  Commit,
  OpState,
  Repo,
  Section,
  Stash,
  StatusResult,
  Tag,
  TreeFile,
} from '../core/types';
import { DEFAULT_THEME } from '../kit/themes';
import { BranchSlice } from '../branches/slice.svelte';
import { EditorSlice } from '../editor/slice.svelte';
import { HistorySlice } from '../history/slice.svelte';
import { PrsSlice } from '../prs/slice.svelte';
import { SearchSlice } from '../search/slice.svelte';
import { uiDefault, type SidebarMode, type ViewerMode } from './ui-table';

export type { SidebarMode, ViewerMode } from './ui-table';
export type { AccountFix } from '../prs/slice.svelte';

export type CenterView = 'graph' | 'file' | 'compare';
export type RightPanel = 'wip' | 'commit' | 'history';
export type Workspace = 'code' | 'prs';
export type Selected =
  | { kind: 'work'; path: string; section: Section | null }
  | { kind: 'commit'; path: string; hash: string; status: string };

export interface Badge {
  dirty: number;
  ahead: number;
  behind: number;
}

export interface AccountPrefs {
  default: string | null;
  byRepo: Record<string, string>;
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

// The dialogs the frame opens; each is shown while `app.dialog` names it.
export type DialogName = 'preferences' | 'clone' | 'createPr';

// The persisted preferences under "settings": every key is optional, absent
// until first set. The settings table (settings.svelte.ts) gives each its field.
export interface Settings {
  theme?: string;
  multi_mode?: string;
  show_gravatar?: boolean;
  changes_layout?: string;
  view_mode?: string;
  show_graph?: boolean;
  date_format?: string;
  show_avatars?: boolean;
  graph_all_branches?: boolean;
  pull_mode?: string;
  auto_fetch?: boolean;
  autofetch_interval?: number;
  format_on_save?: boolean;
  indent_width?: number;
  indent_spaces?: boolean;
  editor_wrap?: boolean;
  editor_font_size?: number;
  explorer_density?: string;
  show_ignored?: boolean;
}

// The persisted layout state under "ui".
export type UIState = Record<string, unknown>;

// The state of the repository the window shows. Lists the core answers whole
// are raw: they are replaced, never edited in place.
export class RepoView {
  // Written together by the refresh.
  status = $state.raw<StatusResult | null>(null);
  opState = $state.raw<OpState | null>(null);
  branches = $state.raw<BranchInfo[]>([]);
  ab = $state.raw<AheadBehind | null>(null);
  tree = $state.raw<TreeFile[]>([]);
  // Whether `tree` holds a read of the repository: it is read only while a
  // view wants it (see `treeWanted`), else it is left empty.
  treeRead = $state(false);
  // Why the last read of the tree failed; cleared by the next that works.
  treeError = $state<string | null>(null);
  commits = $state.raw<Commit[]>([]);
  stashes = $state.raw<Stash[]>([]);
  tags = $state.raw<Tag[]>([]);
  unpushed = $state.raw<string[]>([]);
  // Whether there is a remote to push to; null until known (`readRemote`).
  hasRemote = $state<boolean | null>(null);
  // Counts the refreshes stored and the hunk actions done. A list equal to
  // the one shown keeps its object (nothing repaints), so what must follow
  // the files themselves (the file viewer, a clean editor's disk check)
  // re-reads on this count instead.
  reads = $state(0);

  // Where the window looks.
  view = $state<Workspace>('code');
  centerView = $state<CenterView>('graph');
  panel = $state<RightPanel>('wip');
  selected = $state<Selected | null>(null);

  // Each area's part.
  history = new HistorySlice();
  branch = new BranchSlice();
  search = new SearchSlice();
  prs = new PrsSlice();
  editor = new EditorSlice();
}

export function freshRepoView(): RepoView {
  return new RepoView();
}

// What a first start holds before anything is stored.
export function initialSettings(): Settings {
  return { theme: DEFAULT_THEME, view_mode: 'unified', changes_layout: 'tree' };
}

export class AppState {
  repos = $state<Repo[]>([]);
  activeRepoId = $state<string | null>(null);
  // The repository's view; replaced whole by `switchRepo`.
  repo = $state.raw<RepoView>(freshRepoView());
  settings = $state<Settings>(initialSettings());
  ui = $state<UIState>({});
  accountPrefs = $state<AccountPrefs>({ default: null, byRepo: {} });
  ready = $state(false);
  busy = $state(false);
  busyAction = $state<string | null>(null);
  dialog = $state<DialogName | null>(null);
  prompt = $state<PromptRecord | null>(null);
  theme = $state(DEFAULT_THEME);
  badges = $state<Record<string, Badge>>({});
  openTabs = $state<string[]>([]);
  // Window layout, described in the table of ui-table.ts.
  sidebarMode = $state<SidebarMode>(uiDefault('sidebarMode'));
  quickOpen = $state(uiDefault('quickOpen'));
  viewerMode = $state<ViewerMode>(uiDefault('viewerMode'));
  expandedDirs = $state<string[]>(uiDefault('expandedDirs'));
  explorerDirs = $state<string[]>(uiDefault('explorerDirs'));
  navWidth = $state(uiDefault('navWidth'));
  navVisible = $state(uiDefault('navVisible'));
  rightWidth = $state(uiDefault('rightWidth'));
  rightVisible = $state(uiDefault('rightVisible'));
  // The side panes' widths as drawn: the chosen ones above, narrowed to
  // what the window leaves (never stored).
  navDrawn = $state(uiDefault('navWidth'));
  rightDrawn = $state(uiDefault('rightWidth'));
  lastActiveRepoId = $state<string | null>(uiDefault('lastActiveRepoId'));
}

export const app = new AppState();

export function activeRepo(): Repo | undefined {
  return app.repos.find((r) => r.id === app.activeRepoId);
}

// ---- repository generation ----------------------------------------------
// Bumped by every switch, a switch back to the same repository included: each
// builds a fresh view, so what an answer would write into the view it was
// asked for can be recognised and dropped. An action's outcome (its toast, the
// refresh after it) belongs to the repository, not the view: see `RepoAction`.
let generation = 0;

export function currentRepoGeneration(): number {
  return generation;
}

// Taken when a read for the active repository's view starts; answers true
// while that view is still the one shown.
export function repoGuard(): () => boolean {
  const at = generation;
  return () => at === generation;
}

// Makes `id` (or none) the window's repository with a fresh view of it.
export function switchRepo(id: string | null): void {
  generation++;
  app.activeRepoId = id;
  app.repo = freshRepoView();
}

// For tests: a fresh window state.
export function resetStateForTests(): void {
  generation = 0;
  const fresh = new AppState() as unknown as Record<string, unknown>;
  const target = app as unknown as Record<string, unknown>;
  const names = [...Object.keys(fresh), ...Object.getOwnPropertyNames(AppState.prototype)];
  for (const k of names) if (k !== 'constructor' && !k.startsWith('#')) target[k] = fresh[k];
}
