// The commit box's rules: the subject counter, the message built from the two
// texts, the hint and when committing is allowed. Lengths are UTF-16 code
// units, as the input reports them.

export type SubjectLevel = 'ok' | 'warn' | 'over';

export const SUBJECT_SOFT = 50;
export const LINE_HARD = 72;

/** Up to 50 normal, 51 to 72 amber, above 72 red; the subject untrimmed. */
export function subjectLevel(subject: string): SubjectLevel {
  const n = subject.length;
  return n <= SUBJECT_SOFT ? 'ok' : n <= LINE_HARD ? 'warn' : 'over';
}

/** The body is marked when its longest line is longer than 72. */
export function bodyTooWide(body: string): boolean {
  return body.split('\n').some((line) => line.length > LINE_HARD);
}

/** Subject and body trimmed; a blank line between them when there is a body. */
export function buildMessage(subject: string, body: string): string {
  const s = subject.trim();
  const b = body.trim();
  return b === '' ? s : `${s}\n\n${b}`;
}

/** With an empty subject the amend keeps the last commit's message. */
export function amendMessage(subject: string, body: string): string {
  return subject.trim() === '' ? '' : buildMessage(subject, body);
}

export function canCommit(subject: string, stagedCount: number, busy: boolean): boolean {
  return subject.trim() !== '' && stagedCount > 0 && !busy;
}

export const COMMITTING_HINT = 'Committing… running any pre-commit hooks';

/** The hint at the box's left; `staged` is null while no status is stored. */
export function commitHint(committing: boolean, staged: number | null): string {
  if (committing) return COMMITTING_HINT;
  if (!staged) return 'Nothing staged';
  return `${staged} ${staged === 1 ? 'file' : 'files'} staged`;
}

/** The info toast after a commit: the summary's first line. */
export function committedToast(summary: string): string {
  const first = summary.split('\n', 1)[0];
  return first === '' ? 'Committed' : first;
}

export const AMEND_PUSHED_QUESTION =
  'The current commit (HEAD) appears to be already pushed.\n\nAmending rewrites it and will require a force-push, which can disrupt anyone who has pulled it.\n\nAmend anyway?';

/** Enter with Ctrl or Cmd held commits from the subject input. */
export function isCommitKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  return e.key === 'Enter' && (e.ctrlKey || e.metaKey);
}
