// The built-in formatter: pure text work, never a program from the opened
// repository. Three tiers by extension, each touching more than the one
// before; a tier that cannot trust its reading of the file refuses and the
// file is only tidied.

export interface FormatOptions {
  indentWidth: number;
  useSpaces: boolean;
}

export interface FormatResult {
  text: string;
  changed: boolean;
  note: string;
}

export const DEFAULT_FORMAT: FormatOptions = { indentWidth: 2, useSpaces: true };

const set = (words: string) => new Set(words.split(/\s+/).filter(Boolean));

export const BRACE_LANGS = set(`js mjs cjs jsx ts mts cts tsx c h cpp cc cxx hpp hh m mm java cs kt kts
  scala swift go rs php dart groovy gradle proto json5 jsonc css scss less`);
export const TAG_LANGS = set('xml svg html htm xhtml plist');
export const TIDY_ONLY = set(`svelte vue py pyi yaml yml md markdown mdx txt rst toml ini cfg conf env sh bash
  zsh fish rb ex exs hs elm nim sql csv tsv diff patch gitignore dockerfile makefile lock log`);
export const KEEP_TRAILING_WS = set('md markdown mdx diff patch csv tsv');
const VOID_ELEMENTS = set('area base br col embed hr img input link meta param source track wbr');
const RAW_TEXT_ELEMENTS = set('script style pre textarea');
const BACKTICK_LANGS = set('js mjs cjs jsx ts mts cts tsx json5 jsonc groovy gradle go');
const CHAR_LITERAL_LANGS = set('rs c h cpp cc cxx hpp hh m mm java cs kt kts scala swift go dart');
// Files whose leading tabs are syntax (make recipes) or data (empty columns).
const TAB_MEANINGFUL_EXTS = set('mk makefile tsv');
const TAB_MEANINGFUL_NAMES = set('makefile gnumakefile');

export function canFormat(ext: string): boolean {
  const e = ext.toLowerCase();
  return e === '' || e === 'json' || BRACE_LANGS.has(e) || TAG_LANGS.has(e) || TIDY_ONLY.has(e);
}

export function formatLabel(ext: string): string {
  const e = ext.toLowerCase();
  if (e === 'json') return 'Format — reindent and normalize JSON';
  if (BRACE_LANGS.has(e)) return 'Format — reindent and tidy whitespace';
  if (TAG_LANGS.has(e)) return 'Format — reindent tags and tidy whitespace';
  return 'Format — tidy whitespace (indentation is left alone for this file type)';
}

