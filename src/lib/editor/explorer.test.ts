import { beforeEach, describe, expect, it } from 'vitest';
import {
  activeFile,
  app,
  ancestorDirs,
  deleteEntry,
  deleteQuestion,
  dismissToast,
  duplicateEntry,
  editorBuffer,
  editorDisk,
  ensureOpenFile,
  isDirty,
  newFile,
  newFolder,
  openFiles,
  parentDir,
  prefs,
  renameEntry,
  resetEditorForTests,
  resetPersistForTests,
  resetSettingsForTests,
  resetStateForTests,
  resolvePrompt,
  revealInExplorer,
  setDraft,
  setEditorDisk,
  setExplorerDensity,
  setShowIgnored,
  setSidebarMode,
  showSidebar,
  switchRepo,
  toast,
  toggleExplorerDir,
} from '../store.svelte';
import { answerRefreshReads, flush, installFakeShell, repo, type FakeShell } from '../testing/testing';
import { coreText, installFakeDisk, type FakeDisk } from '../testing/testing-files';

// Two repositories on a fake disk, the explorer open (so refreshes read the
// tree), questions answered from a queue.
interface World {
  shell: FakeShell;
  disk: FakeDisk;
  asked: string[];
  answers: boolean[];
}

function world(files: Record<string, string[]> = {}): World {
  const shell = installFakeShell();
  answerRefreshReads(shell);
  const disk = installFakeDisk(shell, { '/w/a': [], '/w/b': [], ...files });
  const w: World = { shell, disk, asked: [], answers: [] };
  shell.answers['dialog.message'] = (a) => {
    w.asked.push(a.message as string);
    return (w.answers.shift() ?? false) ? 'Yes' : 'No';
  };
  app.repos = [repo('a'), repo('b')];
  app.navVisible = true;
  app.sidebarMode = 'files';
  switchRepo('a');
  return w;
}

// A file open in the editor of the window's repository, with unsaved text when given.
function open(path: string, draft?: string): void {
  setEditorDisk(path, `disk of ${path}`);
  ensureOpenFile(path);
  if (draft !== undefined) setDraft(path, draft);
}

const tabs = () => openFiles().map((f) => f.path);
const calls = (w: World, name: string) => w.shell.calls.filter((c) => c.name === name).length;
const onDisk = (w: World, repoPath = '/w/a') => [...w.disk.files.get(repoPath)!].sort();

// Starts an action that prompts, answers the prompt, and waits for the end.
async function answering(action: Promise<void>, answer: string | null): Promise<void> {
  expect(app.prompt).not.toBeNull();
  resolvePrompt(answer);
  await action;
}

// Holds one command's answer until released.
function holdCommand(w: World, name: string): () => void {
  const answer = w.shell.answers[name];
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  w.shell.answers[name] = async (a) => {
    await held;
    return answer(a);
  };
  return release;
}

beforeEach(() => {
  resetStateForTests();
  resetPersistForTests();
  resetSettingsForTests();
  resetEditorForTests();
  dismissToast();
});

