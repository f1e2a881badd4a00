// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import Menu from './Menu.svelte';
import Select from './Select.svelte';
import Dialog from './Dialog.svelte';
import { createRawSnippet } from 'svelte';

// jsdom lays nothing out: the window and the menu get their sizes here.
const W = 1280;
const H = 800;
const MENU = { w: 240, h: 200 };

function box(left: number, top: number, w: number, h: number): DOMRect {
  return { left, top, right: left + w, bottom: top + h, width: w, height: h, x: left, y: top, toJSON: () => ({}) };
}

let anchorBox = box(0, 0, 0, 0);
const mounted: ReturnType<typeof mount>[] = [];

beforeEach(() => {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: W });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: H });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    if (this.getAttribute('role') === 'menu') return box(0, 0, MENU.w, MENU.h);
    if (this.dataset.anchor !== undefined) return anchorBox;
    return box(0, 0, 0, 0);
  });
});

afterEach(() => {
  for (const m of mounted.splice(0)) unmount(m);
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

function opener(): HTMLButtonElement {
  const b = document.body.appendChild(document.createElement('button'));
  b.dataset.anchor = '';
  b.textContent = 'open';
  b.focus();
  return b;
}

const items = [
  { label: 'First', icon: 'check', action: vi.fn() },
  { separator: true },
  { label: 'Second', action: vi.fn() },
];

function open(props: Record<string, unknown>) {
  const onClose = vi.fn();
  mounted.push(mount(Menu, { target: document.body, props: { items, onClose, ...props } }));
  flushSync();
  const el = document.querySelector<HTMLElement>('[role=menu]')!;
  return { onClose, el, place: { left: parseFloat(el.style.left), top: parseFloat(el.style.top) } };
}

function key(name: string) {
  (document.activeElement ?? document.body).dispatchEvent(
    new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }),
  );
  flushSync();
}

describe('a menu at a point', () => {
  it.each([
    ['inside', 300, 300, { left: 300, top: 300 }],
    ['at the right edge', W - 2, 300, { left: W - MENU.w - 8, top: 300 }],
    ['at the bottom edge', 300, H - 2, { left: 300, top: H - MENU.h - 8 }],
    ['at the left edge', 0, 300, { left: 8, top: 300 }],
    ['at the top edge', 300, 0, { left: 300, top: 8 }],
    ['in the bottom right corner', W, H, { left: W - MENU.w - 8, top: H - MENU.h - 8 }],
  ])('%s stays inside the window', (_, x, y, want) => {
    expect(open({ at: { x, y } }).place).toEqual(want);
  });
});

describe('a menu under an element', () => {
  it.each([
    ['at the left edge', box(0, 10, 100, 30), {}, { left: 8, top: 45 }],
    ['at the right edge', box(W - 60, 10, 60, 30), {}, { left: W - MENU.w - 8, top: 45 }],
    ['end-aligned at the right edge', box(W - 100, 10, 100, 30), { align: 'end' }, { left: W - MENU.w - 8, top: 45 }],
    ['at the bottom edge', box(300, H - 30, 100, 30), {}, { left: 300, top: H - MENU.h - 8 }],
    [
      'at the bottom edge, free to open upward',
      box(300, H - 30, 100, 30),
      { side: 'auto' },
      { left: 300, top: H - 30 - 5 - MENU.h },
    ],
  ])('%s stays inside the window', (_, a, place, want) => {
    anchorBox = a;
    expect(open({ anchor: opener(), place }).place).toEqual(want);
  });
});

describe('menu keys', () => {
  it('moves the focus with the arrows, and Escape closes and gives it back to the opener', () => {
    const from = opener();
    const { onClose } = open({ anchor: from });
    const entries = [...document.querySelectorAll<HTMLElement>('[role=menuitem]')];
    expect(entries.map((e) => e.textContent?.trim())).toEqual(['First', 'Second']);
    key('ArrowDown');
    expect(document.activeElement).toBe(entries[0]);
    key('ArrowDown');
    expect(document.activeElement).toBe(entries[1]);
    key('ArrowDown');
    expect(document.activeElement).toBe(entries[0]);
    key('ArrowUp');
    expect(document.activeElement).toBe(entries[1]);
    key('Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(from);
  });

  it('takes the Escape before a dialog under it does', () => {
    const onDialogKey = vi.fn((e: KeyboardEvent) => e.defaultPrevented);
    document.body.addEventListener('keydown', onDialogKey);
    const { onClose } = open({ anchor: opener() });
    key('Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onDialogKey).toHaveReturnedWith(true);
  });

  it('runs an item once and closes on a click', () => {
    const { onClose } = open({ at: { x: 10, y: 10 } });
    document.querySelectorAll<HTMLElement>('[role=menuitem]')[1].click();
    expect(items[2].action).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('a pick list', () => {
  const options = [
    { value: 'a', label: 'Alpha' },
    { value: 'b', label: 'Beta' },
    { value: 'c', label: 'Gamma' },
  ];

  function openSelect(value: string) {
    const onChange = vi.fn();
    mounted.push(mount(Select, { target: document.body, props: { value, options, onChange } }));
    flushSync();
    const trigger = document.querySelector<HTMLButtonElement>('[aria-haspopup=listbox]')!;
    trigger.focus();
    trigger.click();
    flushSync();
    const shown = () => [...document.querySelectorAll<HTMLElement>('[role=listbox] [role=option]')];
    return { onChange, trigger, shown };
  }

  it('ticks the current option only, and the arrows walk the options round', () => {
    const { shown } = openSelect('b');
    expect(
      shown().map((o) => [o.textContent?.trim(), o.getAttribute('aria-selected'), !!o.querySelector('svg')]),
    ).toEqual([
      ['Alpha', 'false', false],
      ['Beta', 'true', true],
      ['Gamma', 'false', false],
    ]);
    key('ArrowDown');
    expect(document.activeElement).toBe(shown()[0]);
    key('ArrowUp');
    expect(document.activeElement).toBe(shown()[2]);
    key('ArrowDown');
    expect(document.activeElement).toBe(shown()[0]);
  });

  it('takes the option the keys reached, and closes', () => {
    const { onChange, shown } = openSelect('a');
    key('ArrowDown');
    key('ArrowDown');
    // What Enter does to the focused button.
    (document.activeElement as HTMLElement).click();
    flushSync();
    expect(onChange).toHaveBeenCalledExactlyOnceWith('b');
    expect(shown()).toEqual([]);
  });

  it('closes without a change on the current option, and on Escape gives the focus back', () => {
    const { onChange, trigger, shown } = openSelect('c');
    shown()[2].click();
    flushSync();
    expect(shown()).toEqual([]);
    trigger.click();
    flushSync();
    key('ArrowDown');
    key('Escape');
    expect(shown()).toEqual([]);
    expect(document.activeElement).toBe(trigger);
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('the dialog frame', () => {
  it('takes the focus and gives it back when it closes', async () => {
    const from = opener();
    const children = createRawSnippet(() => ({ render: () => '<p><input aria-label="inside" /></p>' }));
    const onClose = vi.fn();
    const d = mount(Dialog, { target: document.body, props: { title: 'T', onClose, children } });
    flushSync();
    await Promise.resolve();
    const dialog = document.querySelector('[role=dialog]')!;
    expect(dialog.contains(document.activeElement)).toBe(true);
    dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    unmount(d);
    flushSync();
    expect(document.activeElement).toBe(from);
  });
});
