// Pull requests: the workspace switch, the list of the active repository and
// the one opened. Every answer belongs to the repository and the request it
// was asked for: one that arrives after a change of repository, a later load
// or another pull request opened is dropped.
import { api, asGitError } from '../core/api';
import { askYesNo } from '../core/shell';
import { latestOnly } from '../kit/latest';
import { actionOnActive } from '../store/frame.svelte';
import { activeRepo, app, repoGuard, type Workspace } from '../store/state.svelte';
import { notify } from '../store/toast.svelte';
import { ensureGhAccount, storeDefaultAccount, storeRepoAccount } from './accounts.svelte';
import {
  mergedToast,
  mergeQuestion,
  prChangedText,
  prMergeBlockReason,
  REVIEW_TOASTS,
  type MergeMethod,
  type ReviewAction,
} from './acting';
import { providerMessage } from './rules';

// The opening that set the window's busy flag; the latest clears it, also
// when it was dropped.
const busyTurns = latestOnly();

export async function loadPRs(force = false): Promise<void> {
  const repo = activeRepo();
  if (!repo) return;
  const prs = app.repo.prs;
  if (prs.loaded && !force) return;
  const fresh = repoGuard();
  const mine = prs.turns.load.begin();
  const latest = () => fresh() && mine();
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
    if (mine()) prs.loading = false;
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
  const opened = view.prs.turns.open.hold();
  const current = () => fresh() && opened();
  const busy = busyTurns.begin();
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
    if (busy()) app.busy = false;
  }
}

export async function reloadSelectedPr(): Promise<void> {
  const repo = activeRepo();
  const prs = app.repo.prs;
  const open = prs.selected;
  if (!repo || !open) return;
  const fresh = repoGuard();
  const opened = prs.turns.open.hold();
  const mine = prs.turns.reload.begin();
  try {
    await ensureGhAccount();
    const [detail, files] = await Promise.all([
      api.prView(repo.path, open.number),
      api.prFiles(repo.path, open.number),
    ]);
    if (!fresh() || !opened() || !mine()) return;
    prs.selected = detail;
    prs.files = files;
  } catch {
    // A failed reload keeps what is shown.
  }
}

export function closePR(): void {
  app.repo.prs.turns.open.drop();
  app.repo.prs.selected = null;
  app.repo.prs.files = [];
}

// ---- the account chosen: the list is read again as that account ---------

export async function setDefaultAccount(user: string | null): Promise<void> {
  await storeDefaultAccount(user);
  void loadPRs(true);
}

export async function setRepoAccount(repoPath: string, user: string | null): Promise<void> {
  await storeRepoAccount(repoPath, user);
  if (activeRepo()?.path === repoPath) void loadPRs(true);
}

/** Stores the chosen account for the offer's repository and runs the failed
 * operation again, only while the window still shows that repository. */
export async function applyAccountFix(user: string): Promise<void> {
  const offer = app.repo.prs.accountFix;
  if (!offer) return;
  app.repo.prs.accountFix = null;
  const live = repoGuard();
  if (activeRepo()?.path !== offer.repoPath) return;
  await storeRepoAccount(offer.repoPath, user);
  if (!live() || activeRepo()?.path !== offer.repoPath) return;
  // Switched once here, so the list's reload and the retry, which both check
  // the account first, find it active and do not switch side by side.
  await ensureGhAccount();
  if (!live()) return;
  // An account change reloads the list: the one shown was read as the other account.
  void loadPRs(true);
  if (offer.retry) await offer.retry();
}

// ---- acting on pull requests ----------------------------------------------

/** Opens a pull request from the checked-out branch. Answers null when it was
 * created, else the failure's message, which the dialog shows beside the text
 * it keeps. The list is read again either way. */
export async function createPR(title: string, body: string, base: string): Promise<string | null> {
  const on = actionOnActive();
  if (!on) return null;
  const live = repoGuard();
  const done = await on.run(async () => {
    await ensureGhAccount();
    const url = await api.prCreate(on.repo.path, title, body, base);
    on.notify('info', `Created PR ${url}`);
  }, 'quiet');
  if (live()) void loadPRs(true);
  return done.ok ? null : done.error.message;
}

/** Answers whether the review was sent, so the box keeps its text when it was not. */
export async function submitReview(action: ReviewAction, body: string): Promise<boolean> {
  const on = actionOnActive();
  const open = app.repo.prs.selected;
  if (!on || !open) return false;
  const live = repoGuard();
  const sent = await on.run(async () => {
    await ensureGhAccount();
    await api.prReview(on.repo.path, open.number, action, body);
    on.notify('info', REVIEW_TOASTS[action]);
    return true;
  });
  if (live()) {
    void reloadSelectedPr();
    void loadPRs(true);
  }
  return sent === true;
}

// The name goes to gh as typed ("a,b" is two reviewers, as gh reads it),
// only without the spaces around it.
export async function addReviewer(reviewer: string): Promise<void> {
  const name = reviewer.trim();
  const on = actionOnActive();
  const open = app.repo.prs.selected;
  if (!on || !open || name === '') return;
  const live = repoGuard();
  await on.run(async () => {
    await ensureGhAccount();
    await api.prAddReviewer(on.repo.path, open.number, name);
    on.notify('info', `Requested review from ${name}`);
  });
  if (live()) await reloadSelectedPr();
}

export async function removeReviewer(reviewer: string): Promise<void> {
  const on = actionOnActive();
  const open = app.repo.prs.selected;
  if (!on || !open) return;
  const live = repoGuard();
  await on.run(async () => {
    await ensureGhAccount();
    await api.prRemoveReviewer(on.repo.path, open.number, reviewer);
    on.notify('info', `Removed ${reviewer}`);
  });
  if (live()) await reloadSelectedPr();
}

export { prMergeBlockReason } from './acting';

/** Merges after the question, only while the head is still the commit shown.
 * What it reports is read from the pull request afterwards; then, merged or
 * not, the pull request closes and the list and the repository are read
 * again. A head that moved since it was read keeps it open and reads it again. */
export async function mergePR(method: MergeMethod): Promise<void> {
  const on = actionOnActive();
  const open = app.repo.prs.selected;
  if (!on || !open) return;
  const reason = prMergeBlockReason(open);
  if (reason !== null) return notify('error', `Cannot merge PR #${open.number}: ${reason}`);
  const live = repoGuard();
  if (!(await askYesNo(mergeQuestion(open, method)))) return;
  if (!live()) return;
  let moved = false;
  await on.run(
    async () => {
      await ensureGhAccount();
      await api.prMerge(on.repo.path, open.number, method, open.head_oid);
      const state = await api.prView(on.repo.path, open.number).then(
        (d) => d.state,
        () => null,
      );
      on.notify('info', mergedToast(open.number, state));
    },
    async (err) => {
      if (err.kind !== 'head_moved') return false;
      moved = true;
      on.notify('error', prChangedText(open.number));
      return true;
    },
  );
  // The pull request shown is the view's; the repository's branches are the repository's.
  if (live()) {
    if (moved) return reloadSelectedPr();
    closePR();
    void loadPRs(true);
  }
  if (!moved) await on.refresh();
}
