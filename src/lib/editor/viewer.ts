// What the file viewer shows for a selection, decided without the DOM: the
// load table (which command answers which selection and what its answer
// becomes), the size and tag texts, and a loader that drops stale answers.
import { api, asGitError } from '../core/api';
import { isBinaryPatch, toAddedPatch } from '../diff/diff';
import { latestOnly } from '../kit/latest';
import type { Selected } from '../store/state.svelte';
import type { FileContent, FileVersions, Section } from '../core/types';

export type MediaKind = 'image' | 'pdf' | 'video' | 'audio';

export type Surface =
  | { kind: 'empty' }
  | { kind: 'loading' }
  | { kind: 'binary' }
  | { kind: 'too_large'; size: number; ext: string }
  | { kind: 'error'; message: string }
  | { kind: 'media'; media: MediaKind; url: string; mime: string; ext: string; svgUrl?: string }
  // A commit file's patch, read-only.
  | { kind: 'unified'; patch: string }
  // A working file's unified diff, shown by the hunk-and-line view.
  | { kind: 'diff'; patch: string; section: Section }
  | { kind: 'split'; old: string; new: string }
  // `text` is what the editor shows (the buffer when there is one), `disk` what the file holds.
  | { kind: 'editing'; text: string; disk: string; ext: string; svgUrl?: string };

export interface ViewerReads {
  commitFileDiff(repoPath: string, hash: string, path: string): Promise<string>;
  getDiff(repoPath: string, path: string, staged: boolean): Promise<string>;
  getFileVersions(repoPath: string, path: string, mode: Section): Promise<FileVersions>;
  getFileContent(repoPath: string, path: string): Promise<FileContent>;
}

/** The commands the viewer reads with: a view sends none of its own. */
export const viewerReads: ViewerReads = api;

export interface LoadRequest {
  repoPath: string;
  selected: Selected;
  viewerMode: 'diff' | 'file';
  diffMode: 'unified' | 'split';
  svgPreview: boolean;
  /** The unsaved text of the path, if any. */
  buffer?: string;
}

const MEDIA: readonly string[] = ['image', 'pdf', 'video', 'audio'];

export function surfaceOfContent(c: FileContent, buffer: string | undefined, svgPreview: boolean): Surface {
  const ext = typeof c.ext === 'string' ? c.ext : '';
  if (c.kind === 'too_large') return { kind: 'too_large', size: Number(c.size) || 0, ext };
  if (MEDIA.includes(c.kind)) {
    return {
      kind: 'media',
      media: c.kind as MediaKind,
      url: (c.data_url as string | null) ?? '',
      mime: (c.mime as string | null) ?? '',
      ext,
    };
  }
  if (c.kind !== 'text') return { kind: 'binary' };
  const disk = (c.text as string | null) ?? '';
  const svgUrl = typeof c.data_url === 'string' && c.data_url !== '' ? c.data_url : undefined;
  if (svgUrl && svgPreview) return { kind: 'media', media: 'image', url: svgUrl, mime: 'image/svg+xml', ext, svgUrl };
  const surface: Surface = { kind: 'editing', text: buffer ?? disk, disk, ext };
  if (svgUrl) surface.svgUrl = svgUrl;
  return surface;
}

const blank = (s: string) => s.trim() === '';
const hasHunk = (patch: string) => patch.startsWith('@@') || patch.includes('\n@@');

