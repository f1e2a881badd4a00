import { afterEach, describe, expect, it } from 'vitest';
import { api, asGitError } from './api';
import { NO_BRIDGE } from './bridge';

type Sent = { name: string; args: Record<string, unknown> };
let sent: Sent[] = [];
function fakeBridge(answer: (name: string) => Promise<unknown> = async () => null) {
  sent = [];
  (globalThis as Record<string, unknown>).__BRIMWATER__ = {
    label: 'main',
    invoke: (name: string, args: Record<string, unknown>) => {
      sent.push({ name, args });
      return answer(name);
    },
    listen: async () => async () => {},
  };
}
afterEach(() => {
  delete (globalThis as Record<string, unknown>).__BRIMWATER__;
});

describe('asGitError', () => {
  it.each([
    ['a core error object', { kind: 'auth', message: 'no' }, { kind: 'auth', message: 'no' }],
    ['an object with extra fields', { kind: 'x', message: 'm', extra: 1 }, { kind: 'x', message: 'm', extra: 1 }],
    ['an argument failure text', 'invalid args `repoPath` for command `get_status`: missing', { kind: 'git', message: 'invalid args `repoPath` for command `get_status`: missing' }],
    ['an error raised in the page', new Error('boom'), { kind: 'git', message: 'Error: boom' }],
    ['null', null, { kind: 'git', message: 'null' }],
    ['an object with only a message', { message: 'm' }, { kind: 'git', message: '[object Object]' }],
  ])('%s', (_, input, want) => {
    expect(asGitError(input)).toEqual(want);
  });

  it('hands the very object back', () => {
    const e = { kind: 'conflict', message: 'c' };
    expect(asGitError(e)).toBe(e);
  });
});

describe('api', () => {
  it('sends the keys of the command table, leaving out optional trailing arguments', async () => {
    fakeBridge();
    await api.renameBranch('/r', 'a', 'b');
    await api.push('/r', false);
    await api.push('/r', true, 'origin', 'main');
    await api.stashPush('/r');
    await api.createTag('/r', 'v1');
    await api.stagePath('/r', 'f');
    await api.pull('/r', 'rebase');
    await api.switchBranchForce('/r', 'x');
    await api.ghAccounts();
    expect(sent).toEqual([
      { name: 'rename_branch', args: { repoPath: '/r', old: 'a', new: 'b' } },
      { name: 'push', args: { repoPath: '/r', setUpstream: false } },
      { name: 'push', args: { repoPath: '/r', setUpstream: true, remote: 'origin', branch: 'main' } },
      { name: 'stash_push', args: { repoPath: '/r' } },
      { name: 'create_tag', args: { repoPath: '/r', name: 'v1' } },
      { name: 'stage_path', args: { repoPath: '/r', path: 'f', force: false } },
      { name: 'pull', args: { repoPath: '/r', mode: 'rebase', autostash: false } },
      { name: 'switch_force', args: { repoPath: '/r', name: 'x' } },
      { name: 'gh_accounts', args: {} },
    ]);
  });

  it('has one method per command', () => {
    expect(Object.keys(api)).toHaveLength(78);
  });

  it('rejects with the failure value unchanged', async () => {
    const failure = { kind: 'not_a_repo', message: 'nope' };
    fakeBridge(() => Promise.reject(failure));
    await expect(api.getStatus('/r')).rejects.toBe(failure);
  });

  it('rejects with a clear text outside the program', async () => {
    await expect(api.getStatus('/r')).rejects.toBe(NO_BRIDGE);
  });
});
