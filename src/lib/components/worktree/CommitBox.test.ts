// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync } from 'svelte';
import CommitBox from './CommitBox.svelte';
import { addRepoByPath, app, cloneRepo, setActive } from '../../store.svelte';
import {
  answerRefreshReads,
  entry,
  installFakeShell,
  removeFakeShell,
  repo,
  resetPageForTests,
  statusOf,
  type FakeShell,
} from '../../testing/testing';
import { bodyText, viewHost } from '../../testing/testing-views';
import type { CommitResult } from '../../core/types';

const host = viewHost();
let shell: FakeShell;

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

// Every pending answer of the fake shell has come in.
const settle = async () => {
  for (let i = 0; i < 3; i++) await new Promise((r) => setTimeout(r, 0));
  flushSync();
};

beforeEach(async () => {
  resetPageForTests();
  shell = installFakeShell();
  // One staged file in every repository, so "Commit" is enabled.
  answerRefreshReads(shell, { get_status: statusOf({ staged: [entry('a.txt')] }) });
  app.repos = [repo('a'), repo('b')];
  await setActive('a');
  host.show(CommitBox);
});

afterEach(() => {
  host.clear();
  removeFakeShell();
});

const subject = () => document.querySelector<HTMLInputElement>('input[aria-label="Commit summary"]')!;
const body = () => document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Commit description"]')!;
const commitButton = () => document.querySelector<HTMLButtonElement>('button.primary')!;
const texts = () => [subject().value, body().value];

function type(subj: string, desc: string) {
  for (const [el, text] of [
    [subject(), subj],
    [body(), desc],
  ] as const) {
    el.value = text;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
  flushSync();
}

async function switchTo(id: string) {
  await setActive(id);
  flushSync();
}

describe('the commit box belongs to its repository', () => {
  it('keeps each repository its own texts across switches', async () => {
    type('Fix A', 'why A');
    await switchTo('b');
    expect(texts()).toEqual(['', '']);
    type('Fix B', '');
    await switchTo('a');
    expect(texts()).toEqual(['Fix A', 'why A']);
    await switchTo('b');
    expect(texts()).toEqual(['Fix B', '']);
  });

  it.each([
    ['added', () => addRepoByPath('/w/c')],
    ['cloned', () => cloneRepo('https://h/o/c.git', '/w')],
  ])('a repository just %s shows an empty box', async (_how, add) => {
    shell.answers.add_repo = shell.answers.clone_repo = () => repo('c');
    type('Fix A', 'why A');
    await add();
    flushSync();
    expect(app.activeRepoId).toBe('c');
    expect(texts()).toEqual(['', '']);
  });

  it.each([
    ['succeeds', true, ['', '']],
    ['fails', false, ['Fix A', 'why A']],
  ])(
    'a slow commit of one repository that %s while another is shown touches only its own box',
    async (_how, succeeds, afterInA) => {
      const answer = deferred<CommitResult>();
      shell.answers.commit = () => answer.promise;
      type('Fix A', 'why A');
      commitButton().click();
      await settle();
      expect(shell.calls.filter((c) => c.name === 'commit').map((c) => c.args.repoPath)).toEqual(['/w/a']);
      expect(bodyText()).toContain('Committing…');

      await switchTo('b');
      // The other repository's box: its own (empty) texts, and no commit of its own running.
      expect(texts()).toEqual(['', '']);
      expect(bodyText()).not.toContain('Committing…');
      type('Fix B', 'why B');

      if (succeeds) answer.resolve({ summary: '[main 1a2b3c] Fix A' });
      else answer.reject({ kind: 'git', message: 'hook said no' });
      await settle();
      expect(texts()).toEqual(['Fix B', 'why B']);
      expect(bodyText()).not.toContain('Committing…');

      await switchTo('a');
      expect(texts()).toEqual(afterInA);
      expect(bodyText()).not.toContain('Committing…');
    },
  );

  it('shows its own commit running when the user comes back before the answer', async () => {
    const answer = deferred<CommitResult>();
    shell.answers.commit = () => answer.promise;
    type('Fix A', '');
    commitButton().click();
    await settle();
    await switchTo('b');
    await switchTo('a');
    expect(bodyText()).toContain('Committing…');
    expect(texts()).toEqual(['Fix A', '']);
    answer.resolve({ summary: 'done' });
    await settle();
    expect(bodyText()).not.toContain('Committing…');
    expect(texts()).toEqual(['', '']);
  });
});
