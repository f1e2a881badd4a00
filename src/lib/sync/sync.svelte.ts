// Fetch, pull and push, and background fetch. Named `fetchRepo`, never
// `fetch`, so the global stays reachable. Their words are in op-texts.ts.
import { api } from '../core/api';
import { latestOnly } from '../kit/latest';
import { actionOnActive, type RepoAction } from '../store/frame.svelte';
import { beforeNetwork, runNet } from '../store/net-hooks';
import { prefs, setSetting } from '../store/settings.svelte';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import { fetchedToast, pulledToast, pushedToast, updateRefusal, UP_TO_DATE } from './op-texts';

export type PullMode = 'ff' | 'ff-only' | 'rebase';

// Makes the repository's hosting account active, then runs `work` in
// `runNet` (the busy flag with the action's name for the spinner; a failure
// goes to the account fix, else one error toast), then refreshes. `again`
// repeats this very call, for the account fix's retry. What comes of it is
// the repository's it ran on: its toast shows wherever the window is, and it
// is read again now when shown, else on its next show. An action the window
// left before it began is not begun.
async function netAction(
  name: string,
  again: () => Promise<void>,
  work: (path: string, on: RepoAction) => Promise<void>,
): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  await beforeNetwork();
  if (on.shown()) await netRun(on, name, again, work);
}

async function netRun(
  on: RepoAction,
  name: string,
  again: () => Promise<void>,
  work: (path: string, on: RepoAction) => Promise<void>,
): Promise<void> {
  await runNet(name, on, () => work(on.repo.path, on), again);
  await on.refresh();
}

export function fetchRepo(): Promise<void> {
  return netAction('fetch', fetchRepo, async (path, on) => {
    const out = (await api.fetch(path)).trim();
    on.notify('info', fetchedToast(out));
  });
}

export function pull(mode?: PullMode, autostash = false): Promise<void> {
  const m = mode ?? prefs.pullMode;
  return netAction(
    'pull',
    () => pull(mode, autostash),
    async (path, on) => {
      const out = (await api.pull(path, m, autostash)).trim();
      on.notify('info', pulledToast(out));
    },
  );
}

// The top bar's Update: refuses the states where a pull would only confuse.
export async function update(): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  const op = app.repo.opState;
  if (op) return notify('error', updateRefusal.operation(op.kind));
  const s = app.repo.status;
  if (s?.detached) return notify('error', updateRefusal.detached);
  if (!s || !s.branch) return notify('error', updateRefusal.noBranch);
  if (!s.upstream) {
    await quietFetch();
    await on.refresh();
    return on.notify('info', updateRefusal.noUpstream(s.branch));
  }
  await pull(prefs.pullMode, true);
}

export async function setPullMode(mode: PullMode, runIt = true): Promise<void> {
  await setSetting('pullMode', mode);
  if (runIt) await pull(mode, false);
}

// origin/feat/x gives feat/x.
export function upstreamBranch(upstream: string): string {
  const i = upstream.indexOf('/');
  return i < 0 ? upstream : upstream.slice(i + 1);
}

const remoteReads = latestOnly();

// Whether the repository has a remote to push to, kept in
// `app.repo.hasRemote`. A remote-tracking branch or an upstream tells at
// once; without either, git is asked for origin, where a first push goes.
// A read that fails leaves it unknown, and Push stays offered.
export async function readRemote(): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const view = app.repo;
  const turn = remoteReads.begin();
  if (view.status?.upstream || view.branches.some((b) => b.is_remote)) {
    view.hasRemote = true;
    return;
  }
  const live = repoGuard();
  let has: boolean | null = null;
  try {
    has = (await api.repoProvider(repo.path)).provider !== 'none';
  } catch {
    // Unknown: the push itself will tell.
  }
  if (live() && turn()) view.hasRemote = has;
}

