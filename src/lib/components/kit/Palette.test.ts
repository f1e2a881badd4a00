// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRawSnippet, flushSync, mount, unmount } from 'svelte';
import Palette from './Palette.svelte';
import Segmented from './Segmented.svelte';

afterEach(() => document.body.replaceChildren());

function press(el: Element, key: string) {
  el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  flushSync();
}

describe('the palette frame', () => {
  it('takes the focus in its field, leaves Enter to its owner, and Escape closes and gives the focus back', () => {
    const from = document.body.appendChild(document.createElement('button'));
    from.focus();
    const onClose = vi.fn();
    const onEnter = vi.fn();
    const children = createRawSnippet(() => ({ render: () => '<div class="list">rows</div>' }));
    const p = mount(Palette, {
      target: document.body,
      props: { title: 'Refs', placeholder: 'Search refs…', foot: 'esc close', onClose, onEnter, children },
    });
    flushSync();
    const input = document.querySelector<HTMLInputElement>('[role=dialog][aria-label=Refs] input')!;
    expect(document.activeElement).toBe(input);
    expect(document.querySelector('[role=dialog] .list')?.textContent).toBe('rows');
    press(input, 'Enter');
    expect(onEnter).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    press(input, 'Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    unmount(p);
    flushSync();
    expect(document.activeElement).toBe(from);
  });
});

describe('segmented choices', () => {
  const options = [
    { value: 'a', label: 'A', title: 'First' },
    { value: 'b', icon: 'list', aria: 'Second', title: 'Icon only' },
    { value: 'c', label: 'C', disabled: true },
  ];
  it.each([
    ['radio', 'radiogroup', 'aria-checked'],
    ['tab', 'tablist', 'aria-selected'],
    ['button', 'group', 'aria-pressed'],
  ] as const)('as %s: the group role and the chosen one told apart', (kind, role, attr) => {
    const onPick = vi.fn();
    mount(Segmented, { target: document.body, props: { value: 'b', options, onPick, kind, label: 'Pick' } });
    flushSync();
    expect(document.querySelector(`[role=${role}][aria-label=Pick]`)).not.toBeNull();
    const buttons = [...document.querySelectorAll('button')];
    expect(buttons.map((b) => b.getAttribute(attr))).toEqual(['false', 'true', 'false']);
    expect(buttons[1].getAttribute('aria-label')).toBe('Second');
    expect(buttons[1].title).toBe('Icon only');
    expect(buttons[2].disabled).toBe(true);
    buttons[0].click();
    buttons[2].click();
    expect(onPick.mock.calls).toEqual([['a']]);
  });
});