// Only space, tab, LF and CR are white space in JSON; every other kind the
// blank test knows also counts for lines.
const BLANK = /^[\s\u00a0\ufeff\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/;
const isBlank = (line: string) => BLANK.test(line);
const stripTrailing = (line: string) => line.replace(/[ \t]+$/, '');

function indentText(levels: number, o: FormatOptions): string {
  if (levels <= 0) return '';
  return o.useSpaces ? ' '.repeat(levels * o.indentWidth) : '\t'.repeat(levels);
}

function joinLines(lines: string[]): string {
  let end = lines.length;
  while (end > 0 && isBlank(lines[end - 1])) end--;
  return end === 0 ? '' : lines.slice(0, end).join('\n') + '\n';
}

interface TidyRules {
  keepTrailing: boolean;
  keepTabs: boolean;
}

function tidyRules(ext: string, fileName?: string): TidyRules {
  const name = fileName?.toLowerCase();
  // Without a name an extension-less file may be a Makefile: keep its tabs.
  const keepTabs = TAB_MEANINGFUL_EXTS.has(ext) || (name !== undefined ? TAB_MEANINGFUL_NAMES.has(name) : ext === '');
  const makefile = keepTabs && ext !== 'tsv';
  // A Makefile's trailing spaces belong to variable values.
  return { keepTrailing: KEEP_TRAILING_WS.has(ext) || makefile, keepTabs };
}

export function tidy(text: string, ext: string, o: FormatOptions = DEFAULT_FORMAT, fileName?: string): string {
  const rules = tidyRules(ext.toLowerCase(), fileName);
  const lines = text.split('\n').map((line) => {
    let out = line;
    if (o.useSpaces && !rules.keepTabs) {
      const tabs = /^\t*/.exec(out)![0].length;
      if (tabs > 0) out = ' '.repeat(tabs * o.indentWidth) + out.slice(tabs);
    }
    if (!rules.keepTrailing) out = stripTrailing(out);
    return out;
  });
  // Where trailing spaces are data (a patch's blank context line is one
  // space) only empty lines go from the end.
  let end = lines.length;
  const droppable = rules.keepTrailing ? (l: string) => l === '' : isBlank;
  while (end > 0 && droppable(lines[end - 1])) end--;
  return end === 0 ? '' : lines.slice(0, end).join('\n') + '\n';
}

export function collapseBlankRuns(lines: string[]): string[] {
  const out: string[] = [];
  let previousBlank = false;
  for (const line of lines) {
    const blank = isBlank(line);
    if (blank && previousBlank) continue;
    out.push(line);
    previousBlank = blank;
  }
  return out;
}

// ---- JSON, from its tokens: every number's literal text and every
// duplicate key stay exactly as written.

type JsonToken = { kind: 'punct' | 'string' | 'number' | 'literal'; text: string };

function tokenizeJson(text: string): JsonToken[] | null {
  const tokens: JsonToken[] = [];
  const re =
    /[ \t\n\r]+|([{}[\]:,])|("(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*")|(-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?)|(true|false|null)/y;
  let pos = 0;
  while (pos < text.length) {
    re.lastIndex = pos;
    const m = re.exec(text);
    if (!m) return null;
    pos = re.lastIndex;
    if (m[1]) tokens.push({ kind: 'punct', text: m[1] });
    else if (m[2]) tokens.push({ kind: 'string', text: m[2] });
    else if (m[3]) tokens.push({ kind: 'number', text: m[3] });
    else if (m[4]) tokens.push({ kind: 'literal', text: m[4] });
  }
  // A number glued to a literal or another number ("1true", "01") is no JSON.
  return tokens;
}

export function formatJson(text: string, o: FormatOptions = DEFAULT_FORMAT): string | null {
  if (/^[ \t\n\r]*$/.test(text)) return null;
  const tokens = tokenizeJson(text);
  if (!tokens) return null;
  const unit = o.useSpaces ? ' '.repeat(o.indentWidth) : '\t';
  let i = 0;
  const out: string[] = [];
  const peek = () => tokens[i];
  const isPunct = (t: JsonToken | undefined, p: string) => t !== undefined && t.kind === 'punct' && t.text === p;

  const value = (depth: number): boolean => {
    const t = tokens[i];
    if (!t) return false;
    if (t.kind !== 'punct') {
      out.push(t.text);
      i++;
      // Two scalars in a row ("1 2", "01" read as 0 and 1) are no JSON.
      const next = peek();
      return next === undefined || next.kind === 'punct';
    }
    if (t.text !== '{' && t.text !== '[') return false;
    const object = t.text === '{';
    const close = object ? '}' : ']';
    i++;
    if (isPunct(peek(), close)) {
      i++;
      out.push(object ? '{}' : '[]');
      return true;
    }
    const inner = '\n' + unit.repeat(depth + 1);
    out.push(object ? '{' : '[');
    for (;;) {
      out.push(inner);
      if (object) {
        const key = tokens[i];
        if (!key || key.kind !== 'string' || !isPunct(tokens[i + 1], ':')) return false;
        out.push(key.text, ': ');
        i += 2;
      }
      if (!value(depth + 1)) return false;
      if (isPunct(peek(), ',')) {
        out.push(',');
        i++;
        continue;
      }
      if (isPunct(peek(), close)) {
        i++;
        out.push('\n' + unit.repeat(depth), close);
        return true;
      }
      return false;
    }
  };

  if (!value(0) || i !== tokens.length) return null;
  return out.join('') + '\n';
}

// ---- Re-indent by brackets.

interface ScanState {
  comment: boolean;
  quote: string | null;
}

const CHAR_LITERAL = /'(?:\\u\{[0-9a-fA-F]{1,6}\}|\\x[0-9a-fA-F]{2}|\\[\s\S]|[^\\'])'/y;