export async function push(): Promise<void> {
  const on = actionOnActive();
  if (!on) return;
  // The status read after the account is set is the one the push decides on.
  await beforeNetwork();
  if (!on.shown()) return;
  const s = app.repo.status;
  const ab = app.repo.ab;
  const onBranch = !!s && !!s.branch && !s.detached;
  const stray = onBranch && !!s!.upstream && upstreamBranch(s!.upstream) !== s!.branch;
  if (s?.upstream && !stray && !s.detached && ab && ab.ahead === 0) {
    return notify('info', 'Nothing to push — already up to date');
  }
  const withUpstream = (onBranch && !s!.upstream) || stray;
  const branch = s?.branch ?? null;
  const dest = branch ? `to ${branch}` : 'to remote';
  await netRun(on, 'push', push, async (path) => {
    const out = (withUpstream ? await api.push(path, true, 'origin', branch!) : await api.push(path, false)).trim();
    const toast = pushedToast(out, branch, dest, stray ? s!.upstream : null);
    on.notify(toast.kind, toast.text);
  });
}

export function pushBranch(name: string): Promise<void> {
  return netAction(
    'push',
    () => pushBranch(name),
    async (path, on) => {
      const out = (await api.pushBranch(path, 'origin', name)).trim();
      on.notify('info', UP_TO_DATE.test(out) ? `${name} is already up to date` : `Pushed ${name} to origin`);
    },
  );
}

export function updateBranch(name: string): Promise<void> {
  return netAction(
    'fetch',
    () => updateBranch(name),
    async (path, on) => {
      await api.updateBranch(path, 'origin', name);
      on.notify('info', `Updated ${name} from origin`);
    },
  );
}

// ---- background fetch -----------------------------------------------------

const MINUTE = 60_000;
let lastFetchAt = 0;
let autoFetchTimer: ReturnType<typeof setInterval> | undefined;
let focusListening = false;
// The repository paths with a quiet fetch under way: never two at once.
const fetching = new Set<string>();

export async function quietFetch(): Promise<boolean> {
  const repo = activeRepo();
  if (!repo || app.busy || fetching.has(repo.path)) return false;
  fetching.add(repo.path);
  try {
    await api.fetch(repo.path);
    lastFetchAt = Date.now();
    return true;
  } catch {
    return false;
  } finally {
    fetching.delete(repo.path);
  }
}

// The interval in minutes as each check reads it: a stored value that is not
// a number means the default, and it is never below one minute.
export function autoFetchGapMs(minutes: unknown): number {
  const m = typeof minutes === 'number' && Number.isFinite(minutes) ? minutes : 10;
  return Math.max(1, m) * MINUTE;
}

export async function maybeAutoFetch(): Promise<void> {
  if (!prefs.autoFetch || !app.ready || app.busy) return;
  if (lastFetchAt !== 0 && Date.now() - lastFetchAt < autoFetchGapMs(prefs.autoFetchMinutes)) return;
  const on = actionOnActive();
  if ((await quietFetch()) && on) await on.refresh();
}

export function onWindowFocus(): void {
  void maybeAutoFetch();
}

export function stopAutoFetch(): void {
  if (autoFetchTimer !== undefined) clearInterval(autoFetchTimer);
  autoFetchTimer = undefined;
  if (focusListening && typeof window !== 'undefined') window.removeEventListener('focus', onWindowFocus);
  focusListening = false;
}

export function startAutoFetch(): void {
  stopAutoFetch();
  if (!prefs.autoFetch) return;
  autoFetchTimer = setInterval(() => void maybeAutoFetch(), MINUTE);
  if (typeof window !== 'undefined') {
    window.addEventListener('focus', onWindowFocus);
    focusListening = true;
  }
}

export async function setAutoFetch(on: boolean): Promise<void> {
  await setSetting('autoFetch', on);
  startAutoFetch();
}

// For tests.
export function resetSyncForTests(): void {
  stopAutoFetch();
  lastFetchAt = 0;
  fetching.clear();
}
export const autoFetchRunning = () => autoFetchTimer !== undefined;
