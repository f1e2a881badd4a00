/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The shell embeds dist/ file by file and hashes the bundle for its content
// security policy itself, so names stay fixed and nothing is inlined. Views
// loaded with import() become chunks beside the bundle, served from the same
// origin.
const fontNames: Record<string, string> = {
  'nunito-latin-800-normal.woff2': 'fonts/Nunito-ExtraBold.woff2',
  'nunito-latin-900-normal.woff2': 'fonts/Nunito-Black.woff2',
};

function assetName(info: { names?: string[]; originalFileNames?: string[] }): string {
  const names = [...(info.originalFileNames ?? []), ...(info.names ?? [])];
  for (const n of names) {
    const base = n.split('/').pop() ?? n;
    if (fontNames[base]) return fontNames[base];
    if (base.endsWith('.css')) return 'assets/index.css';
  }
  return 'assets/[name][extname]';
}

export default defineConfig(({ mode }) => ({
  plugins: [svelte()],
  // Component tests mount views in jsdom: Svelte's client build, not its server one.
  resolve: mode === 'test' ? { conditions: ['browser'] } : undefined,
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/index-[name].js',
        assetFileNames: assetName,
        // A script with any character past Latin-1 is held as UTF-16 by the
        // web process, twice its size; escaped, it stays 8-bit.
        charset: 'ascii',
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
    // Some tests run real git; a loaded machine must not fail them.
    testTimeout: 30000,
  },
}));
