import { flushSync, mount, unmount, type Component } from 'svelte';

// Views mounted on the document's body for one test, taken down by `clear`
// (call it after each test).
export function viewHost() {
  const mounted: ReturnType<typeof mount>[] = [];
  return {
    show<P extends Record<string, any>>(view: Component<P>, props: P = {} as P): void {
      mounted.push(mount(view, { target: document.body, props }));
      flushSync();
    },
    /** Takes down what was shown so far, for a second view in the same test. */
    unmountAll(): void {
      for (const m of mounted.splice(0)) unmount(m);
    },
    clear(): void {
      for (const m of mounted.splice(0)) unmount(m);
      document.body.replaceChildren();
    },
  };
}

/** The page's text with its white space folded, as a reader sees it. */
export const bodyText = () => document.body.textContent?.replace(/\s+/g, ' ') ?? '';
