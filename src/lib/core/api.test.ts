import { afterEach, describe, expect, it } from 'vitest';
import { api, asGitError } from './api';
import { NO_BRIDGE } from './bridge';
// Written by the core (tests/command_table_test.cpp): each command and the keys its handler reads.
import coreTable from '../testing/data/command-table.json';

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
    [
      'an argument failure text',
      'invalid args `repoPath` for command `get_status`: missing',
      { kind: 'git', message: 'invalid args `repoPath` for command `get_status`: missing' },
    ],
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

  it('rejects with the failure value unchanged', async () => {
    const failure = { kind: 'not_a_repo', message: 'nope' };
    fakeBridge(() => Promise.reject(failure));
    await expect(api.getStatus('/r')).rejects.toBe(failure);
  });

  it('rejects with a clear text outside the program', async () => {
    await expect(api.getStatus('/r')).rejects.toBe(NO_BRIDGE);
  });
});

type CoreKey = { name: string; type: 'string' | 'string?' | 'boolean' | 'u32' | 'u32?' | 'i64' };
type CoreRow = { name: string; runsAs: string; keys: CoreKey[] };
const core = coreTable as CoreRow[];
type Method = (...args: unknown[]) => Promise<unknown>;
const methods = Object.entries(api) as [string, Method][];

// The command each method sends, found by calling it once.
async function commandOf(method: Method): Promise<Sent> {
  fakeBridge();
  await method('a', 'b', 'c', 'd', 'e', 'f', 'g');
  expect(sent).toHaveLength(1);
  return sent[0];
}

// A value of the key's type that tells the k-th argument from the others.
function valueFor(key: CoreKey, k: number): unknown {
  if (key.type === 'boolean') return k % 2 === 0;
  if (key.type === 'u32' || key.type === 'u32?' || key.type === 'i64') return 100 + k;
  return `arg${k}`;
}

describe('api against the core command table', () => {
  it('sends every command of the core, each from one method', async () => {
    const sentNames: string[] = [];
    for (const [, method] of methods) sentNames.push((await commandOf(method)).name);
    expect([...sentNames].sort()).toEqual(core.map((row) => row.name).sort());
  });

  it('gives each argument, in order, to the key its handler reads, with its type', async () => {
    const byName = new Map(core.map((row) => [row.name, row]));
    const checked: string[] = [];
    for (const [methodName, method] of methods) {
      const row = byName.get((await commandOf(method)).name);
      if (!row || row.keys.length === 0) continue;
      fakeBridge();
      await method(...row.keys.map(valueFor));
      const args = sent[0].args;
      const want = Object.fromEntries(row.keys.map((key, k) => [key.name, valueFor(key, k)]));
      expect({ method: methodName, keys: Object.keys(args) }).toEqual({
        method: methodName,
        keys: row.keys.map((key) => key.name),
      });
      expect({ method: methodName, args }).toEqual({ method: methodName, args: want });
      checked.push(row.name);
    }
    // Every command that reads keys was compared.
    expect(checked.sort()).toEqual(
      core
        .filter((row) => row.keys.length > 0)
        .map((row) => row.name)
        .sort(),
    );
  });
});
