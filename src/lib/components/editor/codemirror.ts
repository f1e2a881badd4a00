// The three code surfaces on CodeMirror 6: the read-only unified patch view,
// the read-only side-by-side view and the file editor. Colours other than the
// syntax palette come from the theme variables, so one style serves every
// theme.
import { usesCrlf } from '../../editor/format';
import { autocompletion, closeBrackets } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { css } from '@codemirror/lang-css';
import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';
import { json } from '@codemirror/lang-json';
import { markdown } from '@codemirror/lang-markdown';
import { python } from '@codemirror/lang-python';
import { rust } from '@codemirror/lang-rust';
import { yaml } from '@codemirror/lang-yaml';
import {
  bracketMatching,
  forceParsing,
  HighlightStyle,
  indentUnit,
  LanguageSupport,
  StreamLanguage,
  syntaxHighlighting,
  syntaxTreeAvailable,
  type StreamParser,
} from '@codemirror/language';
import { c, cpp, csharp, java, kotlin, objectiveC, scala } from '@codemirror/legacy-modes/mode/clike';
import { go } from '@codemirror/legacy-modes/mode/go';
import { lua } from '@codemirror/legacy-modes/mode/lua';
import { perl } from '@codemirror/legacy-modes/mode/perl';
import { ruby } from '@codemirror/legacy-modes/mode/ruby';
import { shell } from '@codemirror/legacy-modes/mode/shell';
import { standardSQL } from '@codemirror/legacy-modes/mode/sql';
import { swift } from '@codemirror/legacy-modes/mode/swift';
import { toml } from '@codemirror/legacy-modes/mode/toml';
import { xml } from '@codemirror/legacy-modes/mode/xml';
import { MergeView } from '@codemirror/merge';
import { gotoLine as openGotoLine, highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorSelection, EditorState, RangeSetBuilder, type Extension, type Text } from '@codemirror/state';
import {
  Decoration,
  type DecorationSet,
  drawSelection,
  EditorView,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  rectangularSelection,
  ViewPlugin,
  type ViewUpdate,
} from '@codemirror/view';
import { tags as t } from '@lezer/highlight';
import { languageIdForExt, type LanguageId, type Palette, PALETTES, paletteFor, patchLineClass } from '../../diff/diff';

export interface Mounted {
  destroy(): void;
}

export interface MountedEditor extends Mounted {
  getText(): string;
  setText(text: string): void;
  gotoLine(line: number): void;
  focus(): void;
}

export interface EditorHooks {
  onChange(text: string): void;
  // When given, called instead of onChange with the document itself, so a
  // keystroke in a long file does not copy the whole text.
  // `lineBreak` joins the document's lines as the file had them.
  onDoc?(doc: Text, lineBreak: string): void;
  onSave(): void;
  onFormat(): void;
  onCursor?(cursor: { line: number; col: number; selected: number }): void;
}

export interface EditorOptions {
  indentWidth: number;
  useSpaces: boolean;
  wrap: boolean;
  fontSize: number;
}

const legacy = (parser: StreamParser<unknown>) => new LanguageSupport(StreamLanguage.define(parser));

const LANGUAGES: Record<LanguageId, () => LanguageSupport> = {
  javascript: () => javascript({ jsx: true }),
  typescript: () => javascript({ typescript: true }),
  tsx: () => javascript({ typescript: true, jsx: true }),
  json: () => json(),
  html: () => html(),
  css: () => css(),
  markdown: () => markdown(),
  python: () => python(),
  rust: () => rust(),
  yaml: () => yaml(),
  go: () => legacy(go),
  ruby: () => legacy(ruby),
  shell: () => legacy(shell),
  toml: () => legacy(toml),
  c: () => legacy(c),
  cpp: () => legacy(cpp),
  java: () => legacy(java),
  csharp: () => legacy(csharp),
  kotlin: () => legacy(kotlin),
  scala: () => legacy(scala),
  objectivec: () => legacy(objectiveC),
  swift: () => legacy(swift),
  lua: () => legacy(lua),
  perl: () => legacy(perl),
  sql: () => legacy(standardSQL),
  xml: () => legacy(xml),
};

