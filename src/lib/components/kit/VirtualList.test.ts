// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { createRawSnippet, flushSync, mount, unmount } from 'svelte';
import VirtualList from './VirtualList.svelte';

// jsdom lays nothing out: the view's height comes from the `height` prop, or
// from a stand-in observer that reports a height set on the scroller.
const ROW = 26;
const row = createRawSnippet((name: () => string, index: () => number) => ({
  render: () => `<div class="row" data-index="${index()}">${name()}</div>`,
}));
const names = (start: number, end: number) => Array.from({ length: end - start }, (_, i) => `row ${start + i}`);

let mounted: ReturnType<typeof mount> | null = null;
let target: HTMLElement;
const realObserver = globalThis.ResizeObserver;

afterEach(() => {
  if (mounted) unmount(mounted);
  mounted = null;
  target?.remove();
  globalThis.ResizeObserver = realObserver;
});

function show(props: Record<string, unknown>) {
  target = document.body.appendChild(document.createElement('div'));
  mounted = mount(VirtualList, {
    target,
    props: { count: 100_000, rowHeight: ROW, rowsAt: names, row, class: 'scroll', ...props } as never,
  });
  flushSync();
  const scroller = target.querySelector<HTMLElement>('.scroll')!;
  const drawn = () => [...target.querySelectorAll<HTMLElement>('.row')].map((e) => Number(e.dataset.index));
  const scrollTo = (top: number) => {
    scroller.scrollTop = top;
    scroller.dispatchEvent(new Event('scroll'));
    flushSync();
  };
  return { scroller, drawn, scrollTo, space: scroller.querySelector<HTMLElement>('.vspace')! };
}

// Observers that report only when the test calls the functions answered.
function standInObserver(): ((entries: unknown[]) => void)[] {
  type Watch = (entries: unknown[]) => void;
  const watching: Watch[] = [];
  globalThis.ResizeObserver = class {
    constructor(private readonly report: Watch) {}
    observe() {
      watching.push(this.report);
    }
    disconnect() {}
    unobserve() {}
  } as unknown as typeof ResizeObserver;
  return watching;
}

const range = (start: number, end: number) => Array.from({ length: end - start }, (_, i) => start + i);

describe('VirtualList', () => {
  it('counts the rows from below what is drawn above them', () => {
    const { drawn, scrollTo } = show({ height: 520, overscan: 0, offset: 1000 });
    // The first 1000 px hold the content above the rows: only the next row is ready.
    expect(drawn()).toEqual([0]);
    scrollTo(1000 - 5 * ROW);
    expect(drawn()).toEqual(range(0, 15));
    scrollTo(1000 + 10 * ROW);
    expect(drawn()).toEqual(range(10, 30));
  });

  it('holds only the rows in view and its margin, whatever the length, wherever it is scrolled', () => {
    const { drawn, scrollTo, space } = show({ height: 520, overscan: 4 });
    // 520 px: 20 rows in view, and 4 past the bottom edge.
    expect(drawn()).toEqual(range(0, 24));
    expect(space.style.height).toBe(`${100_000 * ROW}px`);
    expect(target.querySelector('.row')!.textContent).toBe('row 0');

    scrollTo(50_000 * ROW + 13);
    expect(drawn()).toEqual(range(49_996, 50_025));
    // The rows above stand in as padding, so the drawn ones sit in their place.
    expect(space.style.paddingTop).toBe(`${49_996 * ROW}px`);

    scrollTo(100_000 * ROW);
    expect(drawn()).toEqual(range(99_976, 100_000));
    scrollTo(0);
    expect(drawn()).toEqual(range(0, 24));
  });

  it('draws nothing before the first measure, then the rows of the measured height', () => {
    const watching = standInObserver();
    const { scroller, drawn } = show({ overscan: 2 });
    expect(drawn()).toEqual([]);
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 10 * ROW });
    for (const report of watching) report([]);
    flushSync();
    expect(drawn()).toEqual(range(0, 12));
  });

  it('a remembered list made again starts from its last measured height; another name does not', () => {
    const watching = standInObserver();
    const first = show({ overscan: 0, remember: 'test-list' });
    Object.defineProperty(first.scroller, 'clientHeight', { configurable: true, value: 10 * ROW });
    for (const report of watching) report([]);
    flushSync();
    unmount(mounted!);
    target.remove();
    // Measured again later (no layout yet): the rows of the last height are there from the start.
    expect(show({ overscan: 0, remember: 'test-list' }).drawn()).toEqual(range(0, 10));
    unmount(mounted!);
    target.remove();
    expect(show({ overscan: 0, height: 2 * ROW, remember: 'another-list' }).drawn()).toEqual(range(0, 2));
  });

  it('starts a new list with the near margin and widens it after a painted frame', async () => {
    const { drawn } = show({ height: 260, near: 1, overscan: 8, list: 'first' });
    expect(drawn()).toEqual(range(0, 11));
    await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    await new Promise((done) => setTimeout(done, 0));
    flushSync();
    expect(drawn()).toEqual(range(0, 18));
  });

  it('scrolls a row into view for the keyboard', () => {
    const { scroller, drawn } = show({ height: 260, overscan: 0 });
    const list = mounted as unknown as { scrollToIndex: (i: number, align?: 'nearest' | 'start') => void };
    list.scrollToIndex(5);
    expect(scroller.scrollTop).toBe(0);
    list.scrollToIndex(30);
    flushSync();
    expect(scroller.scrollTop).toBe(31 * ROW - 260);
    expect(drawn()).toEqual(range(21, 31));
    list.scrollToIndex(70_000, 'start');
    flushSync();
    expect(drawn()).toEqual(range(70_000, 70_010));
  });
});
