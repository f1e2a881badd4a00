import { beforeEach, describe, expect, it } from 'vitest';
import {
  activeFile,
  anyDirty,
  app,
  closeEditorTab,
  dismissToast,
  editor,
  editorBuffer,
  editorDisk,
  ensureOpenFile,
  isDirty,
  openFileFor,
  openFiles,
  openInEditor,
  renameBuffer,
  resetEditorForTests,
  resetStateForTests,
  restoreFromGit,
  restoreQuestion,
  revertDraft,
  saveAllFiles,
  saveFile,
  setDraft,
  setEditorDisk,
  switchRepo,
  takeGotoLine,
  toast,
} from '../store.svelte';
import { flush, installFakeShell, statusOf, type FakeShell } from '../testing/testing';
import type { TreeFile } from '../core/types';

const emptyStatus = statusOf();

// Two repositories with files on a fake disk; questions answered from a queue.
interface World {
  shell: FakeShell;
  disk: Map<string, string>;
  asked: string[];
  answers: boolean[];
  writes: string[];
  tree: TreeFile[];
}

function world(): World {
  const shell = installFakeShell();
  const w: World = { shell, disk: new Map(), asked: [], answers: [], writes: [], tree: [] };
  const at = (args: Record<string, unknown>) => `${args.repoPath}:${args.path}`;
  shell.answers['get_file_content'] = (a) => {
    const text = w.disk.get(at(a));
    if (text === undefined) throw { kind: 'io', message: 'gone' };
    return { kind: 'text', text, ext: 'txt', size: text.length, data_url: null, mime: null };
  };
  shell.answers['write_file'] = (a) => {
    w.writes.push(at(a));
    w.disk.set(at(a), a.content as string);
    return null;
  };
  shell.answers['dialog.message'] = (a) => {
    w.asked.push(a.message as string);
    return (w.answers.shift() ?? false) ? 'Yes' : 'No';
  };
  const refreshReads: Record<string, unknown> = {
    get_status: emptyStatus,
    list_branches: [],
    ahead_behind: { ahead: 0, behind: 0, has_upstream: false },
    get_log: [],
    list_stashes: [],
    list_tags: [],
    unpushed_commits: [],
    operation_state: null,
  };
  for (const [name, value] of Object.entries(refreshReads)) shell.answers[name] = () => value;
  shell.answers['list_tree'] = () => w.tree;
  app.repos = [
    { id: 'a', path: '/w/a', display_name: 'a' },
    { id: 'b', path: '/w/b', display_name: 'b' },
  ];
  switchRepo('a');
  return w;
}

// A file opened in the editor as the viewer does: disk text read, tab made.
function opened(w: World, path: string, text: string, repoPath = '/w/a'): void {
  w.disk.set(`${repoPath}:${path}`, text);
  setEditorDisk(path, text);
  ensureOpenFile(path);
}

beforeEach(() => {
  resetStateForTests();
  resetEditorForTests();
  dismissToast();
});

