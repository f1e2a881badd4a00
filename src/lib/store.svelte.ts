// The central store: the window's state and the actions of every area, in
// one import for the views. Each area owns its fields and actions in its own
// module; `boot` composes the start.
export * from './store/state.svelte';
export * from './store/frame.svelte';
export * from './store/persist.svelte';
export * from './store/settings.svelte';
export * from './store/refresh.svelte';
export * from './repos/repos.svelte';
export * from './worktree/worktree.svelte';
export * from './history/history.svelte';
export * from './branches/branches.svelte';
export * from './sync/sync.svelte';
export * from './sync/operations.svelte';
export * from './editor/editor.svelte';
export * from './editor/explorer.svelte';
export * from './search/search.svelte';
export * from './search/quickopen.svelte';
export * from './prs/prs.svelte';
export * from './prs/accounts.svelte';
export { toast, notify, dismissToast } from './store/toast.svelte';
