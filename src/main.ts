import { mount } from 'svelte';
import './app.css';
import App from './App.svelte';
import { boot } from './lib/boot.svelte';
import { bareViews } from './lib/components/bare-views';
import {
  accounts, app, compareWithCurrent, editor, prefs, prsState, search, showFileHistory, worktree,
} from './lib/store.svelte';

const target = document.getElementById('app');
if (!target) throw new Error('The page has no element "app".');

// The end-to-end suite reads and sets the window's state through this
// handle; only its build has it.
if (import.meta.env.MODE === 'e2e') {
  (globalThis as Record<string, unknown>).__BRIMWATER_APP__ = {
    app, prefs, editor, worktree, search, prsState, accounts, bareViews,
    // Entry points whose own buttons live in views of other areas.
    history: { showFileHistory, compareWithCurrent },
  };
}

const page = mount(App, { target });
// Started once per page, never from an effect that could run again.
void boot();

export default page;