export function scanLine(line: string, state: ScanState, ext: string): { delta: number; min: number } {
  const backtick = BACKTICK_LANGS.has(ext);
  const charLiterals = CHAR_LITERAL_LANGS.has(ext);
  let delta = 0;
  let min = 0;
  let i = 0;
  while (i < line.length) {
    const ch = line[i];
    if (state.comment) {
      if (ch === '*' && line[i + 1] === '/') {
        state.comment = false;
        i += 2;
      } else i++;
      continue;
    }
    if (state.quote !== null) {
      if (ch === '\\') i += 2;
      else {
        if (ch === state.quote) state.quote = null;
        i++;
      }
      continue;
    }
    if (ch === '/' && line[i + 1] === '*') {
      state.comment = true;
      i += 2;
      continue;
    }
    if (ch === '/' && line[i + 1] === '/') break;
    if (i === 0 && ch === '#' && line[1] === '!') break;
    if (ch === "'" && charLiterals) {
      CHAR_LITERAL.lastIndex = i;
      i = CHAR_LITERAL.exec(line) ? CHAR_LITERAL.lastIndex : i + 1;
      continue;
    }
    if (ch === '"' || ch === "'" || (ch === '`' && backtick)) {
      state.quote = ch;
      i++;
      continue;
    }
    if (ch === '{' || ch === '(' || ch === '[') delta++;
    else if (ch === '}' || ch === ')' || ch === ']') {
      delta--;
      if (delta < min) min = delta;
    }
    i++;
  }
  if (state.quote === '"' || state.quote === "'") state.quote = null;
  return { delta, min };
}

