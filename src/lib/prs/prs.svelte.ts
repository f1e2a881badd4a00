// Pull requests: the workspace switch and the list's loading flag, which a
// change of repository leaves as it is.
import { app } from '../store/state.svelte';

export const prsState = $state({ prsLoading: false });

export function setView(view: 'code' | 'prs'): void {
  app.repo.view = view;
  if (view === 'prs') {
    app.repo.prs.selected = null;
    app.repo.prs.files = [];
  }
}
