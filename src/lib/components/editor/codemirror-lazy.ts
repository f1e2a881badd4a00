// CodeMirror is a separate chunk, fetched the first time a view needs it: the
// window starts without its code in memory.
type CodeMirror = typeof import('./codemirror');

let loading: Promise<CodeMirror> | null = null;

export function codeMirror(): Promise<CodeMirror> {
  loading ??= import('./codemirror').catch((error: unknown) => {
    loading = null; // the next view tries again
    throw error;
  });
  return loading;
}
