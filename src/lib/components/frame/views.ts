// The views that are not on screen when a window starts, each in its own
// chunk: their code is parsed, compiled and kept only once they are opened.
import { LazyView } from '../../kit/lazy.svelte';
import { codeMirror } from '../editor/codemirror-lazy';

export const views = {
  // The viewer shows everything through CodeMirror: both chunks come at once.
  viewer: new LazyView(() => {
    codeMirror().catch(() => {});
    return import('../editor/Viewer.svelte');
  }),
  compare: new LazyView(() => import('../history/CompareView.svelte')),
  fileHistory: new LazyView(() => import('../history/FileHistory.svelte')),
  clone: new LazyView(() => import('../repos/CloneDialog.svelte')),
  preferences: new LazyView(() => import('./Preferences.svelte')),
  search: new LazyView(() => import('../search/SearchPanel.svelte')),
  explorer: new LazyView(() => import('../editor/FileExplorer.svelte')),
  quickOpen: new LazyView(() => import('../search/QuickOpen.svelte')),
  prList: new LazyView(() => import('../prs/PrList.svelte')),
  prView: new LazyView(() => import('../prs/PrView.svelte')),
  prReview: new LazyView(() => import('../prs/PrReviewPanel.svelte')),
  createPr: new LazyView(() => import('../prs/CreatePrDialog.svelte')),
  accountFix: new LazyView(() => import('../prs/AccountFixDialog.svelte')),
};
