import { mount, unmount } from 'svelte';
import './app.css';
import App from './App.svelte';
import RefPicker from './lib/components/branches/RefPicker.svelte';
import { boot } from './lib/boot.svelte';
import { bareViews } from './lib/components/frame/bare-views';
import { buildExplorerTree } from './lib/editor/explorer-tree';
import {
  accounts,
  app,
  cherryPick,
  compareWithCurrent,
  editor,
  maybeAutoFetch,
  mergeBranch,
  prefs,
  quietFetch,
  refresh,
  search,
  showFileHistory,
} from './lib/store.svelte';

const target = document.getElementById('app');
if (!target) throw new Error('The page has no element "app".');

// The end-to-end suite reads and sets the window's state through this
// handle; only its build has it.
if (import.meta.env.MODE === 'e2e') {
  (globalThis as Record<string, unknown>).__BRIMWATER_APP__ = {
    app,
    prefs,
    editor,
    search,
    accounts,
    bareViews,
    // The explorer's tree build alone, for its benchmark.
    explorerTree: { build: buildExplorerTree },
    // Entry points whose own buttons live in views of other areas.
    history: { showFileHistory, compareWithCurrent },
    // Actions the scenarios start without going through a menu.
    ops: {
      refresh,
      cherryPick,
      mergeBranch,
      quietFetch,
      maybeAutoFetch,
      // The ref picker over the given names, as the sidebar opens it.
      openRefPicker(title: string, items: string[], current: string | null = null) {
        const host = document.body.appendChild(document.createElement('div'));
        const picked: string[] = [];
        const close = () => {
          void unmount(picker);
          host.remove();
        };
        const picker = mount(RefPicker, {
          target: host,
          props: { title, items, current, onPick: (n: string) => picked.push(n), onClose: close },
        });
        return { picked, close };
      },
    },
  };
}

const page = mount(App, { target });
// Started once per page, never from an effect that could run again.
void boot();

export default page;