describe('open folders, sidebar mode and display settings', () => {
  it('a folder toggles in and out of the open list, which is persisted', async () => {
    const w = world();
    await toggleExplorerDir('src');
    await toggleExplorerDir('docs');
    await toggleExplorerDir('src');
    expect(app.explorerDirs).toEqual(['docs']);
    expect((w.shell.file.ui as Record<string, unknown>).explorer_dirs).toEqual(['docs']);
  });

  it('reveal opens every ancestor, outermost first, keeping the present order', async () => {
    world();
    app.explorerDirs = ['z', 'a/b'];
    await revealInExplorer('a/b/c/d.ts');
    expect(app.explorerDirs).toEqual(['z', 'a/b', 'a', 'a/b/c']);
    await revealInExplorer('top.ts');
    expect(app.explorerDirs).toEqual(['z', 'a/b', 'a', 'a/b/c']);
    expect(ancestorDirs('a/b/c')).toEqual(['a', 'a/b']);
  });

  it.each([
    ['src/a.ts', false, 'src'],
    ['a.ts', false, ''],
    ['src', true, 'src'],
    ['', true, ''],
    ['a/b/c', true, 'a/b/c'],
  ])('parentDir(%o, %o) is %o', (path, isDir, want) => {
    expect(parentDir(path, isDir)).toBe(want);
  });

  it('a sidebar shortcut shows the hidden sidebar in its mode with one write', async () => {
    const w = world();
    app.navVisible = false;
    const writes = () => w.shell.calls.filter((c) => c.name === 'store.set').length;
    const before = writes();
    await showSidebar('files');
    expect([app.sidebarMode, app.navVisible, writes() - before]).toEqual(['files', true, 1]);
    expect(w.shell.file.ui).toMatchObject({ sidebar_mode: 'files', nav_visible: true });
  });

  it('the mode, density and ignored toggle are written to their keys', async () => {
    const w = world();
    await setSidebarMode('search');
    await setExplorerDensity('compact');
    await setShowIgnored(false);
    expect([app.sidebarMode, prefs.explorerDensity, prefs.showIgnored]).toEqual(['search', 'compact', false]);
    expect((w.shell.file.ui as Record<string, unknown>).sidebar_mode).toBe('search');
    expect(w.shell.file.settings).toMatchObject({ explorer_density: 'compact', show_ignored: false });
  });
});

describe('new files and folders', () => {
  it('asks inside the row folder, creates, refreshes, reveals and opens the file', async () => {
    const w = world({ '/w/a': ['src/lib/a.ts'] });
    const making = newFile('src/lib/a.ts', false);
    expect(app.prompt).toMatchObject({
      title: 'New file',
      label: 'Inside src/lib/',
      placeholder: 'notes.md',
      confirmLabel: 'Create',
      value: '',
    });
    await answering(making, '  b.ts ');
    expect(onDisk(w)).toEqual(['src/lib/a.ts', 'src/lib/b.ts']);
    expect(app.repo.tree.map((t) => t.path)).toContain('src/lib/b.ts');
    expect(app.explorerDirs).toEqual(['src', 'src/lib']);
    expect([tabs(), activeFile(), app.repo.centerView]).toEqual([['src/lib/b.ts'], 'src/lib/b.ts', 'file']);
  });

  it('at the top the label names the root and the path is the name alone', async () => {
    const w = world();
    const making = newFile('', true);
    expect(app.prompt?.label).toBe('In the repository root');
    await answering(making, 'notes.md');
    expect(onDisk(w)).toEqual(['notes.md']);
  });

  it('a cancelled or blank answer sends nothing', async () => {
    const w = world();
    for (const answer of [null, '', '   ']) {
      await answering(newFile('', true), answer);
      await answering(newFolder('', true), answer);
    }
    expect(w.disk.changes).toEqual([]);
    expect(calls(w, 'get_status')).toBe(0);
  });

  it('a name with "/" into a missing folder fails with the core text and changes nothing', async () => {
    const w = world({ '/w/a': ['a.ts'] });
    open('a.ts');
    await answering(newFile('', true), 'missing/b.ts');
    expect(toast.current).toMatchObject({ kind: 'error', text: coreText('No such file or directory') });
    expect([onDisk(w), calls(w, 'get_status'), app.explorerDirs, tabs()]).toEqual([['a.ts'], 0, [], ['a.ts']]);
  });

  it('a new folder is pending in its own repository and opens with its ancestors', async () => {
    const w = world({ '/w/a': ['src/a.ts'] });
    const making = newFolder('src/a.ts', false);
    expect(app.prompt).toMatchObject({ title: 'New folder', label: 'Inside src/', placeholder: 'components' });
    await answering(making, 'ui/parts');
    expect(w.disk.dirs.get('/w/a')!.has('src/ui/parts')).toBe(true);
    expect(app.repo.editor.pendingDirs).toEqual(['src/ui/parts']);
    expect(app.explorerDirs).toEqual(['src', 'src/ui', 'src/ui/parts']);
    switchRepo('b');
    expect(app.repo.editor.pendingDirs).toEqual([]);
  });

  it('making a folder and renaming it lists it under the new name only', async () => {
    world();
    await answering(newFolder('', true), 'comp');
    await answering(renameEntry('comp', true), 'parts');
    expect(app.repo.editor.pendingDirs).toEqual(['parts']);
    expect(toast.current?.text).toBe('Renamed to parts');
  });
});