export function languageForExt(ext: string): LanguageSupport | null {
  const id = languageIdForExt(ext);
  return id ? LANGUAGES[id]() : null;
}

function highlightStyleOf(p: Palette): HighlightStyle {
  return HighlightStyle.define([
    { tag: [t.comment, t.lineComment, t.blockComment, t.docComment], color: p.comment, fontStyle: 'italic' },
    {
      tag: [t.keyword, t.modifier, t.controlKeyword, t.operatorKeyword, t.definitionKeyword, t.moduleKeyword],
      color: p.keyword,
    },
    { tag: [t.string, t.special(t.string), t.regexp], color: p.string },
    { tag: [t.number, t.bool, t.null, t.atom], color: p.number },
    { tag: [t.function(t.variableName), t.function(t.propertyName)], color: p.func },
    { tag: [t.typeName, t.className, t.namespace], color: p.type },
    { tag: [t.propertyName, t.attributeName], color: p.prop },
    { tag: [t.variableName, t.definition(t.variableName)], color: p.variable },
    { tag: [t.tagName, t.angleBracket], color: p.tag },
    { tag: t.heading, color: p.func, fontWeight: 'bold' },
    { tag: [t.link, t.url], color: p.prop, textDecoration: 'underline' },
    { tag: [t.operator, t.punctuation, t.separator], color: p.operator },
    { tag: t.invalid, color: p.invalid },
  ]);
}

export const HIGHLIGHTS: Record<string, HighlightStyle> = Object.fromEntries(
  Object.entries(PALETTES).map(([id, p]) => [id, highlightStyleOf(p)]),
);

export function highlightFor(themeId: string, dark: boolean): HighlightStyle {
  if (Object.hasOwn(HIGHLIGHTS, themeId)) return HIGHLIGHTS[themeId];
  return HIGHLIGHTS[paletteFor(themeId, dark) === PALETTES.light ? 'light' : 'brimwater'];
}

const mix = (v: string, pct: number) => `color-mix(in srgb, var(${v}) ${pct}%, transparent)`;

const baseStyle = EditorView.theme({
  '&': { height: '100%', fontSize: '12.5px', color: 'var(--fg)', backgroundColor: 'transparent' },
  '.cm-scroller': {
    fontFamily: "ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, monospace",
    lineHeight: '1.5',
  },
  '.cm-gutters': { backgroundColor: 'transparent', color: 'var(--fg-faint)', border: 'none' },
  '.cm-line.bw-added': { backgroundColor: 'rgba(63, 185, 80, 0.16)' },
  '.cm-line.bw-removed': { backgroundColor: 'rgba(248, 81, 73, 0.16)' },
  '.cm-line.bw-hunk': { color: 'var(--accent)', backgroundColor: 'rgba(88,166,255,0.08)' },
  '.cm-line.bw-meta': { color: 'var(--fg-faint)' },
});

