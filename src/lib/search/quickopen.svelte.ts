// The quick-open palette is shown while `app.quickOpen` is true; it lists
// files of the tree, which is read while the palette is open.
import { setUI } from '../store/layout';
import { app } from '../store/state.svelte';

export function openQuickOpen(): void {
  if (app.activeRepoId !== null) void setUI({ quickOpen: true });
}

export function closeQuickOpen(): void {
  void setUI({ quickOpen: false });
}