describe('bad names', () => {
  // The core's own refusals; the fake disk answers with the same texts.
  const cases: [string, string][] = [
    ['../x', 'paths must stay inside the repository'],
    ['/abs', 'absolute paths are not allowed here'],
    ['a/../../b', 'paths must stay inside the repository'],
    ['x/', `'x/' is not a valid name: it ends in "/"`],
    ['.git/hooks/x', 'refusing to modify the .git directory'],
  ];

  it.each(cases)('%o is refused with the core text; nothing changes', async (name, text) => {
    const w = world({ '/w/a': ['f.ts'] });
    open('f.ts', 'unsaved');
    const before = { dirs: [...app.explorerDirs], pending: [...app.repo.editor.pendingDirs] };
    for (const act of [() => newFile('', true), () => newFolder('', true), () => renameEntry('f.ts', false)]) {
      dismissToast();
      await answering(act(), name);
      expect(toast.current).toMatchObject({ kind: 'error', text: coreText(text) });
    }
    expect(w.disk.changes).toEqual([]);
    expect(calls(w, 'get_status')).toBe(0);
    expect([app.explorerDirs, app.repo.editor.pendingDirs]).toEqual([before.dirs, before.pending]);
    expect([tabs(), isDirty('f.ts'), editorBuffer('f.ts')]).toEqual([['f.ts'], true, 'unsaved']);
  });

  it('inside a folder an absolute answer is an empty part', async () => {
    world({ '/w/a': ['src/a.ts'] });
    await answering(newFile('src', true), '/abs');
    expect(toast.current?.text).toBe(coreText(`'src//abs' is not a valid name: it holds an empty or "." part`));
  });
});

