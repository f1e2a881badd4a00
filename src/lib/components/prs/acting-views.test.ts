// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { app, switchRepo, toast } from '../../store.svelte';
import { resetAccountsForTests } from '../../prs/accounts.svelte';
import {
  flush,
  installFakeShell,
  removeFakeShell,
  resetPageForTests,
  statusOf,
  stubLayout,
  type FakeShell,
} from '../../testing/testing';
import { prDetail } from '../../testing/testing-prs';
import { bodyText as text, viewHost } from '../../testing/testing-views';
import type { BranchInfo, PrDetail } from '../../core/types';
import PrReviewPanel from './PrReviewPanel.svelte';
import CreatePrDialog from './CreatePrDialog.svelte';
import AccountFixDialog from './AccountFixDialog.svelte';

let shell: FakeShell;
const views = viewHost();
const show = views.show;
const button = (label: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;
const calls = (name: string) => shell.calls.filter((c) => c.name === name);
async function settle() {
  for (let i = 0; i < 6; i++) await flush();
  flushSync();
}
function type(el: HTMLInputElement | HTMLTextAreaElement, value: string) {
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

beforeEach(() => {
  resetPageForTests();
  resetAccountsForTests();
  shell = installFakeShell();
  shell.answers.repo_provider = () => ({ provider: 'github', host: 'github.com', owner: 'acme', pr_url: '' });
  shell.answers.gh_accounts = () => ({ installed: true, accounts: [{ user: 'bob', active: true }] });
  shell.answers.pr_list = () => [];
  shell.answers.pr_files = () => [];
  app.repos = [{ id: 'a', path: '/w/a', display_name: 'a' }];
  switchRepo('a');
  app.repo.view = 'prs';
  stubLayout();
});
afterEach(() => {
  views.clear();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function panelOn(over: Partial<PrDetail> = {}) {
  const pr = prDetail(over);
  app.repo.prs.selected = pr;
  shell.answers.pr_view = () => pr;
  show(PrReviewPanel, {});
}

describe('the review panel', () => {
  it('with nobody yet it says so; chips show requests (removable) and reviews, a reviewer twice when both', async () => {
    panelOn();
    expect(text()).toContain('No reviewers requested yet.');
    expect(text()).toContain('No reviews or comments yet.');
    views.unmountAll();
    panelOn({
      review_requests: ['carol'],
      reviews: [
        { author: 'carol', state: 'CHANGES_REQUESTED', body: 'Split\nthis' },
        { author: 'dan', state: 'APPROVED', body: '' },
      ],
      comments: [{ author: 'erin', body: 'Looks <b>fine</b>', created_at: '' }],
    });
    const chips = [...document.querySelectorAll('.chip')];
    expect(chips.map((c) => c.querySelector('.cname')!.textContent)).toEqual(['carol', 'carol', 'dan']);
    expect(chips.map((c) => c.getAttribute('title'))).toEqual(['Review requested', 'changes requested', 'approved']);
    expect(text()).toContain('requested changes');
    expect(text()).toMatch(/erin\s*commented/);
    expect(document.querySelector('.text b')).toBeNull();
    shell.answers.pr_remove_reviewer = () => null;
    (document.querySelector('[aria-label="Remove carol"]') as HTMLButtonElement).click();
    await settle();
    expect(calls('pr_remove_reviewer')[0].args).toEqual({ repoPath: '/w/a', number: 7, reviewer: 'carol' });
  });

  it('the reviewer form sends the trimmed name on Enter and closes; Escape closes it', async () => {
    panelOn();
    shell.answers.pr_add_reviewer = () => null;
    (document.querySelector('[aria-label="Request a reviewer"]') as HTMLButtonElement).click();
    flushSync();
    const input = document.querySelector<HTMLInputElement>('input[placeholder="GitHub username or team-slug"]')!;
    expect(button('Request').disabled).toBe(true);
    type(input, '  acme/core  ');
    expect(button('Request').disabled).toBe(false);
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    expect(calls('pr_add_reviewer')[0].args.reviewer).toBe('acme/core');
    expect(document.querySelector('input[placeholder="GitHub username or team-slug"]')).toBeNull();
    (document.querySelector('[aria-label="Request a reviewer"]') as HTMLButtonElement).click();
    flushSync();
    document
      .querySelector('input[placeholder="GitHub username or team-slug"]')!
      .dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    flushSync();
    expect(document.querySelector('input[placeholder="GitHub username or team-slug"]')).toBeNull();
  });

  it('a comment needs text, an approval does not; a failed review keeps the text, a sent one empties the box', async () => {
    panelOn();
    const box = document.querySelector('textarea')!;
    const submit = button('Submit review');
    expect(submit.disabled).toBe(true);
    button('Approve').click();
    flushSync();
    expect(submit.disabled).toBe(false);
    button('Request changes').click();
    type(box, 'Please rename   \n "it"');
    shell.answers.pr_review = () => {
      throw { kind: 'git', message: 'HTTP 502' };
    };
    submit.click();
    await settle();
    expect(toast.current).toEqual({ kind: 'error', text: 'HTTP 502' });
    expect(box.value).toBe('Please rename   \n "it"');
    expect(button('Request changes').getAttribute('aria-checked')).toBe('true');
    shell.answers.pr_review = () => null;
    submit.click();
    await settle();
    expect(calls('pr_review').at(-1)!.args).toMatchObject({
      action: 'request-changes',
      body: 'Please rename   \n "it"',
    });
    expect(box.value).toBe('');
    expect(button('Comment').getAttribute('aria-checked')).toBe('true');
  });

  it('merging is refused with the reason as its tooltip; a closed pull request has no review box', () => {
    panelOn({ merge_state_status: 'UNSTABLE' });
    expect(button('Merge PR').disabled).toBe(true);
    expect(button('Merge PR').title).toBe('Checks are failing.');
    views.unmountAll();
    panelOn();
    expect(button('Merge PR').disabled).toBe(false);
    expect(button('Merge PR').title).toBe('Merge pull request');
    expect(document.querySelector('[aria-label="Merge method"]')!.textContent).toContain('Merge commit');
    views.unmountAll();
    panelOn({ state: 'MERGED' });
    expect(text()).not.toContain('Finish your review');
    expect(document.querySelector('textarea')).toBeNull();
  });
});

const local = (name: string): BranchInfo => ({
  name,
  oid: 'x',
  upstream: null,
  track: null,
  is_remote: false,
  committed: 0,
});
const remote = (name: string): BranchInfo => ({ ...local(name), is_remote: true });

describe('the create dialog', () => {
  function dialogOn(branches: BranchInfo[], current = 'feature-x') {
    app.repo.status = statusOf({ branch: current });
    app.repo.branches = branches;
    const onClose = vi.fn();
    show(CreatePrDialog, { onClose });
    return onClose;
  }
  const baseInput = () => document.querySelector<HTMLInputElement>('input[placeholder="Search branches…"]')!;
  const shownOptions = () => [...document.querySelectorAll('[role="option"]')].map((o) => o.textContent?.trim());

  it('offers each base once without the current branch, and defaults to main', () => {
    dialogOn([local('feature-x'), local('develop'), local('main'), remote('origin/main'), remote('origin/feature-x')]);
    expect(baseInput().value).toBe('main');
    baseInput().dispatchEvent(new FocusEvent('focus'));
    flushSync();
    // The list filters by what the field holds: the default itself, marked.
    expect(shownOptions()).toEqual(['main']);
    expect(document.querySelector('[aria-selected="true"]')!.textContent?.trim()).toBe('main');
    type(baseInput(), 'ma');
    expect(shownOptions()).toEqual(['main']);
    type(baseInput(), '');
    expect(shownOptions()).toEqual(['develop', 'main']);
  });

  it('a base in the wrong case warns and blocks; clearing shows "choose base" and keeps it empty', () => {
    dialogOn([local('main'), local('feature-x')]);
    const create = button('Create pull request');
    type(document.querySelector<HTMLInputElement>('input[placeholder="Short summary of the change"]')!, '   ');
    expect(create.disabled).toBe(true);
    type(document.querySelector<HTMLInputElement>('input[placeholder="Short summary of the change"]')!, 'Fix it');
    expect(create.disabled).toBe(false);
    type(baseInput(), 'Main');
    expect(text()).toContain('No branch named “Main” — pick one from the list.');
    expect(shownOptions()).toEqual(['main']);
    expect(create.disabled).toBe(true);
    (document.querySelector('[aria-label="Clear"]') as HTMLButtonElement).click();
    flushSync();
    expect(baseInput().value).toBe('');
    expect(text()).toContain('choose base');
    expect(create.disabled).toBe(true);
    document.querySelector('[role="option"]')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    flushSync();
    expect(baseInput().value).toBe('main');
    expect(shownOptions()).toEqual([]);
  });

  it('stays open on a failure with every field kept and the error shown; closes once created', async () => {
    const onClose = dialogOn([local('main'), local('feature-x')]);
    const title = document.querySelector<HTMLInputElement>('input[placeholder="Short summary of the change"]')!;
    const body = document.querySelector('textarea')!;
    type(title, '  -x leading dash ');
    type(body, 'Long\ndescription');
    shell.answers.pr_create = () => {
      throw { kind: 'git', message: 'aborted: you must first push the current branch to a remote' };
    };
    button('Create pull request').click();
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect(calls('pr_create')[0].args).toEqual({
      repoPath: '/w/a',
      title: '-x leading dash',
      body: 'Long\ndescription',
      base: 'main',
    });
    expect(document.querySelector('[role="alert"]')!.textContent).toContain('you must first push the current branch');
    expect([title.value, body.value, baseInput().value]).toEqual(['  -x leading dash ', 'Long\ndescription', 'main']);
    shell.answers.pr_create = () => 'https://github.com/acme/app/pull/8';
    button('Create pull request').click();
    await settle();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(toast.current?.text).toBe('Created PR https://github.com/acme/app/pull/8');
  });

  it('Escape closes it after a failure, also when the focus fell out of it while gh ran', async () => {
    const onClose = dialogOn([local('main'), local('feature-x')]);
    type(document.querySelector<HTMLInputElement>('input[placeholder="Short summary of the change"]')!, 'Fix it');
    let refuse!: () => void;
    shell.answers.pr_create = () =>
      new Promise((_, reject) => (refuse = () => reject({ kind: 'git', message: 'aborted: push first' })));
    const create = button('Create pull request');
    await settle();
    create.focus();
    create.click();
    // The button is disabled while gh runs: WebKit then moves the focus to the page.
    create.blur();
    await settle();
    expect(create.disabled).toBe(true);
    refuse();
    await settle();
    expect(document.querySelector('[role="alert"]')).not.toBeNull();
    expect(document.activeElement).toBe(document.body);
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  // The frame takes the dialog away on each of these, as the page does.
  const closers: [string, () => void][] = [
    ['Cancel', () => button('Cancel').click()],
    [
      'Escape',
      () =>
        document
          .querySelector('[role="dialog"]')!
          .dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })),
    ],
    ['the backdrop', () => (document.querySelector('[role="dialog"]')!.parentElement as HTMLElement).click()],
  ];
  it.each(closers)(
    'closed by %s while gh runs: a failure is an error toast, a success the created toast',
    async (_, close) => {
      for (const outcome of ['fails', 'works'] as const) {
        app.repo.status = statusOf({ branch: 'feature-x' });
        app.repo.branches = [local('main'), local('feature-x')];
        let answer!: () => void;
        shell.answers.pr_create = () =>
          new Promise((resolve, reject) => {
            answer = () =>
              outcome === 'fails'
                ? reject({
                    kind: 'git',
                    message: 'pull request create failed: GraphQL: No commits between main and feature-x',
                  })
                : resolve('https://github.com/acme/app/pull/9');
          });
        views.show(CreatePrDialog, { onClose: () => views.unmountAll() });
        type(document.querySelector<HTMLInputElement>('input[placeholder="Short summary of the change"]')!, 'Fix it');
        button('Create pull request').click();
        await settle();
        close();
        flushSync();
        expect(document.querySelector('[role="dialog"]')).toBeNull();
        answer();
        await settle();
        expect(toast.current).toEqual(
          outcome === 'fails'
            ? { kind: 'error', text: 'pull request create failed: GraphQL: No commits between main and feature-x' }
            : { kind: 'info', text: 'Created PR https://github.com/acme/app/pull/9' },
        );
        views.clear();
      }
    },
  );

  it('branches that arrive later give the default once', () => {
    dialogOn([]);
    expect(baseInput().value).toBe('');
    app.repo.branches = [local('trunk'), local('master')];
    flushSync();
    expect(baseInput().value).toBe('master');
  });
});

describe('the account-fix dialog', () => {
  function offer(active: string | null, host = 'github.com') {
    const retry = vi.fn(async () => {});
    app.repo.prs.accountFix = {
      repoPath: '/w/a',
      action: 'push',
      owner: 'acme',
      host,
      active,
      candidates: ['acme', 'carol'],
      message: 'remote: denied\nerror: 403',
      retry,
    };
    show(AccountFixDialog, {});
    return retry;
  }

  it('names the owner and the active account, offers each candidate, and a choice retries', async () => {
    shell.answers.gh_switch = () => null;
    const retry = offer('bob');
    expect(text()).toContain('Push failed — wrong GitHub account?');
    expect(text()).toContain(
      "This repository is owned by acme, but the active GitHub account is bob, which can't reach it. Use a different signed-in account for this repo:",
    );
    expect(document.querySelector('pre')!.textContent).toBe('remote: denied\nerror: 403');
    const choices = [...document.querySelectorAll('.choice')].map((b) => b.textContent?.replace(/\s+/g, ' ').trim());
    expect(choices).toEqual(['Use acme for this repository & retry', 'Use carol for this repository & retry']);
    (document.querySelector('.choice') as HTMLButtonElement).click();
    await settle();
    expect(retry).toHaveBeenCalledTimes(1);
    expect(app.accountPrefs.byRepo).toEqual({ '/w/a': 'acme' });
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });

  it('without an active account it says so; another host shows beside the owner; Cancel drops the offer', () => {
    const retry = offer(null, 'ghe.corp');
    expect(text()).toContain(
      "This repository is owned by acme (ghe.corp), but the active GitHub account can't access it, so it can't reach it.",
    );
    button('Cancel').click();
    flushSync();
    expect(app.repo.prs.accountFix).toBeNull();
    expect(retry).not.toHaveBeenCalled();
  });
});
