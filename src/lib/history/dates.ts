// Date texts of the history views. The graph and the file history each have
// their own relative rule: the graph's year is 365 days, the history's is
// twelve 30-day months.

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
const MONTH = 30 * DAY;
const YEAR = 365 * DAY;

/** Unix seconds of now, whole. */
export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

/** The graph's relative date: "now", "5m", "3h", "29d", "1mo", "2y". */
export function graphRelativeDate(authorTime: number, now: number = nowSeconds()): string {
  const d = now - authorTime;
  if (d < MINUTE) return 'now';
  if (d < HOUR) return `${Math.floor(d / MINUTE)}m`;
  if (d < DAY) return `${Math.floor(d / HOUR)}h`;
  if (d < MONTH) return `${Math.floor(d / DAY)}d`;
  if (d < YEAR) return `${Math.floor(d / MONTH)}mo`;
  return `${Math.floor(d / YEAR)}y`;
}

/** The file history's relative date: "just now", "5m ago", ..., "1y ago". */
export function historyRelativeDate(authorTime: number, now: number = nowSeconds()): string {
  const m = Math.floor((now - authorTime) / MINUTE);
  if (m < 1) return 'just now';
  if (m < 60) return `${m}m ago`;
  const h = Math.floor(m / 60);
  if (h < 24) return `${h}h ago`;
  const d = Math.floor(h / 24);
  if (d < 30) return `${d}d ago`;
  const n = Math.floor(d / 30);
  if (n < 12) return `${n}mo ago`;
  return `${Math.floor(n / 12)}y ago`;
}

export type DateFormat = 'relative' | 'absolute';

function local(authorTime: number, options: Intl.DateTimeFormatOptions, locale?: string): string {
  return new Date(authorTime * 1000).toLocaleString(locale, options);
}

/** A graph row's date: relative, or short month, day and two-digit year. */
export function graphDate(authorTime: number, format: DateFormat, now?: number, locale?: string): string {
  if (format === 'relative') return graphRelativeDate(authorTime, now);
  return local(authorTime, { month: 'short', day: 'numeric', year: '2-digit' }, locale);
}

/** A file history row's date: relative, or year, short month and day. */
export function historyDate(authorTime: number, format: DateFormat, now?: number, locale?: string): string {
  if (format === 'relative') return historyRelativeDate(authorTime, now);
  return local(authorTime, { year: 'numeric', month: 'short', day: 'numeric' }, locale);
}

/** The list mode's day header: "Commits on " and the weekday-led date. */
export function dayHeader(authorTime: number, locale?: string): string {
  return `Commits on ${local(authorTime, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' }, locale)}`;
}

function localDayKey(authorTime: number): number {
  const d = new Date(authorTime * 1000);
  return (d.getFullYear() * 12 + d.getMonth()) * 31 + d.getDate();
}

/** Whether the row at `index` opens a new local calendar day (the first row always does). */
export function startsNewDay(times: readonly number[], index: number): boolean {
  return index === 0 || localDayKey(times[index]) !== localDayKey(times[index - 1]);
}

/** The hover card's full date and time (medium date, short time). */
export function hoverCardDate(authorTime: number, locale?: string): string {
  return local(authorTime, { dateStyle: 'medium', timeStyle: 'short' }, locale);
}

/** The commit detail's date: short month, day, year, two-digit hours and minutes. */
export function commitDetailDate(authorTime: number, locale?: string): string {
  return local(
    authorTime,
    { month: 'short', day: 'numeric', year: 'numeric', hour: '2-digit', minute: '2-digit' },
    locale,
  );
}
