// The views that are not on screen when a window starts, each in its own
// chunk: their code is parsed, compiled and kept only once they are opened.
import { LazyView } from '../lazy.svelte';
import { codeMirror } from './codemirror-lazy';

export const views = {
  // The viewer shows everything through CodeMirror: both chunks come at once.
  viewer: new LazyView(() => {
    codeMirror().catch(() => {});
    return import('./Viewer.svelte');
  }),
  compare: new LazyView(() => import('./CompareView.svelte')),
  fileHistory: new LazyView(() => import('./FileHistory.svelte')),
  prList: new LazyView(() => import('./PrList.svelte')),
  prView: new LazyView(() => import('./PrView.svelte')),
  prReview: new LazyView(() => import('./PrReviewPanel.svelte')),
  quickOpen: new LazyView(() => import('./QuickOpen.svelte')),
  clone: new LazyView(() => import('./CloneDialog.svelte')),
  preferences: new LazyView(() => import('./Preferences.svelte')),
  createPr: new LazyView(() => import('./CreatePrDialog.svelte')),
};
