// The central store: the window's state and the actions of every area, in
// one import for the views. Each area owns its fields and actions in its own
// module; `boot` composes the start.
export * from './state.svelte';
export * from './frame.svelte';
export * from './persist.svelte';
export * from './settings.svelte';
export * from './repos.svelte';
export * from './worktree.svelte';
export * from './history.svelte';
export * from './branches.svelte';
export * from './sync.svelte';
export * from './operations.svelte';
export * from './editor.svelte';
export * from './search.svelte';
export * from './prs.svelte';
export * from './accounts.svelte';
export { toast, notify, dismissToast } from './toast.svelte';
