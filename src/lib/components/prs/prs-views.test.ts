// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { accounts, app, loadPRs, switchRepo } from '../../store.svelte';
import { resetAccountsForTests } from '../../prs/accounts.svelte';
import {
  flush,
  installFakeShell,
  removeFakeShell,
  resetPageForTests,
  stubLayout,
  type FakeShell,
} from '../../testing/testing';
import { prDetail, pullRequest } from '../../testing/testing-prs';
import { bodyText as text, viewHost } from '../../testing/testing-views';
import type { GhInfo, Provider } from '../../core/types';
import PrList from './PrList.svelte';
import PrView from './PrView.svelte';

let shell: FakeShell;
const views = viewHost();
const show = views.show;
const buttons = () => [...document.querySelectorAll('button')].map((b) => b.textContent?.trim() ?? '');

const github: Provider = {
  provider: 'github',
  host: 'github.com',
  owner: 'acme',
  pr_url: 'https://github.com/acme/app/pulls',
};
const info = (users: [string, boolean][]): GhInfo => ({
  installed: true,
  accounts: users.map(([user, active]) => ({ user, active })),
});

beforeEach(() => {
  resetPageForTests();
  resetAccountsForTests();
  shell = installFakeShell();
  shell.answers.repo_provider = () => github;
  shell.answers.gh_accounts = () => info([['bob', true]]);
  shell.answers.gh_switch = () => null;
  app.repos = [{ id: 'a', path: '/w/a', display_name: 'a' }];
  switchRepo('a');
  stubLayout();
});
afterEach(() => {
  views.clear();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function listAfterLoad(failure: string | null, gh: GhInfo, provider: Provider = github) {
  shell.answers.repo_provider = () => provider;
  shell.answers.pr_list = () => {
    if (failure) throw { kind: failure.includes('The GitHub CLI') ? 'spawn' : 'git', message: failure };
    return [pullRequest(12, 'Fix <b>login</b>', { checks: 'fail', review_decision: 'APPROVED', is_draft: true })];
  };
  accounts.ghInfo = gh;
  await loadPRs(true);
  const prefs = vi.fn();
  show(PrList, { onNewPr: () => {}, onOpenPrefs: prefs });
  return prefs;
}

describe('the list', () => {
  it('a missing gh has its own panel, not the account one', async () => {
    await listAfterLoad(
      'Could not run git: The GitHub CLI (`gh`) was not found. Install it (brew install gh) and run `gh auth login`.',
      {
        installed: false,
        accounts: [],
      },
    );
    expect(text()).toContain("The GitHub CLI (gh) isn't installed");
    expect(text()).toContain('brew install gh');
    expect(text()).not.toContain('A different GitHub account owns this repo');
  });

  it('a wrong account offers the owner in one click, which stores it and loads again', async () => {
    await listAfterLoad(
      "GraphQL: Could not resolve to a Repository with the name 'acme/app'.",
      info([
        ['bob', true],
        ['acme', false],
      ]),
    );
    expect(text()).toContain('A different GitHub account owns this repo');
    expect(text()).toContain(
      "acme owns this repository, but the GitHub CLI's active account is bob, which can't access it.",
    );
    shell.answers.pr_list = () => [pullRequest(3, 'Now visible')];
    const use = [...document.querySelectorAll('button')].find((b) =>
      b.textContent?.includes('Use “acme” for this repository'),
    )!;
    use.click();
    for (let i = 0; i < 5; i++) await flush();
    flushSync();
    expect(shell.file.accountPrefs).toEqual({ default: null, byRepo: { '/w/a': 'acme' } });
    expect(shell.calls.filter((c) => c.name === 'gh_switch').map((c) => c.args.user)).toEqual(['acme']);
    expect(text()).toContain('Now visible');
  });

  it('an owner never signed in is told to log in; the owner being active shows the plain failure', async () => {
    await listAfterLoad('HTTP 404: Not Found', info([['bob', true]]));
    expect(text()).toContain(
      "You aren't logged into acme in the GitHub CLI. Run gh auth login, then pick it in Settings.",
    );
    expect(buttons()).toContain('Open account settings…');
    views.unmountAll();
    await listAfterLoad('HTTP 404: Not Found', info([['acme', true]]));
    expect(text()).toContain("Couldn't load pull requests");
  });

  it('another host gets its panel with a button to its page, and a disabled search', async () => {
    await listAfterLoad(null, info([['bob', true]]), {
      provider: 'gitlab',
      host: 'gitlab.com',
      owner: 'o',
      pr_url: 'https://gitlab.com/o/r/-/merge_requests',
    });
    expect(text()).toContain('In-app reviews support GitHub');
    expect(buttons()).toContain('Open on gitlab.com');
    expect(document.querySelector<HTMLInputElement>('input')!.disabled).toBe(true);
  });

  it('cards show titles as text, their marks and badges, and the search narrows them', async () => {
    await listAfterLoad(null, info([['bob', true]]));
    expect(document.querySelector('.pr-title')!.textContent).toBe('Fix <b>login</b>');
    expect(document.querySelector('.pr-title b')).toBeNull();
    expect(text()).toContain('✕');
    expect(text()).toContain('Approved');
    expect(text()).toContain('Draft');
    const input = document.querySelector<HTMLInputElement>('input')!;
    input.value = 'nothing like it';
    input.dispatchEvent(new Event('input'));
    flushSync();
    expect(text()).toContain('No matching pull requests.');
    input.value = '12';
    input.dispatchEvent(new Event('input'));
    flushSync();
    expect(document.querySelectorAll('.card')).toHaveLength(1);
  });
});

describe('the pull request', () => {
  it('opens only web addresses, and shows names and the body as text', () => {
    app.repo.prs.files = [];
    show(PrView, {
      pr: prDetail({
        url: 'file:///etc/passwd',
        body: '<img src=x onerror=alert(1)>\nsecond line',
        checks: 'pending',
        checks_pass: 3,
        checks_pending: 1,
        checks_list: [
          { name: '<i>lint</i>', status: 'pass', url: 'file:///etc/passwd' },
          { name: 'build', status: 'pending', url: 'https://ci.example/1' },
        ],
      }),
    });
    expect(buttons()).not.toContain('GitHub');
    expect(document.querySelector('.description')!.textContent).toBe('<img src=x onerror=alert(1)>\nsecond line');
    expect(document.querySelector('img')).toBeNull();
    expect(text()).toContain("Checks haven't completed yet — 3 passed, 1 pending");
    const toggle = [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('Show all checks'))!;
    toggle.click();
    flushSync();
    expect(document.querySelector('.cname')!.textContent).toBe('<i>lint</i>');
    expect(document.querySelectorAll('[title="Open details"]')).toHaveLength(1);
    (document.querySelector('[title="Open details"]') as HTMLButtonElement).click();
    expect(shell.calls.filter((c) => c.name === 'open_path').map((c) => c.args.path)).toEqual(['https://ci.example/1']);
    expect(text()).toContain('No file changes.');
  });
});