const editorStyle = EditorView.theme({
  '&': { height: '100%' },
  '&.cm-focused': { outline: 'none' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent)', borderLeftWidth: '2px' },
  '.cm-activeLineGutter': { backgroundColor: mix('--fg', 5), color: 'var(--fg)' },
  '.cm-selectionBackground, &.cm-focused .cm-selectionBackground, .cm-content ::selection': {
    backgroundColor: mix('--accent', 28),
  },
  '.cm-selectionMatch': { backgroundColor: mix('--accent-2', 22) },
  '&.cm-focused .cm-matchingBracket, .cm-matchingBracket': { backgroundColor: mix('--accent', 24), outline: 'none' },
  '&.cm-focused .cm-nonmatchingBracket, .cm-nonmatchingBracket': { backgroundColor: mix('--red', 24) },
  '.cm-panels': { backgroundColor: 'var(--bg-elev)', color: 'var(--fg)', borderBottom: '1px solid var(--border)' },
  '.cm-panel.cm-search': { padding: '7px 10px', fontSize: '12px' },
  '.cm-panel.cm-search input, .cm-panel.cm-search button, .cm-panel.cm-search label': { fontSize: '12px' },
  '.cm-textfield': {
    backgroundColor: 'var(--bg)',
    color: 'var(--fg)',
    border: '1px solid var(--border-2)',
    borderRadius: '6px',
    padding: '3px 7px',
  },
  '.cm-panel.cm-search [name=close]': { color: 'var(--fg-faint)', fontSize: '15px' },
  '.cm-searchMatch': { backgroundColor: mix('--accent-2', 30) },
  '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: mix('--accent', 45) },
  '.cm-tooltip': {
    backgroundColor: 'var(--bg-elev-2)',
    border: '1px solid var(--border-2)',
    borderRadius: '8px',
    color: 'var(--fg)',
  },
  '.cm-tooltip-autocomplete ul li[aria-selected]': { backgroundColor: 'var(--accent)', color: 'var(--accent-fg)' },
});

const readOnly: Extension = [EditorState.readOnly.of(true), EditorView.editable.of(false), EditorView.lineWrapping];

const LINE_DECORATIONS = {
  meta: Decoration.line({ class: 'bw-meta' }),
  hunk: Decoration.line({ class: 'bw-hunk' }),
  added: Decoration.line({ class: 'bw-added' }),
  removed: Decoration.line({ class: 'bw-removed' }),
};

function patchDecorations(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const doc = view.state.doc;
  for (let n = 1; n <= doc.lines; n++) {
    const line = doc.line(n);
    const cls = patchLineClass(line.text);
    if (cls) builder.add(line.from, line.from, LINE_DECORATIONS[cls]);
  }
  return builder.finish();
}

const patchLines = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = patchDecorations(view);
    }
    update(u: ViewUpdate) {
      if (u.docChanged) this.decorations = patchDecorations(u.view);
    }
  },
  { decorations: (v) => v.decorations },
);

// The language's own worker stops parsing a little past the viewport, and
// while the tree stops short of the end each keystroke re-parses everything up
// to where it stopped. When typing pauses, finish the parse in short slices:
// keys in a long file then re-parse only around the change.
const PARSE_PAUSE_MS = 300;
// After a mount, leave the first paint and the worker's own start alone.
const PARSE_START_MS = 1000;
const PARSE_SLICE_MS = 8;
const PARSE_GAP_MS = 16;

const parseToEnd = ViewPlugin.fromClass(
  class {
    timer: ReturnType<typeof setTimeout> | null = null;
    constructor(readonly view: EditorView) {
      this.schedule(PARSE_START_MS);
    }
    update(u: ViewUpdate) {
      if (u.docChanged) this.schedule(PARSE_PAUSE_MS);
    }
    schedule(ms: number) {
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = setTimeout(() => this.step(), ms);
    }
    step() {
      this.timer = null;
      const state = this.view.state;
      if (syntaxTreeAvailable(state)) return;
      if (!forceParsing(this.view, state.doc.length, PARSE_SLICE_MS)) this.schedule(PARSE_GAP_MS);
    }
    destroy() {
      if (this.timer !== null) clearTimeout(this.timer);
    }
  },
);

export function mountUnified(parent: HTMLElement, patch: string): Mounted {
  const view = new EditorView({
    parent,
    state: EditorState.create({ doc: patch, extensions: [lineNumbers(), patchLines, baseStyle, readOnly] }),
  });
  return { destroy: () => view.destroy() };
}

export function mountSplit(parent: HTMLElement, oldText: string, newText: string): Mounted {
  const side = [lineNumbers(), baseStyle, readOnly];
  const view = new MergeView({
    parent,
    a: { doc: oldText, extensions: side },
    b: { doc: newText, extensions: side },
    orientation: 'a-b',
    highlightChanges: true,
    gutter: true,
    collapseUnchanged: { margin: 3, minSize: 6 },
  });
  return { destroy: () => view.destroy() };
}

