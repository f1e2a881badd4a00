// A view kept out of the start bundle: its chunk is fetched the first time the
// view is shown (or load() is called), then it renders at once like any other.
import type { Component } from 'svelte';

export class LazyView<Props extends Record<string, any> = Record<string, never>> {
  current = $state.raw<Component<Props> | null>(null);
  #loading: Promise<Component<Props>> | null = null;
  readonly #importer: () => Promise<{ default: Component<Props> }>;

  constructor(importer: () => Promise<{ default: Component<Props> }>) {
    this.#importer = importer;
  }

  load(): Promise<Component<Props>> {
    this.#loading ??= this.#importer().then(
      (module) => (this.current = module.default),
      (error: unknown) => {
        this.#loading = null; // shown again, it tries again
        throw error;
      },
    );
    return this.#loading;
  }
}
