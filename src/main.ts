import { mount } from 'svelte';
import './app.css';
import App from './App.svelte';
import { app } from './lib/store.svelte';

const target = document.getElementById('app');
if (!target) throw new Error('The page has no element "app".');

// The end-to-end suite reads and sets the window's state through this handle.
(globalThis as { __BRIMWATER_APP__?: typeof app }).__BRIMWATER_APP__ = app;

export default mount(App, { target });
