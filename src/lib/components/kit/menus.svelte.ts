// While a menu is open nothing else pops up over the page: GTK draws a title
// as a tooltip window above the page, where it covers the menu's entries and
// takes their clicks, and a hover card would stand beside the menu. So while
// any menu is open every title in the window is held (blanked: WebKit shows
// no tooltip for an empty title and looks no further up), including those of
// rows drawn or changed meanwhile, and each comes back as it then is once the
// last menu closes. Hover cards close on `menus.open`.

import { untrack } from 'svelte';

let shown = $state(0);

export const menus = {
  /** True while any menu of this window is open. */
  get open(): boolean {
    return shown > 0;
  },
};

// Each held element and the title it had, or was given while held.
const held = new Map<Element, string>();
let watch: MutationObserver | null = null;

function hold(el: Element) {
  const title = el.getAttribute('title');
  if (title) {
    held.set(el, title);
    el.setAttribute('title', '');
  }
}

function holdWithin(node: Node) {
  if (!(node instanceof Element)) return;
  hold(node);
  for (const el of node.querySelectorAll('[title]')) hold(el);
}

function seen(records: MutationRecord[]) {
  for (const r of records) {
    if (r.type === 'childList') {
      r.addedNodes.forEach(holdWithin);
      continue;
    }
    const el = r.target as Element;
    const now = el.getAttribute('title');
    if (now) hold(el);
    // Removed, or blanked over the held blank by the view itself: nothing to give back.
    else if (now === null || r.oldValue === '') held.delete(el);
  }
}

function holdTitles() {
  holdWithin(document.documentElement);
  watch = new MutationObserver(seen);
  watch.observe(document.documentElement, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['title'],
    attributeOldValue: true,
  });
}

function giveTitlesBack() {
  if (watch) {
    seen(watch.takeRecords());
    watch.disconnect();
    watch = null;
  }
  for (const [el, title] of held) if (el.getAttribute('title') === '') el.setAttribute('title', title);
  held.clear();
}

/** A menu is shown until the returned function is called (once). */
export function menuShown(): () => void {
  // Called from an effect, which must not come to depend on the count.
  if (untrack(() => shown++) === 0) holdTitles();
  let done = false;
  return () => {
    if (done) return;
    done = true;
    if (untrack(() => --shown) === 0) giveTitlesBack();
  };
}
