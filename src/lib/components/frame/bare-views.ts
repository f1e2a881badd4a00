// Baselines for the page benchmarks: CodeMirror with nothing of ours, built
// into the end-to-end bundle only.
import { MergeView } from '@codemirror/merge';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

export const bareViews = {
  editor(parent: HTMLElement, doc: string): { destroy(): void } {
    return new EditorView({ parent, state: EditorState.create({ doc }) });
  },
  merge(parent: HTMLElement, a: string, b: string): { destroy(): void } {
    return new MergeView({ parent, a: { doc: a }, b: { doc: b } });
  },
};
