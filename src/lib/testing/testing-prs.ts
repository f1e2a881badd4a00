import type { PrDetail, PullRequest } from '../core/types';

// A pull request of the list and an open detail; tests name only what differs.
export const pullRequest = (number: number, title = `PR ${number}`, over: Partial<PullRequest> = {}): PullRequest => ({
  number,
  title,
  author: 'alice',
  head: 'feat',
  base: 'main',
  state: 'OPEN',
  is_draft: false,
  review_decision: null,
  checks: null,
  ...over,
});

export const prDetail = (over: Partial<PrDetail> = {}): PrDetail => ({
  number: 7,
  title: 'T',
  body: '',
  author: 'alice',
  head: 'feat',
  head_oid: '1111111111111111111111111111111111111111',
  base: 'main',
  state: 'OPEN',
  review_decision: null,
  mergeable: 'MERGEABLE',
  merge_state_status: 'CLEAN',
  additions: 0,
  deletions: 0,
  commits: 1,
  url: 'https://github.com/o/r/pull/7',
  checks: null,
  checks_list: [],
  checks_pass: 0,
  checks_fail: 0,
  checks_pending: 0,
  review_requests: [],
  comments: [],
  reviews: [],
  ...over,
});