/** The surface for one selection; a failed read becomes the error surface. */
export async function loadSurface(reads: ViewerReads, req: LoadRequest): Promise<Surface> {
  const { repoPath, selected: sel } = req;
  try {
    if (sel.kind === 'commit') {
      const patch = await reads.commitFileDiff(repoPath, sel.hash, sel.path);
      if (blank(patch)) return { kind: 'empty' };
      return isBinaryPatch(patch) ? { kind: 'binary' } : { kind: 'unified', patch };
    }
    const section = sel.section;
    if (req.viewerMode === 'file' || section === null) {
      return surfaceOfContent(await reads.getFileContent(repoPath, sel.path), req.buffer, req.svgPreview);
    }
    if (section === 'untracked') {
      const v = await reads.getFileVersions(repoPath, sel.path, 'untracked');
      if (v.binary) return { kind: 'binary' };
      if (req.diffMode === 'split') return { kind: 'split', old: '', new: v.new };
      return { kind: 'diff', patch: toAddedPatch(v.new), section };
    }
    if (req.diffMode === 'split') {
      const v = await reads.getFileVersions(repoPath, sel.path, section);
      return v.binary ? { kind: 'binary' } : { kind: 'split', old: v.old, new: v.new };
    }
    const patch = await reads.getDiff(repoPath, sel.path, section === 'staged');
    if (blank(patch)) return { kind: 'empty' };
    if (isBinaryPatch(patch)) return { kind: 'binary' };
    // Without a hunk (git's "* Unmerged path" for a file one side deleted)
    // git's own words are shown as they are: never an empty view.
    return hasHunk(patch) ? { kind: 'diff', patch, section } : { kind: 'unified', patch };
  } catch (e) {
    return { kind: 'error', message: asGitError(e).message };
  }
}

/** Each load supersedes the one before: an answer that arrives late is dropped (null). */
export class SurfaceLoader {
  readonly #latest = latestOnly();

  async load(reads: ViewerReads, req: LoadRequest, stillWanted: () => boolean = () => true): Promise<Surface | null> {
    const mine = this.#latest.begin();
    const surface = await loadSurface(reads, req);
    return mine() && stillWanted() ? surface : null;
  }

  /** Drops whatever is outstanding. */
  cancel(): void {
    this.#latest.drop();
  }
}

/** Whether two surfaces show the same thing: a re-read that finds it leaves the view on screen as it is. */
export function sameSurface(a: Surface, b: Surface): boolean {
  switch (a.kind) {
    case 'diff':
      return b.kind === 'diff' && a.patch === b.patch && a.section === b.section;
    case 'unified':
      return b.kind === 'unified' && a.patch === b.patch;
    case 'split':
      return b.kind === 'split' && a.old === b.old && a.new === b.new;
    case 'error':
      return b.kind === 'error' && a.message === b.message;
    case 'too_large':
      return b.kind === 'too_large' && a.size === b.size && a.ext === b.ext;
    case 'empty':
    case 'binary':
      return b.kind === a.kind;
    default:
      // The editor and media keep state of their own; loading is no answer.
      return false;
  }
}

/**
 * How the viewer follows a change of its inputs: `reads` is the count of
 * re-reads asked for (every refresh, every hunk action), `key` everything
 * else that decides the surface. A new key loads anew; only a new count
 * reads again in place, so the surface stays until an answer that differs
 * arrives. The editor of a working file ignores the count: typing, caret
 * and undo survive refreshes (its disk check follows the file instead).
 */
export function reloadKind(
  before: { key: readonly unknown[]; reads: number } | null,
  now: { key: readonly unknown[]; reads: number },
  shown: Surface,
): 'none' | 'reread' | 'load' {
  if (before === null || before.key.length !== now.key.length || now.key.some((v, i) => v !== before.key[i])) {
    return 'load';
  }
  if (before.reads === now.reads) return 'none';
  // Nothing on screen to keep: a plain load.
  return shown.kind === 'loading' || shown.kind === 'editing' || shown.kind === 'media' ? 'load' : 'reread';
}

/** Whether the count of re-reads matters for a selection (see `reloadKind`). */
export function followsReads(sel: Selected | null, viewerMode: 'diff' | 'file'): boolean {
  return !(sel?.kind === 'work' && (viewerMode === 'file' || sel.section === null));
}

export function fmtSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export function tagText(sel: Selected): string {
  if (sel.kind === 'commit') return sel.hash.slice(0, 7);
  return sel.section ?? 'file';
}

/** "Ln 3, Col 7 (12 selected)". */
export function cursorText(c: { line: number; col: number; selected: number }): string {
  return `Ln ${c.line}, Col ${c.col}` + (c.selected > 0 ? ` (${c.selected} selected)` : '');
}
