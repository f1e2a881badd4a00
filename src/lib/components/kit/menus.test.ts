// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRawSnippet, flushSync, mount, unmount } from 'svelte';
import ContextMenu from './ContextMenu.svelte';
import Menu from './Menu.svelte';
import Select from './Select.svelte';
import HoverCard from './HoverCard.svelte';

const mounted: ReturnType<typeof mount>[] = [];

beforeEach(() => {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1280 });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: 800 });
});

afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  flushSync();
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

// What could show as a tooltip: every element holding a title that is not blank.
const tooltips = () => [...document.querySelectorAll('[title]')].filter((e) => e.getAttribute('title') !== '');
// The observer of changes made while a menu is open answers after the task.
const settle = () => new Promise((r) => setTimeout(r, 0));

function el(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return document.body.appendChild(box.firstElementChild as HTMLElement);
}

const escape = () => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  flushSync();
};

// Each kind of menu of the kit, opened; it closes on Escape.
const MENUS: [string, () => void][] = [
  [
    'a context menu',
    () => {
      const m = mount(ContextMenu, {
        target: document.body,
        props: { x: 10, y: 10, items: [{ label: 'Check out', action: () => {} }], onClose: () => unmount(m) },
      });
    },
  ],
  [
    "a menu of the caller's entries, which have titles of their own",
    () => {
      const children = createRawSnippet(() => ({
        render: () => '<button role="menuitem" title="origin/a-very-long-branch-name">origin/a-very-…</button>',
      }));
      const m = mount(Menu, {
        target: document.body,
        props: { at: { x: 5, y: 5 }, onClose: () => unmount(m), children },
      });
    },
  ],
  [
    'a pick list',
    () => {
      mounted.push(
        mount(Select, {
          target: document.body,
          props: { value: 'a', options: [{ value: 'a', label: 'Alpha' }], onChange: () => {} },
        }),
      );
      flushSync();
      document.querySelector<HTMLButtonElement>('[aria-haspopup=listbox]')!.click();
    },
  ],
];

describe('no tooltip while a menu is open', () => {
  it.each(MENUS)('%s holds every title of the window, and gives each back when it closes', async (_, open) => {
    const row = el(
      '<div class="row" title="Click to select · double-click to check out"><span title="main">main</span></div>',
    );
    const blank = el('<span title=""></span>');
    const plain = el('<span>no title</span>');
    open();
    flushSync();
    await settle();
    expect(document.querySelector('[role=menu], [role=listbox]')).not.toBeNull();
    expect(tooltips()).toEqual([]);
    escape();
    expect(document.querySelector('[role=menu], [role=listbox]')).toBeNull();
    expect(row.getAttribute('title')).toBe('Click to select · double-click to check out');
    expect(row.querySelector('span')!.getAttribute('title')).toBe('main');
    expect(blank.getAttribute('title')).toBe('');
    expect(plain.hasAttribute('title')).toBe(false);
  });

  it('holds what the views draw or change while it is open, and gives back what they left', async () => {
    const changed = el('<span title="Push 1">a</span>');
    const removed = el('<span title="Not pushed yet">b</span>');
    const blanked = el('<span title="old">c</span>');
    const kept = el('<span title="kept">d</span>');
    MENUS[0][1]();
    flushSync();
    changed.setAttribute('title', 'Push 2');
    removed.removeAttribute('title');
    blanked.setAttribute('title', '');
    const added = el('<div title="a new row"><span title="its name">e</span></div>');
    kept.remove();
    await settle();
    expect(tooltips()).toEqual([]);
    expect(kept.getAttribute('title')).toBe('');
    escape();
    expect(changed.getAttribute('title')).toBe('Push 2');
    expect(removed.hasAttribute('title')).toBe(false);
    expect(blanked.getAttribute('title')).toBe('');
    expect(added.getAttribute('title')).toBe('a new row');
    expect(added.querySelector('span')!.getAttribute('title')).toBe('its name');
    // A row taken out meanwhile is whole again if it is put back.
    expect(kept.getAttribute('title')).toBe('kept');
  });

  it('holds them until the last of two menus closes', async () => {
    const row = el('<div title="a row"></div>');
    const first = mount(ContextMenu, { target: document.body, props: { x: 1, y: 1, items: [], onClose: () => {} } });
    const second = mount(ContextMenu, { target: document.body, props: { x: 2, y: 2, items: [], onClose: () => {} } });
    flushSync();
    unmount(second);
    flushSync();
    el('<span title="drawn meanwhile"></span>');
    await settle();
    expect(tooltips()).toEqual([]);
    unmount(first);
    flushSync();
    expect(row.getAttribute('title')).toBe('a row');
    expect(tooltips().map((e) => e.getAttribute('title'))).toEqual(['a row', 'drawn meanwhile']);
    // Closed, nothing is held any more: a title drawn now stays.
    const later = el('<span title="after"></span>');
    await settle();
    expect(later.getAttribute('title')).toBe('after');
  });
});

describe('the hover card', () => {
  function card(onClose = vi.fn()) {
    const children = createRawSnippet(() => ({ render: () => '<p>Main side change</p>' }));
    mounted.push(
      mount(HoverCard, {
        target: document.body,
        props: { anchor: { left: 100, right: 124, top: 200 }, onClose, children },
      }),
    );
    flushSync();
    return onClose;
  }

  it('asks to close when the window is resized', () => {
    const onClose = card();
    expect(onClose).not.toHaveBeenCalled();
    window.dispatchEvent(new Event('resize'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each(MENUS)('asks to close when %s opens, and at once when one is open already', (_, open) => {
    const onClose = card();
    open();
    flushSync();
    expect(onClose).toHaveBeenCalled();
    const late = card();
    expect(late).toHaveBeenCalled();
    escape();
  });

  it('stays while the pointer is on its element and no menu opens', () => {
    const onClose = card();
    document.body.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    flushSync();
    expect(onClose).not.toHaveBeenCalled();
    expect(document.querySelector('[role=tooltip]')?.textContent).toBe('Main side change');
  });
});