describe('drafts', () => {
  it('a draft appears on a change and goes when the text equals the disk again', () => {
    const w = world();
    opened(w, 'a.txt', 'one\n');
    setDraft('a.txt', 'one!\n');
    expect([isDirty('a.txt'), anyDirty()]).toEqual([true, true]);
    setDraft('a.txt', 'one\n');
    expect([isDirty('a.txt'), anyDirty()]).toEqual([false, false]);
  });

  it('revert puts the disk text back, asks the viewer to reload, and leaves the disk alone', () => {
    const w = world();
    revertDraft('never-shown.txt');
    expect(editor.editorReload.n).toBe(0);
    opened(w, 'a.txt', 'disk');
    setDraft('a.txt', 'edited');
    revertDraft('a.txt');
    expect([editorBuffer('a.txt'), isDirty('a.txt')]).toEqual(['disk', false]);
    expect(editor.editorReload).toEqual({ path: 'a.txt', n: 1 });
    expect(toast.current?.text).toBe('Reverted unsaved edits to a.txt');
    expect(w.writes).toEqual([]);
  });

  it('a rename moves the texts and the tab; the old path holds nothing', () => {
    const w = world();
    opened(w, 'dir/a.txt', 'disk');
    setDraft('dir/a.txt', 'edited');
    renameBuffer('dir/a.txt', 'dir/b.txt');
    expect([editorBuffer('dir/b.txt'), editorDisk('dir/b.txt'), editorBuffer('dir/a.txt')]).toEqual([
      'edited',
      'disk',
      undefined,
    ]);
    expect(openFiles().map((f) => f.path)).toEqual(['dir/b.txt']);
    expect([activeFile(), isDirty('dir/b.txt')]).toEqual(['dir/b.txt', true]);
  });

  it('a pending line is set only for a given non-zero line and is taken once', () => {
    world();
    openInEditor('a.txt', 12);
    openInEditor('a.txt');
    openInEditor('a.txt', 0);
    expect(openFiles()).toHaveLength(1);
    expect([takeGotoLine('a.txt'), takeGotoLine('a.txt')]).toEqual([12, null]);
    expect([app.repo.centerView, app.viewerMode, app.repo.selected]).toEqual([
      'file',
      'file',
      { kind: 'work', path: 'a.txt', section: null },
    ]);
  });
});

describe('saving', () => {
  it('writes the text, marks it saved and refreshes', async () => {
    const w = world();
    opened(w, 'a.txt', 'old');
    setDraft('a.txt', 'new');
    expect(await saveFile('a.txt', 'new')).toBe(true);
    expect([w.disk.get('/w/a:a.txt'), editorDisk('a.txt'), isDirty('a.txt'), w.asked]).toEqual([
      'new',
      'new',
      false,
      [],
    ]);
  });

  it('asks before replacing a file that changed on disk; "no" writes nothing', async () => {
    const w = world();
    opened(w, 'a.txt', 'opened');
    setDraft('a.txt', 'mine');
    w.disk.set('/w/a:a.txt', 'checkout');
    expect(await saveFile('a.txt', 'mine')).toBe(false);
    expect(w.asked[0]).toBe(
      'a.txt has changed on disk since you opened it — probably a checkout, pull, or an edit from another program.\n\n' +
        "Saving now replaces those changes with what's in the editor.\n\nSave anyway?",
    );
    expect([w.writes, isDirty('a.txt'), toast.current]).toEqual([[], true, null]);
    w.answers.push(true);
    expect(await saveFile('a.txt', 'mine')).toBe(true);
    expect(w.disk.get('/w/a:a.txt')).toBe('mine');
  });

  it('a failed write keeps the draft and the remembered disk text', async () => {
    const w = world();
    opened(w, 'a.txt', 'old');
    setDraft('a.txt', 'new');
    w.shell.fail.add('write_file');
    expect(await saveFile('a.txt', 'new')).toBe(false);
    expect([isDirty('a.txt'), editorDisk('a.txt'), toast.current?.kind]).toEqual([true, 'old', 'error']);
  });

  it('typing while the write is out keeps the tab dirty with the newer text', async () => {
    const w = world();
    opened(w, 'a.txt', 'v0');
    setDraft('a.txt', 'v1');
    let release!: () => void;
    const written = new Promise<void>((r) => (release = r));
    const write = w.shell.answers['write_file'];
    w.shell.answers['write_file'] = async (a) => {
      await written;
      return write(a);
    };
    const saving = saveFile('a.txt', 'v1');
    await flush();
    setDraft('a.txt', 'v2');
    release();
    expect(await saving).toBe(true);
    expect([editorDisk('a.txt'), editorBuffer('a.txt'), openFileFor('a.txt')?.draft]).toEqual(['v1', 'v2', 'v2']);
  });

  it('save all stops at the first failure: earlier files saved, the rest keep their drafts, no "Saved" toast', async () => {
    const w = world();
    for (const p of ['1.txt', '2.txt', '3.txt']) {
      opened(w, p, 'old');
      setDraft(p, `new ${p}`);
    }
    const write = w.shell.answers['write_file'];
    w.shell.answers['write_file'] = (a) => {
      if (a.path === '2.txt') throw { kind: 'io', message: 'disk full' };
      return write(a);
    };
    await saveAllFiles();
    expect(openFiles().map((f) => f.draft)).toEqual([null, 'new 2.txt', 'new 3.txt']);
    expect(w.writes).toEqual(['/w/a:1.txt']);
    expect(toast.current).toMatchObject({ kind: 'error', text: 'disk full' });
  });

  it('save all asks about a file changed on disk and skips it on "no"', async () => {
    const w = world();
    opened(w, 'x.txt', 'old');
    opened(w, 'y.txt', 'old');
    setDraft('x.txt', 'x2');
    setDraft('y.txt', 'y2');
    w.disk.set('/w/a:y.txt', 'pulled');
    w.answers.push(false);
    await saveAllFiles();
    expect(w.asked).toHaveLength(1);
    expect(w.asked[0]).toMatch(/^y\.txt has changed on disk/);
    expect([w.disk.get('/w/a:x.txt'), w.disk.get('/w/a:y.txt')]).toEqual(['x2', 'pulled']);
    expect([isDirty('x.txt'), isDirty('y.txt')]).toEqual([false, true]);
    expect(toast.current?.text).toBe('Saved 1 file');
  });
});

