// Fetch, pull and push, and background fetch. Named `fetchRepo`, never
// `fetch`, so the global stays reachable.
import { setSetting } from './settings.svelte';

// The network actions land with their own views; until then they do nothing.
export async function fetchRepo(): Promise<void> {}

export function startAutoFetch(): void {}

export async function setAutoFetch(on: boolean): Promise<void> {
  await setSetting('autoFetch', on);
  startAutoFetch();
}
