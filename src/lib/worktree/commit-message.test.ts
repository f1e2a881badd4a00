import { describe, expect, it } from 'vitest';
import {
  amendMessage,
  bodyTooWide,
  buildMessage,
  canCommit,
  commitHint,
  committedToast,
  isCommitKey,
  subjectLevel,
} from './commit-message';

describe('subject counter', () => {
  it.each([
    [0, 'ok'],
    [50, 'ok'],
    [51, 'warn'],
    [72, 'warn'],
    [73, 'over'],
  ])('%d units are %s', (n, level) => {
    expect(subjectLevel('x'.repeat(n))).toBe(level);
  });

  it('counts UTF-16 units and the blanks around the subject', () => {
    // 25 emoji are 50 units; one more character makes 51.
    expect(subjectLevel('😀'.repeat(25))).toBe('ok');
    expect(subjectLevel('😀'.repeat(25) + 'a')).toBe('warn');
    expect(subjectLevel(' '.repeat(3) + 'x'.repeat(48))).toBe('warn');
  });

  it('marks a body whose longest line passes 72', () => {
    expect(bodyTooWide(`short\n${'y'.repeat(72)}\n`)).toBe(false);
    expect(bodyTooWide(`short\n${'y'.repeat(73)}`)).toBe(true);
  });
});

describe('message building', () => {
  it.each([
    ['  Fix  ', '\n  Details\n', 'Fix\n\nDetails'],
    ['Fix', '   \n', 'Fix'],
    ['Fix', 'line one\n\nline two', 'Fix\n\nline one\n\nline two'],
  ])('%j + %j', (subject, body, want) => {
    expect(buildMessage(subject, body)).toBe(want);
  });

  it('amends with the last message when the subject is blank, whatever the body', () => {
    expect(amendMessage('  ', 'body text')).toBe('');
    expect(amendMessage('New', 'body')).toBe('New\n\nbody');
  });

  it('allows a commit only with a subject, a staged path and nothing running', () => {
    expect(canCommit('Fix', 1, false)).toBe(true);
    expect(canCommit('  ', 1, false)).toBe(false);
    expect(canCommit('Fix', 0, false)).toBe(false);
    expect(canCommit('Fix', 3, true)).toBe(false);
  });
});

describe('hint, toast and key', () => {
  it.each([
    [true, 4, 'Committing… running any pre-commit hooks'],
    [true, null, 'Committing… running any pre-commit hooks'],
    [false, null, 'Nothing staged'],
    [false, 0, 'Nothing staged'],
    [false, 1, '1 file staged'],
    [false, 2, '2 files staged'],
  ])('committing %s, %s staged', (committing, staged, want) => {
    expect(commitHint(committing, staged)).toBe(want);
  });

  it('toasts the summary line or "Committed"', () => {
    expect(committedToast('[main 1a2b3c4] Fix\n 1 file changed')).toBe('[main 1a2b3c4] Fix');
    expect(committedToast('')).toBe('Committed');
  });

  it('commits on Enter with Ctrl or Cmd only', () => {
    expect(isCommitKey({ key: 'Enter', ctrlKey: true, metaKey: false })).toBe(true);
    expect(isCommitKey({ key: 'Enter', ctrlKey: false, metaKey: true })).toBe(true);
    expect(isCommitKey({ key: 'Enter', ctrlKey: false, metaKey: false })).toBe(false);
  });
});