describe('tabs belong to their repository', () => {
  it("switching keeps each repository's drafts apart and never writes one into the other", async () => {
    const w = world();
    opened(w, 'same.txt', 'a disk');
    setDraft('same.txt', 'a draft');
    switchRepo('b');
    expect([openFiles(), editorBuffer('same.txt'), isDirty('same.txt')]).toEqual([[], undefined, false]);
    opened(w, 'same.txt', 'b disk', '/w/b');
    await saveAllFiles();
    expect(w.writes).toEqual([]);
    expect(anyDirty()).toBe(true);
    switchRepo('a');
    expect([editorBuffer('same.txt'), openFileFor('same.txt')?.draft]).toEqual(['a draft', 'a draft']);
    await saveAllFiles();
    expect(w.writes).toEqual(['/w/a:same.txt']);
    expect(w.disk.get('/w/b:same.txt')).toBe('b disk');
  });

  it('a save started in one repository finishes there after the window switched', async () => {
    const w = world();
    opened(w, 'f.txt', 'old');
    setDraft('f.txt', 'new');
    const saving = saveFile('f.txt', 'new');
    switchRepo('b');
    expect(await saving).toBe(true);
    expect([w.disk.get('/w/a:f.txt'), w.disk.has('/w/b:f.txt')]).toEqual(['new', false]);
    switchRepo('a');
    expect(isDirty('f.txt')).toBe(false);
  });
});

describe('closing tabs', () => {
  it.each([
    { tabs: ['1', '2', '3'], active: '2', close: '2', next: '3' },
    { tabs: ['1', '2', '3'], active: '3', close: '3', next: '2' },
    { tabs: ['1', '2', '3'], active: '1', close: '3', next: '1' },
    { tabs: ['1'], active: '1', close: '1', next: null },
  ])('closing $close of $tabs (active $active) leaves $next in front', async ({ tabs, active, close, next }) => {
    const w = world();
    for (const t of tabs) opened(w, t, '');
    openInEditor(active);
    await closeEditorTab(close);
    expect(activeFile()).toBe(next);
    expect(app.repo.selected).toEqual(next === null ? null : { kind: 'work', path: next, section: null });
    expect(app.repo.centerView).toBe(next === null ? 'graph' : 'file');
  });

  it('a dirty tab asks; "no" keeps it, "yes" drops its text so a reopen shows the disk', async () => {
    const w = world();
    opened(w, 'src/a.txt', 'disk');
    setDraft('src/a.txt', 'unsaved');
    expect(await closeEditorTab('src/a.txt')).toBe(false);
    expect(w.asked).toEqual(['a.txt has unsaved changes.\n\nClose without saving?']);
    expect(isDirty('src/a.txt')).toBe(true);
    w.answers.push(true);
    expect(await closeEditorTab('src/a.txt')).toBe(true);
    expect([openFiles(), editorBuffer('src/a.txt'), editorDisk('src/a.txt'), anyDirty()]).toEqual([
      [],
      undefined,
      undefined,
      false,
    ]);
  });
});

