import type { Commit } from '../core/types';

// A log entry for the graph's tests: only the hash, parents and refs matter there.
export function commitOf(hash: string, parents: string[] = [], refs: Commit['refs'] = []): Commit {
  return {
    hash,
    short: hash.slice(0, 7),
    parents,
    author_name: 'A',
    author_email: 'a@x',
    author_time: 0,
    subject: hash,
    body: '',
    refs,
  };
}
