import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };
const ui = resolve(__dirname, 'ui');

export default defineConfig({
  root: ui,
  base: '/',
  define: { __APP_VERSION__: JSON.stringify(pkg.version) },
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: resolve(__dirname, 'build/ui-dist'),
    emptyOutDir: true,
    // The desktop shell's web engine is Chromium 102.
    target: 'chrome102',
    cssTarget: 'chrome102',
    // Everything is served from inside the executable: inlining buys nothing and would
    // need data: URLs in the content policy.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { main: resolve(ui, 'index.html'), island: resolve(ui, 'island.html') },
    },
  },
  test: {
    root: __dirname,
    include: ['ui/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Component tests render into jsdom and take a second or two; a busy machine must not
    // turn them into timeouts.
    testTimeout: 20_000,
  },
});