describe('rename', () => {
  it('asks with the base name; moves the tabs, texts, active file and selection at or below only', async () => {
    const w = world({ '/w/a': ['src/a.ts', 'src/deep/b.ts', 'src2/a.ts', 'srcx.ts'] });
    open('src2/a.ts', 'other');
    open('srcx.ts');
    open('src/deep/b.ts', 'unsaved b');
    open('src/a.ts');
    app.repo.selected = { kind: 'work', path: 'src/a.ts', section: null };
    app.repo.editor.pendingDirs = ['src/empty', 'src2/empty'];
    app.explorerDirs = ['src', 'src/deep', 'src2'];
    const renaming = renameEntry('src', true);
    expect(app.prompt).toMatchObject({ title: 'Rename folder', label: 'src', value: 'src', confirmLabel: 'Rename' });
    await answering(renaming, 'lib');
    expect(onDisk(w)).toEqual(['lib/a.ts', 'lib/deep/b.ts', 'src2/a.ts', 'srcx.ts']);
    expect(tabs()).toEqual(['src2/a.ts', 'srcx.ts', 'lib/deep/b.ts', 'lib/a.ts']);
    expect([activeFile(), app.repo.selected]).toEqual(['lib/a.ts', { kind: 'work', path: 'lib/a.ts', section: null }]);
    expect([isDirty('lib/deep/b.ts'), editorBuffer('lib/deep/b.ts'), editorDisk('lib/deep/b.ts')]).toEqual([
      true,
      'unsaved b',
      'disk of src/deep/b.ts',
    ]);
    expect([editorBuffer('src/deep/b.ts'), editorBuffer('src2/a.ts'), isDirty('src2/a.ts')]).toEqual([
      undefined,
      'other',
      true,
    ]);
    expect(app.repo.editor.pendingDirs).toEqual(['lib/empty', 'src2/empty']);
    expect(app.explorerDirs).toEqual(['src', 'src/deep', 'src2', 'lib', 'lib/deep']);
    expect(toast.current).toMatchObject({ kind: 'info', text: 'Renamed to lib' });
  });

  it('renaming "a" leaves the tab "ab/x"; a file rename keeps its folder and may move it deeper', async () => {
    const w = world({ '/w/a': ['d/a', 'd/ab/x'] });
    open('d/ab/x');
    open('d/a', 'text');
    const renaming = renameEntry('d/a', false);
    expect(app.prompt).toMatchObject({ title: 'Rename file', label: 'd/a', value: 'a' });
    await answering(renaming, 'sub/a2');
    expect(onDisk(w)).toEqual(['d/ab/x', 'd/sub/a2']);
    expect([tabs(), isDirty('d/sub/a2')]).toEqual([['d/ab/x', 'd/sub/a2'], true]);
  });

  it('the same name, cancel or blank ends it without a call', async () => {
    const w = world({ '/w/a': ['src/a.ts'] });
    for (const answer of ['a.ts', '  a.ts  ', null, ' ']) await answering(renameEntry('src/a.ts', false), answer);
    expect([w.disk.changes, toast.current]).toEqual([[], null]);
  });

  it('a failed rename changes nothing: no refresh, no tab change, pending folders as they were', async () => {
    const w = world({ '/w/a': ['src/a.ts', 'lib/b.ts'] });
    open('src/a.ts', 'x');
    app.repo.editor.pendingDirs = ['src/new'];
    await answering(renameEntry('src', true), 'lib');
    expect(toast.current).toMatchObject({ kind: 'error', text: coreText("'lib' already exists") });
    expect([tabs(), activeFile(), app.repo.editor.pendingDirs, calls(w, 'get_status')]).toEqual([
      ['src/a.ts'],
      'src/a.ts',
      ['src/new'],
      0,
    ]);
  });
});

describe('delete', () => {
  it('asks once naming the path, then closes the tabs at or below it, unsaved ones too', async () => {
    const w = world({ '/w/a': ['src/a.ts', 'src/b.ts', 'src2/a.ts'] });
    open('src2/a.ts', 'keep me');
    open('src/b.ts', 'lost with the file');
    open('src/a.ts');
    app.repo.editor.pendingDirs = ['src/empty', 'src2/empty'];
    w.answers.push(true);
    await deleteEntry('src', true);
    expect(w.asked).toEqual([
      'Delete src?\n\nThis removes the folder and everything in it from disk. It can be recovered with git only if it was already committed.',
    ]);
    expect(onDisk(w)).toEqual(['src2/a.ts']);
    expect([tabs(), activeFile(), isDirty('src2/a.ts')]).toEqual([['src2/a.ts'], 'src2/a.ts', true]);
    expect(editorBuffer('src/b.ts')).toBeUndefined();
    expect(app.repo.editor.pendingDirs).toEqual(['src2/empty']);
    expect(toast.current).toMatchObject({ kind: 'info', text: 'Deleted src' });
    expect(calls(w, 'get_status')).toBe(1);
  });

  it('"no" and a failure change nothing', async () => {
    const w = world({ '/w/a': ['a.ts'] });
    open('a.ts', 'x');
    await deleteEntry('a.ts', false);
    expect(w.asked).toEqual([deleteQuestion('a.ts', false)]);
    expect(deleteQuestion('a.ts', false)).toContain('This removes the file from disk.');
    w.disk.files.get('/w/a')!.delete('a.ts');
    w.answers.push(true);
    await deleteEntry('a.ts', false);
    expect(toast.current).toMatchObject({ kind: 'error', text: coreText("'a.ts' no longer exists") });
    expect([tabs(), isDirty('a.ts'), calls(w, 'get_status')]).toEqual([['a.ts'], true, 0]);
  });
});