describe('restore from the last commit', () => {
  it.each([
    {
      tree: [{ path: 'f.txt', status: 'M' }],
      path: 'f.txt',
      dir: false,
      draft: false,
      q: 'Discard all changes to f.txt?\n\nThis cannot be undone.',
    },
    {
      tree: [{ path: 'n.txt', status: '?' }],
      path: 'n.txt',
      dir: false,
      draft: true,
      q: 'n.txt has never been committed, so there is no version to go back to.\n\nDelete it?\n\nUnsaved edits in the editor will be discarded too.\n\nThis cannot be undone.',
    },
    {
      tree: [
        { path: 'd/x', status: 'clean' },
        { path: 'd/y', status: 'M' },
      ],
      path: 'd',
      dir: true,
      draft: false,
      q: 'Discard all changes to everything in d?\n\nThis cannot be undone.',
    },
    {
      tree: [{ path: 'd/n', status: '?' }],
      path: 'd',
      dir: true,
      draft: false,
      q: 'everything in d has never been committed, so there is no version to go back to.\n\nDelete it?\n\nThis cannot be undone.',
    },
  ])('asks $q', ({ tree, path, dir, draft, q }) => {
    world();
    app.repo.tree = tree.map((t) => ({ ...t, ignored: false, is_dir: false }));
    expect(restoreQuestion(path, dir, draft)).toBe(q);
  });

  it('an untracked file removed closes its tab and says so', async () => {
    const w = world();
    w.tree = [{ path: 'n.txt', status: '?', ignored: false, is_dir: false }];
    opened(w, 'n.txt', 'new');
    setDraft('n.txt', 'newer');
    w.shell.answers['restore_path'] = () => ({ action: 'removed' });
    w.answers.push(true);
    await restoreFromGit('n.txt');
    // The question reads the tree, which no view held.
    expect(w.asked).toEqual([
      'n.txt has never been committed, so there is no version to go back to.\n\nDelete it?\n\nUnsaved edits in the editor will be discarded too.\n\nThis cannot be undone.',
    ]);
    expect([openFiles(), toast.current?.text]).toEqual([[], 'Removed n.txt']);
  });

  it('a tracked file restored forgets the draft and reloads; a failed restore changes nothing', async () => {
    const w = world();
    w.tree = [{ path: 'f.txt', status: 'M', ignored: false, is_dir: false }];
    opened(w, 'f.txt', 'changed');
    setDraft('f.txt', 'draft');
    w.shell.fail.add('restore_path');
    w.answers.push(true);
    await restoreFromGit('f.txt');
    expect([isDirty('f.txt'), editorBuffer('f.txt'), editor.editorReload.n]).toEqual([true, 'draft', 0]);
    w.shell.fail.delete('restore_path');
    w.shell.answers['restore_path'] = () => ({ action: 'restored' });
    w.answers.push(true);
    await restoreFromGit('f.txt');
    expect([isDirty('f.txt'), editorBuffer('f.txt'), editor.editorReload]).toEqual([
      false,
      undefined,
      { path: 'f.txt', n: 1 },
    ]);
    expect(toast.current?.text).toBe('Restored f.txt from the last commit');
  });
});