export function mountEditor(
  parent: HTMLElement,
  text: string,
  ext: string,
  themeId: string,
  dark: boolean,
  options: EditorOptions,
  hooks: EditorHooks,
): MountedEditor {
  // The caret's place goes to the status bar once a frame, and only when it
  // moved: keys typed faster than frames paint cost one status update, not one each.
  let cursorFrame = 0;
  let lastCursor = '';
  const reportCursor = () => {
    cursorFrame = 0;
    const state = view.state;
    const main = state.selection.main;
    const line = state.doc.lineAt(main.head);
    const cursor = { line: line.number, col: main.head - line.from + 1, selected: Math.abs(main.head - main.anchor) };
    const key = `${cursor.line}:${cursor.col}:${cursor.selected}`;
    if (key === lastCursor) return;
    lastCursor = key;
    hooks.onCursor?.(cursor);
  };
  const run = (fn: () => void) => () => {
    fn();
    return true;
  };
  // A file whose lines end in CR LF keeps them: the document joins its lines
  // with the file's own separator, so saving rewrites no line ending.
  const extensions: Extension[] = [
    ...(usesCrlf(text) ? [EditorState.lineSeparator.of('\r\n')] : []),
    lineNumbers(),
    highlightActiveLineGutter(),
    history(),
    drawSelection(),
    rectangularSelection(),
    highlightSelectionMatches(),
    bracketMatching(),
    closeBrackets(),
    indentUnit.of(options.useSpaces ? ' '.repeat(options.indentWidth) : '\t'),
    EditorState.tabSize.of(options.indentWidth),
    autocompletion({ activateOnTyping: false }),
    baseStyle,
    editorStyle,
    EditorView.theme({ '&': { fontSize: `${options.fontSize}px` } }),
    syntaxHighlighting(highlightFor(themeId, dark)),
    keymap.of([
      { key: 'Mod-s', preventDefault: true, run: run(() => hooks.onSave()) },
      { key: 'Mod-Shift-f', preventDefault: true, run: run(() => hooks.onFormat()) },
      { key: 'Mod-g', preventDefault: true, run: openGotoLine },
      ...defaultKeymap,
      ...historyKeymap,
      ...searchKeymap,
      indentWithTab,
    ]),
    search({ top: true }),
    EditorView.updateListener.of((u) => {
      if (u.docChanged) {
        if (hooks.onDoc) hooks.onDoc(u.state.doc, u.state.lineBreak);
        else hooks.onChange(u.state.sliceDoc());
      }
      if (hooks.onCursor && (u.docChanged || u.selectionSet) && cursorFrame === 0) {
        cursorFrame = requestAnimationFrame(reportCursor);
      }
    }),
  ];
  if (options.wrap) extensions.push(EditorView.lineWrapping);
  const language = languageForExt(ext);
  if (language) extensions.push(language, parseToEnd);

  const view = new EditorView({ parent, state: EditorState.create({ doc: text, extensions }) });
  return {
    destroy: () => {
      if (cursorFrame !== 0) cancelAnimationFrame(cursorFrame);
      cursorFrame = 0;
      view.destroy();
    },
    getText: () => view.state.sliceDoc(),
    setText: (next: string) => {
      const head = Math.min(view.state.selection.main.head, next.length);
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: next },
        selection: EditorSelection.cursor(head),
      });
    },
    gotoLine: (n: number) => {
      const doc = view.state.doc;
      const line = doc.line(Math.min(Math.max(1, Math.floor(n) || 1), doc.lines));
      view.dispatch({
        selection: EditorSelection.cursor(line.from),
        effects: EditorView.scrollIntoView(line.from, { y: 'center' }),
      });
      view.focus();
    },
    focus: () => view.focus(),
  };
}
