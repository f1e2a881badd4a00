// @vitest-environment jsdom
// The avatar takes the Gravatar setting from the view that shows it: with
// the setting off no picture is asked for, by e-mail or by login.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { app, prefs } from '../../store.svelte';
import { pictures } from '../../kit/avatar';
import { installFakeShell, removeFakeShell, repo, resetPageForTests } from '../../testing/testing';
import { viewHost } from '../../testing/testing-views';
import Avatar from './Avatar.svelte';
import FileHistory from '../history/FileHistory.svelte';

const views = viewHost();

beforeEach(() => {
  resetPageForTests();
  installFakeShell();
  app.repos = [repo('r1')];
  app.activeRepoId = 'r1';
});

afterEach(() => {
  views.clear();
  vi.restoreAllMocks();
  removeFakeShell();
});

describe('an avatar', () => {
  it.each([
    ['on', true],
    ['off', false],
  ])('with the Gravatar setting %s, a view asks for a picture only when it is on', (_, on) => {
    const asked = vi.spyOn(pictures, 'get').mockResolvedValue(null);
    prefs.showGravatar = on;
    app.repo.history.fileHistory = {
      path: 'a.txt',
      loading: false,
      commits: [
        {
          hash: 'a'.repeat(40),
          short: 'aaaaaaa',
          parents: [],
          author_name: 'Ann Example',
          author_email: 'ann@example.com',
          author_time: 1_750_000_000,
          subject: 'Edit a',
          body: '',
          refs: [],
        },
      ],
    };
    views.show(FileHistory);
    expect(document.querySelector('.avatar-face')?.textContent?.trim()).toBe('AE');
    expect(asked.mock.calls).toEqual(on ? [['ann@example.com', undefined, 22]] : []);
    // The setting turned the other way follows at once.
    prefs.showGravatar = !on;
    flushSync();
    expect(asked.mock.calls).toEqual([['ann@example.com', undefined, 22]]);
  });

  it('given a login, asks by it, and asks nothing while pictures are off', () => {
    const asked = vi.spyOn(pictures, 'get').mockResolvedValue(null);
    views.show(Avatar, { name: 'octo', login: 'octo', size: 18, picture: false });
    views.show(Avatar, { name: 'mona', login: 'mona', size: 18, picture: true });
    expect(asked.mock.calls).toEqual([['', 'mona', 18]]);
  });
});
