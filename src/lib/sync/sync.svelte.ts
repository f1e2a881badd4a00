// Fetch, pull and push, and background fetch. Named `fetchRepo`, never
// `fetch`, so the global stays reachable.
import { api, asGitError } from '../core/api';
import { opLabel } from './operations.svelte';
import { prefs, setSetting } from '../store/settings.svelte';
import { activeRepo, app, repoGuard } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import { refresh } from '../worktree/worktree.svelte';

export type PullMode = 'ff' | 'ff-only' | 'rebase';

// The way a fetch, pull or push is run: the busy flag with the action's name
// for the spinner, and one error toast for a failure. The account fix of the
// hosting tool is not there yet, so every failure goes to the toast.
export async function runNet<T>(action: string, work: () => Promise<T>): Promise<T | undefined> {
  app.busyAction = action;
  app.busy = true;
  try {
    return await work();
  } catch (e) {
    notify('error', asGitError(e).message);
    return undefined;
  } finally {
    app.busy = false;
    app.busyAction = null;
  }
}

const UP_TO_DATE = /up.to.date/i;

// Runs `work` in `runNet` for the active repository, then refreshes. An
// answer that arrives after the window moved to another repository is dropped:
// neither its toast nor a refresh belongs to the repository shown now.
async function netAction(name: string, work: (path: string, live: () => boolean) => Promise<void>): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const live = repoGuard();
  await runNet(name, () => work(repo.path, live));
  if (live()) await refresh();
}

export function fetchRepo(): Promise<void> {
  return netAction('fetch', async (path, live) => {
    const out = (await api.fetch(path)).trim();
    if (!live()) return;
    if (out === '') return notify('info', 'Already up to date');
    const n = out.split('\n').filter((l) => l.includes('->') || l.includes('[new')).length;
    notify('info', n > 0 ? `Fetched — ${n} ref${n === 1 ? '' : 's'} updated` : 'Fetched');
  });
}

export function pull(mode?: PullMode, autostash = false): Promise<void> {
  const m = mode ?? prefs.pullMode;
  return netAction('pull', async (path, live) => {
    const out = (await api.pull(path, m, autostash)).trim();
    if (!live()) return;
    if (UP_TO_DATE.test(out)) return notify('info', 'Already up to date');
    notify(
      'info',
      out
        .split('\n')
        .map((l) => l.trim())
        .find((l) => l !== '') ?? 'Pulled',
    );
  });
}

// The top bar's Update: refuses the states where a pull would only confuse.
export async function update(): Promise<void> {
  if (!activeRepo()) return;
  const op = app.repo.opState;
  if (op) return notify('error', `There's a ${opLabel(op.kind)} in progress. Finish or abort it before updating.`);
  const s = app.repo.status;
  if (s?.detached) {
    return notify(
      'error',
      "You're on a detached commit, not a branch — there's nothing to update. Check out a branch first.",
    );
  }
  if (!s || !s.branch) return notify('error', 'No branch is checked out.');
  if (!s.upstream) {
    const live = repoGuard();
    await quietFetch();
    if (!live()) return;
    await refresh();
    return notify(
      'info',
      `${s.branch} isn't tracking a remote branch yet, so there's nothing to pull. Push it to create one.`,
    );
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

const REFUSAL_WORDS = /\b(rejected|denied|declined|protected|blocked|forbidden)\b/i;
const REJECTED_MARK = /!\s*\[rejected\]|\[remote rejected\]/i;

function escapeRe(s: string): RegExp {
  return new RegExp(s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'gi');
}

// Whether a push answer says the remote refused. Only the lines where git or
// the remote speak of the outcome count ("remote:", "error:", git's "!" status
// mark), and the pushed branch's name and the remote's address are taken out
// of them first: a successful push of `fix-blocked-login`, or to
// `…/protected.git`, is no refusal.
export function isPushRejected(output: string, branch?: string | null, remoteUrl?: string | null): boolean {
  const names = [remoteUrl, branch].filter((n): n is string => !!n && n.trim() !== '');
  for (const raw of output.split('\n')) {
    const line = raw.trim();
    const bang = /^!/.test(line);
    if (!bang && !/^(remote:|error:)/i.test(line)) continue;
    let text = line;
    for (const n of names) text = text.replace(escapeRe(n), ' ');
    // An address (a pull-request link, an scp-style remote) names the
    // repository, never the outcome.
    text = text.replace(/[a-z][a-z0-9+.-]*:\/\/\S+|\S+@\S+:\S+/gi, ' ');
    if (REJECTED_MARK.test(text) || REFUSAL_WORDS.test(text)) return true;
  }
  return false;
}

const PROGRESS = /^(enumerating|counting|compressing|writing|total|delta|resolving) /i;
const TELLING = /rejected|denied|declined|protected|blocked|forbidden|error|hook/i;

// The most telling line of a push answer. The remote's address is not read
// for the telling words: a remote at `…/protected.git` names no refusal.
export function firstRemoteLine(output: string): string {
  const lines = output
    .split('\n')
    .map((l) => (l.startsWith('remote:') ? l.slice(7).trimStart() : l).trim())
    .filter((l) => l !== '' && !PROGRESS.test(l));
  const url = originUrl(output);
  const telling = (l: string) => TELLING.test(url ? l.replace(escapeRe(url), ' ') : l);
  return lines.find(telling) ?? lines[0] ?? '';
}

const MOVED = /repository moved|repository has moved|repository renamed|use the new location/i;

export async function push(): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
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
  await netAction('push', async (path, live) => {
    const out = (withUpstream ? await api.push(path, true, 'origin', branch!) : await api.push(path, false)).trim();
    if (!live()) return;
    if (isPushRejected(out, branch, originUrl(out))) {
      return notify('error', firstRemoteLine(out) || 'Push was rejected by the remote');
    }
    if (UP_TO_DATE.test(out)) return notify('info', 'Already up to date');
    if (MOVED.test(out)) {
      return notify(
        'info',
        `Pushed ${dest}.\nHeads up: this repo has moved on the server — your "origin" URL is the old one. Update it to silence this notice.`,
      );
    }
    if (stray) return notify('info', `Pushed ${dest} and set it as upstream (this branch was tracking ${s!.upstream})`);
    notify('info', `Pushed ${dest}`);
  });
}

// The remote's address as git names it in its "To <address>" line.
function originUrl(output: string): string | null {
  const m = /^To (.+)$/m.exec(output);
  return m ? m[1].trim() : null;
}

export function pushBranch(name: string): Promise<void> {
  return netAction('push', async (path, live) => {
    const out = (await api.pushBranch(path, 'origin', name)).trim();
    if (!live()) return;
    notify('info', UP_TO_DATE.test(out) ? `${name} is already up to date` : `Pushed ${name} to origin`);
  });
}

export function updateBranch(name: string): Promise<void> {
  return netAction('fetch', async (path, live) => {
    await api.updateBranch(path, 'origin', name);
    if (live()) notify('info', `Updated ${name} from origin`);
  });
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
  const live = repoGuard();
  if ((await quietFetch()) && live()) await refresh();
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
