import { afterEach, beforeEach, vi } from 'vitest';
import {
  dismissToast,
  resetPersistForTests,
  resetSettingsForTests,
  resetStateForTests,
  resetWorktreeForTests,
  setPinned,
} from '../store.svelte';
import { init as initWith, resetBootForTests, type StartDeps } from '../boot.svelte';
import { resetNetHooks } from '../store/net-hooks';
import type { FileEntry, Repo, StatusResult } from '../core/types';

// A stand-in for the shell's bridge in tests: an in-memory store file and a
// record of every call.
export interface FakeShell {
  file: Record<string, unknown>;
  calls: { name: string; args: Record<string, unknown> }[];
  fail: Set<string>;
  listeners: Map<string, ((payload: unknown) => void)[]>;
  answers: Record<string, (args: Record<string, unknown>) => unknown>;
  emit(event: string, payload: unknown): void;
}

export function installFakeShell(file: Record<string, unknown> = {}): FakeShell {
  const shell: FakeShell = {
    file,
    calls: [],
    fail: new Set(),
    listeners: new Map(),
    answers: {},
    emit(event, payload) {
      for (const h of this.listeners.get(event) ?? []) h(payload);
    },
  };
  (globalThis as Record<string, unknown>).__BRIMWATER__ = {
    label: 'main',
    invoke: async (name: string, args: Record<string, unknown>) => {
      shell.calls.push({ name, args });
      if (shell.fail.has(name)) throw { kind: 'parse', message: `${name} failed` };
      if (shell.answers[name]) return shell.answers[name](args);
      switch (name) {
        case 'store.open':
          return 1;
        case 'store.get': {
          const key = args.key as string;
          return { exists: key in shell.file, value: key in shell.file ? shell.file[key] : null };
        }
        case 'store.set':
          shell.file[args.key as string] = args.value;
          return null;
        default:
          throw `Command ${name} not found`;
      }
    },
    listen: async (event: string, handler: (payload: unknown) => void) => {
      shell.listeners.set(event, [...(shell.listeners.get(event) ?? []), handler]);
      return async () => {};
    },
  };
  return shell;
}

// jsdom lays nothing out: views under test see no size change and a fixed
// height for every element (undone by vi.restoreAllMocks and vi.unstubAllGlobals).
export function stubLayout(height = 600): void {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(height);
}

export function removeFakeShell(): void {
  delete (globalThis as Record<string, unknown>).__BRIMWATER__;
}

export const flush = () => new Promise((r) => setTimeout(r, 0));

export const repo = (id: string): Repo => ({ id, path: `/w/${id}`, display_name: id });

export const entry = (path: string, status = 'M', orig_path: string | null = null): FileEntry => ({
  path,
  status,
  orig_path,
});

// A clean repository on "main"; tests name only what differs.
export const statusOf = (over: Partial<StatusResult> = {}): StatusResult => ({
  branch: 'main',
  upstream: null,
  oid: null,
  ahead: 0,
  behind: 0,
  detached: false,
  staged: [],
  unstaged: [],
  untracked: [],
  conflicts: [],
  ...over,
});

// What a quiet repository answers to each read of a refresh.
export function refreshReads(over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    get_status: statusOf(),
    list_branches: [],
    ahead_behind: { ahead: 0, behind: 0, has_upstream: false },
    list_tree: [],
    get_log: [],
    list_stashes: [],
    list_tags: [],
    unpushed_commits: [],
    operation_state: null,
    ...over,
  };
}

export const REFRESH_READS = Object.keys(refreshReads());

export function answerRefreshReads(shell: FakeShell, over: Record<string, unknown> = {}): void {
  for (const [name, value] of Object.entries(refreshReads(over))) shell.answers[name] = () => value;
}

// A fresh page for each test: state, persistence and settings as at start,
// no toast, and start-up hooks that do nothing (returned, to be replaced).
export function resetPageForTests(): StartDeps {
  resetStateForTests();
  resetPersistForTests();
  resetSettingsForTests();
  resetWorktreeForTests();
  setPinned(false);
  dismissToast();
  resetNetHooks();
  const deps: StartDeps = {
    refresh: async () => {},
    refreshBadges: async () => {},
    refreshGhAccounts: async () => {},
    startAutoFetch: () => {},
    reposChangedElsewhere: async () => {},
  };
  resetBootForTests(deps);
  return deps;
}

// A fresh page before each test of the start and persistence: `init` with
// stand-in areas that a test may replace (`installHooks`).
export function usePageStart(): { init: () => Promise<void>; installHooks: (h: Partial<StartDeps>) => void } {
  let deps: StartDeps;
  beforeEach(() => {
    deps = resetPageForTests();
  });
  afterEach(() => {
    removeFakeShell();
    vi.useRealTimers();
  });
  return {
    init: () => initWith(deps),
    installHooks: (h) => {
      Object.assign(deps, h);
    },
  };
}