const RAW_STRING_OPENER = /(?:^|[\s([{=,;:.])(?:r#*"|R"\w*\()/m;
const CONTINUATION = /^(?:\+|\|\||&&|\?|=>|\.[A-Za-z_$])/;
const UNFINISHED = /(?:\+|&&|\|\||\?\?|=>|==|!=|<=|>=)$/;
const CASE_LABEL = /^(?:case\b.*:|default\s*:)$/;

export function reindentBraces(text: string, ext: string, o: FormatOptions = DEFAULT_FORMAT): string | null {
  if (RAW_STRING_OPENER.test(text)) return null;
  const backtick = BACKTICK_LANGS.has(ext);
  const state: ScanState = { comment: false, quote: null };
  const levels: { kind: 'bracket' | 'case'; floor: number }[] = [];
  let depth = 0;
  let previousUnfinished = false;
  const out: string[] = [];
  for (const raw of collapseBlankRuns(text.split('\n'))) {
    const stripped = stripTrailing(raw);
    if (state.comment || state.quote !== null) {
      out.push(stripped);
      depth += scanLine(stripped, state, ext).delta;
      if (depth < 0) return null;
      continue;
    }
    const line = stripped.trim();
    if (isBlank(line)) {
      out.push('');
      continue;
    }
    const { delta, min } = scanLine(line, state, ext);
    const floor = depth + min;
    if (floor < 0) return null;
    const caseLabel = CASE_LABEL.test(line);
    while (levels.length > 0) {
      const top = levels[levels.length - 1];
      const done =
        top.kind === 'bracket' ? top.floor >= floor : top.floor > floor || (top.floor === floor && caseLabel);
      if (!done) break;
      levels.pop();
    }
    const continuation = CONTINUATION.test(line) || (backtick && line.startsWith('|')) || previousUnfinished;
    out.push(indentText(levels.length + (continuation ? 1 : 0), o) + line);
    const code = line.replace(/\s*\/\/.*$/, '').trimEnd();
    previousUnfinished = UNFINISHED.test(code);
    depth += delta;
    if (depth < 0) return null;
    if (depth > floor) {
      levels.push({ kind: 'bracket', floor });
      if (continuation) levels.push({ kind: 'bracket', floor });
    } else if (caseLabel) levels.push({ kind: 'case', floor });
  }
  if (depth !== 0 || state.comment || state.quote !== null) return null;
  return joinLines(out);
}

// ---- Re-indent by elements.

const TAG = /<(\/?)([A-Za-z][A-Za-z0-9_:.-]*)([^>]*)>/g;

export function reindentTags(text: string, o: FormatOptions = DEFAULT_FORMAT): string | null {
  let depth = 0;
  let rawElement: string | null = null;
  const out: string[] = [];
  const closes = (name: string, line: string) => new RegExp(`</${name}\\b`, 'i').test(line);
  for (const raw of collapseBlankRuns(text.split('\n'))) {
    const stripped = stripTrailing(raw);
    if (rawElement !== null) {
      out.push(stripped);
      if (closes(rawElement, stripped)) {
        rawElement = null;
        depth--;
      }
      continue;
    }
    const line = stripped.trim();
    if (isBlank(line)) {
      out.push('');
      continue;
    }
    const startsClosing = line.startsWith('</');
    if (startsClosing) {
      depth--;
      if (depth < 0) return null;
    }
    out.push(indentText(depth, o) + line);
    let count = 0;
    if (!line.startsWith('<!') && !line.startsWith('<?')) {
      for (const m of line.matchAll(TAG)) {
        if (m[1] === '/') count--;
        else if (m[3].trimEnd().endsWith('/') || VOID_ELEMENTS.has(m[2].toLowerCase())) continue;
        else count++;
      }
      if (startsClosing) count++;
    }
    depth += count;
    if (depth < 0) return null;
    const opener = /^<([A-Za-z][A-Za-z0-9_:.-]*)/.exec(line);
    const name = opener?.[1].toLowerCase();
    if (name && RAW_TEXT_ELEMENTS.has(name) && !line.includes('/>') && !closes(name, line)) rawElement = name;
  }
  if (depth !== 0 || rawElement !== null) return null;
  return joinLines(out);
}

// ---- The entry point.

// Whether a text's lines end in CR LF, judged by its first line break.
export function usesCrlf(text: string): boolean {
  const firstLf = text.indexOf('\n');
  return firstLf > 0 && text[firstLf - 1] === '\r';
}

/** `fileName` (the last path component) tells a Makefile from other files without an extension. */
export function formatText(
  text: string,
  ext: string,
  options: FormatOptions = DEFAULT_FORMAT,
  fileName?: string,
): FormatResult {
  const e = ext.toLowerCase();
  const crlf = usesCrlf(text);
  const input = crlf ? text.replace(/\r\n/g, '\n') : text;
  let result: string;
  let note: string;
  if (e === 'json') {
    const json = formatJson(input, options);
    result = json ?? tidy(input, e, options, fileName);
    note = json !== null ? 'Formatted JSON' : 'Tidied whitespace — the JSON did not parse, so it was left as-is';
  } else if (TAG_LANGS.has(e)) {
    const tags = reindentTags(input, options);
    result = tags ?? tidy(input, e, options, fileName);
    note = tags ? 'Formatted markup' : 'Tidied whitespace — markup nesting looked ambiguous';
  } else if (BRACE_LANGS.has(e)) {
    const braces = reindentBraces(input, e, options);
    result = braces ?? tidy(input, e, options, fileName);
    note = braces ? 'Formatted' : 'Tidied whitespace — bracket nesting looked ambiguous';
  } else {
    result = tidy(input, e, options, fileName);
    note = 'Tidied whitespace';
  }
  if (crlf) result = result.replace(/\n/g, '\r\n');
  return { text: result, changed: result !== text, note };
}