describe('a repository switch during an action', () => {
  // Repository b holds tabs of the same paths, with unsaved text.
  function openInB(): void {
    switchRepo('b');
    open('src/a.ts', 'b text');
    open('src/b.ts');
  }

  it('during the prompt or the question: nothing is sent', async () => {
    const w = world({ '/w/a': ['src/a.ts'] });
    const renaming = renameEntry('src', true);
    openInB();
    resolvePrompt('lib');
    await renaming;
    const deleting = deleteEntry('src', true);
    w.answers.push(true);
    await deleting;
    expect(w.disk.changes).toEqual([]);
    expect([tabs(), isDirty('src/a.ts')]).toEqual([['src/a.ts', 'src/b.ts'], true]);
  });

  it("a rename finishing after the switch moves only its own repository's tabs and says so as its", async () => {
    const w = world({ '/w/a': ['src/a.ts'] });
    open('src/a.ts', 'a text');
    const release = holdCommand(w, 'rename_path');
    const renaming = renameEntry('src', true);
    resolvePrompt('lib');
    await flush();
    openInB();
    const reads = calls(w, 'get_status');
    release();
    await renaming;
    expect([tabs(), isDirty('src/a.ts'), editorBuffer('src/a.ts'), activeFile()]).toEqual([
      ['src/a.ts', 'src/b.ts'],
      true,
      'b text',
      'src/b.ts',
    ]);
    expect([calls(w, 'get_status'), toast.current]).toEqual([reads, { kind: 'info', text: 'In a: Renamed to lib' }]);
    switchRepo('a');
    expect([tabs(), editorBuffer('lib/a.ts')]).toEqual([['lib/a.ts'], 'a text']);
  });

  it("a delete finishing after the switch closes only its own repository's tabs and says so as its", async () => {
    const w = world({ '/w/a': ['src/a.ts'] });
    open('src/a.ts', 'a text');
    const release = holdCommand(w, 'delete_path');
    w.answers.push(true);
    const deleting = deleteEntry('src', true);
    await flush();
    openInB();
    const reads = calls(w, 'get_status');
    release();
    await deleting;
    expect([tabs(), isDirty('src/a.ts'), editorBuffer('src/a.ts')]).toEqual([['src/a.ts', 'src/b.ts'], true, 'b text']);
    expect([calls(w, 'get_status'), toast.current, w.asked.length]).toEqual([
      reads,
      { kind: 'info', text: 'In a: Deleted src' },
      1,
    ]);
    switchRepo('a');
    expect(tabs()).toEqual([]);
  });
});

describe('duplicate', () => {
  it('refreshes, reveals the copy and says its name, without opening it', async () => {
    const w = world({ '/w/a': ['src/main.ts'] });
    await duplicateEntry('src/main.ts');
    expect(onDisk(w)).toEqual(['src/main copy.ts', 'src/main.ts']);
    expect([app.explorerDirs, tabs(), calls(w, 'get_status')]).toEqual([['src'], [], 1]);
    expect(toast.current).toMatchObject({ kind: 'info', text: 'Created src/main copy.ts' });
  });

  it('a failure reveals nothing', async () => {
    const w = world();
    await duplicateEntry('gone/x.ts');
    expect(toast.current).toMatchObject({ kind: 'error', text: coreText("'gone/x.ts' no longer exists") });
    expect([app.explorerDirs, calls(w, 'get_status')]).toEqual([[], 0]);
  });
});

it('without an active repository the file actions do nothing', async () => {
  const w = world();
  switchRepo(null);
  await Promise.all([
    newFile('', true),
    newFolder('', true),
    renameEntry('a', false),
    deleteEntry('a', false),
    duplicateEntry('a'),
  ]);
  expect([app.prompt, w.asked, w.disk.changes]).toEqual([null, [], []]);
});
