// Pull requests: the workspace switch, the list of the active repository and
// the one opened. Every answer belongs to the repository and the request it
// was asked for: one that arrives after a change of repository, a later load
// or another pull request opened is dropped.
import { api, asGitError } from '../core/api';
import { activeRepo, app, repoGuard, type Workspace } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import { ensureGhAccount } from './accounts.svelte';
import { providerMessage } from './rules';

// Counts the list loads, and the openings (a close or a new one included), so
// only the latest of each writes what it read.
let loadSerial = 0;
let openSerial = 0;
let reloadSerial = 0;
// The opening that set the busy flag; the latest clears it, also when it was dropped.
let busySerial = 0;

export async function loadPRs(force = false): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const prs = app.repo.prs;
  if (prs.loaded && !force) return;
  const fresh = repoGuard();
  const mine = ++loadSerial;
  const latest = () => fresh() && mine === loadSerial;
  prs.loading = true;
  prs.error = null;
  try {
    await ensureGhAccount();
    const provider = await api.repoProvider(repo.path);
    if (!latest()) return;
    prs.provider = provider;
    if (provider.provider !== 'github') {
      prs.list = [];
      prs.error = providerMessage(provider);
      prs.loaded = true;
      return;
    }
    const list = await api.prList(repo.path);
    if (!latest()) return;
    prs.list = list;
    prs.loaded = true;
  } catch (e) {
    if (!latest()) return;
    prs.error = asGitError(e).message;
    prs.loaded = true;
  } finally {
    // The flag is the repository's: a load superseded by a later one leaves it to that one.
    if (mine === loadSerial) prs.loading = false;
  }
}

export function setView(view: Workspace): void {
  app.repo.view = view;
  if (view === 'prs') {
    closePR();
    void loadPRs();
  }
}

export async function selectPR(number: number): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const fresh = repoGuard();
  const view = app.repo;
  view.view = 'prs';
  closePR();
  const mine = openSerial;
  const current = () => fresh() && mine === openSerial;
  const busyMine = ++busySerial;
  app.busy = true;
  try {
    await ensureGhAccount();
    const [detail, files] = await Promise.all([api.prView(repo.path, number), api.prFiles(repo.path, number)]);
    if (!current()) return;
    view.prs.selected = detail;
    view.prs.files = files;
  } catch (e) {
    if (current()) notify('error', asGitError(e).message);
  } finally {
    if (busyMine === busySerial) app.busy = false;
  }
}

export async function reloadSelectedPr(): Promise<void> {
  const repo = activeRepo();
  const prs = app.repo.prs;
  const open = prs.selected;
  if (!repo || !open) return;
  const fresh = repoGuard();
  const opened = openSerial;
  const mine = ++reloadSerial;
  try {
    await ensureGhAccount();
    const [detail, files] = await Promise.all([
      api.prView(repo.path, open.number),
      api.prFiles(repo.path, open.number),
    ]);
    if (!fresh() || opened !== openSerial || mine !== reloadSerial) return;
    prs.selected = detail;
    prs.files = files;
  } catch {
    // A failed reload keeps what is shown.
  }
}

export function closePR(): void {
  openSerial++;
  app.repo.prs.selected = null;
  app.repo.prs.files = [];
}
