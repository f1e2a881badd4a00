import { describe, expect, it } from 'vitest';
import type { Component } from 'svelte';
import { LazyView } from './lazy.svelte';

const View = (() => {}) as unknown as Component<Record<string, never>>;

describe('LazyView', () => {
  it('fetches its chunk once, however many views ask at once, and then renders it', async () => {
    let imports = 0;
    const lazy = new LazyView(async () => {
      imports++;
      return { default: View };
    });
    expect(lazy.current).toBeNull();
    const [a, b] = await Promise.all([lazy.load(), lazy.load()]);
    expect([a, b, lazy.current]).toEqual([View, View, View]);
    await lazy.load();
    expect(imports).toBe(1);
  });

  it('tries again after a failed fetch, and shows nothing meanwhile', async () => {
    let imports = 0;
    const lazy = new LazyView(async () => {
      if (++imports === 1) throw new Error('chunk missing');
      return { default: View };
    });
    await expect(lazy.load()).rejects.toThrow('chunk missing');
    expect(lazy.current).toBeNull();
    await expect(lazy.load()).resolves.toBe(View);
    expect(imports).toBe(2);
  });
});
