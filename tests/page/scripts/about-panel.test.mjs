import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { installBridge } from './support/bridge.mjs';
import { openPage, loaded, settle, PRODUCTION_ORIGIN, LOCAL_ORIGIN } from './support/page.mjs';

const SCRIPT = 'about-panel.js';
const PANEL_ID = '__tessora_about_overlay';
const EVENT = 'show-about-tessora';

/** Opens a page with the panel script; `keydownHandlers` counts the document's keydown listeners. */
async function openAbout({ api = {}, bridge = true, url = LOCAL_ORIGIN + '/index.html', wait = true, afterScripts } = {}) {
  const state = {};
  const page = openPage({
    url,
    scripts: [SCRIPT],
    setup(window) {
      const keydown = new Set();
      const { addEventListener, removeEventListener } = window.document;
      window.document.addEventListener = function (type, listener, options) {
        if (type === 'keydown') keydown.add(listener);
        return addEventListener.call(this, type, listener, options);
      };
      window.document.removeEventListener = function (type, listener, options) {
        if (type === 'keydown') keydown.delete(listener);
        return removeEventListener.call(this, type, listener, options);
      };
      state.keydown = keydown;
      state.bridge = installBridge(window, { api, bridge });
    },
    afterScripts: afterScripts && ((window) => afterScripts(window, state)),
  });
  Object.assign(page, state);
  if (wait) await loaded(page);
  return page;
}

function panel(page) {
  return page.document.getElementById(PANEL_ID);
}

function pressEscape(page, key = 'Escape') {
  page.document.body.dispatchEvent(new page.window.KeyboardEvent('keydown', { key, bubbles: true }));
}

describe('About panel', () => {
  test('does nothing in a page without PageBridge', async () => {
    const page = await openAbout({ bridge: false });
    assert.deepEqual(page.bridge.listeners, []);
    page.bridge.emit(EVENT);
    assert.equal(panel(page), null);
    assert.deepEqual(page.warnings, []);
  });

  test('opens on the About event with its structure, then shows the version', async () => {
    const page = await openAbout();
    assert.deepEqual(page.bridge.listeners.map((l) => l.event), [EVENT]);
    page.bridge.emit(EVENT, null);
    const overlay = panel(page);
    assert.equal(page.document.body.lastElementChild, overlay);
    assert.deepEqual(
      ['role', 'aria-modal', 'aria-label'].map((a) => overlay.getAttribute(a)),
      ['dialog', 'true', 'About Tessora'],
    );
    const structure = Array.from(overlay.querySelectorAll('*'), (el) => `${el.tagName.toLowerCase()}.${el.className}`);
    assert.deepEqual(structure, [
      'div.__ts-panel',
      'div.__ts-head',
      'span.__ts-title',
      'button.__ts-close',
      'div.__ts-body',
      'div.__ts-row',
      'span.__ts-label',
      'span.__ts-value',
    ]);
    assert.equal(overlay.querySelector('.__ts-title').textContent, '\u2728 About Tessora');
    const close = overlay.querySelector('.__ts-close');
    assert.deepEqual([close.type, close.getAttribute('aria-label'), close.textContent], ['button', 'Close', '\u00d7']);
    assert.equal(overlay.querySelector('.__ts-body').textContent, 'VersionLoading\u2026');
    await settle();
    assert.equal(overlay.querySelector('.__ts-label').textContent, 'Version');
    assert.equal(overlay.querySelector('.__ts-value').textContent, 'v0.4.28');
    assert.equal(page.document.querySelectorAll('style#__tessora_about_styles').length, 1);
  });

  test('a second request while open leaves the one panel unchanged', async () => {
    const page = await openAbout();
    page.bridge.emit(EVENT);
    await settle();
    const first = panel(page);
    page.bridge.emit(EVENT);
    await settle();
    assert.equal(page.document.querySelectorAll('#' + PANEL_ID).length, 1);
    assert.equal(panel(page), first);
    assert.equal(page.keydown.size, 1);
  });

  const closers = [
    ['the close button', (page) => panel(page).querySelector('.__ts-close').click()],
    ['a click on the backdrop', (page) => panel(page).click()],
    ['the Escape key', (page) => pressEscape(page)],
  ];
  for (const [name, close] of closers) {
    test(`closes with ${name} and leaves no Escape handler behind`, async () => {
      const page = await openAbout();
      page.bridge.emit(EVENT);
      await settle();
      assert.equal(page.keydown.size, 1);
      close(page);
      assert.equal(panel(page), null);
      assert.equal(page.keydown.size, 0);
      pressEscape(page);
      assert.equal(panel(page), null);
      // It opens again afterwards, with the styles added only once per document.
      page.bridge.emit(EVENT);
      assert.ok(panel(page));
      assert.equal(page.document.querySelectorAll('style#__tessora_about_styles').length, 1);
    });
  }

  test('clicks inside the panel box and other keys do not close it', async () => {
    const page = await openAbout();
    page.bridge.emit(EVENT);
    await settle();
    for (const selector of ['.__ts-panel', '.__ts-title', '.__ts-row', '.__ts-value']) {
      panel(page).querySelector(selector).click();
    }
    pressEscape(page, 'Enter');
    assert.ok(panel(page));
  });

  const versions = [
    ['a rejected lookup', { appVersion: () => Promise.reject('Command not allowed by ACL') }, 'vunknown'],
    ['an empty answer', { appVersion: () => Promise.resolve('') }, 'vunknown'],
    ['no version operation', { appVersion: undefined }, 'vunknown'],
    ['a lookup that throws', { appVersion: () => { throw new Error('gone'); } }, 'vunknown'],
    ['markup in the answer', { appVersion: () => Promise.resolve('<img src=x onerror="x()">&') }, 'v<img src=x onerror="x()">&'],
  ];
  for (const [name, api, shown] of versions) {
    test(`the version row with ${name} reads ${shown}`, async () => {
      const page = await openAbout({ api });
      page.bridge.emit(EVENT);
      await settle();
      const value = panel(page).querySelector('.__ts-value');
      assert.equal(value.textContent, shown);
      assert.equal(value.children.length, 0);
    });
  }

  test('a request before the body exists shows the panel once the content has loaded', async () => {
    const page = await openAbout({
      wait: false,
      afterScripts(window, p) {
        p.bridge.emit(EVENT);
        p.bridge.emit(EVENT);
        assert.equal(window.document.body, null);
        assert.equal(window.document.getElementById(PANEL_ID), null);
      },
    });
    await loaded(page);
    await settle();
    assert.equal(page.document.querySelectorAll('#' + PANEL_ID).length, 1);
    assert.equal(panel(page).querySelector('.__ts-value').textContent, 'v0.4.28');
  });

  test('Escape before the body exists drops the pending panel', async () => {
    const page = await openAbout({
      wait: false,
      afterScripts(window, p) {
        p.bridge.emit(EVENT);
        window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape' }));
      },
    });
    await loaded(page);
    assert.equal(panel(page), null);
    assert.equal(page.keydown.size, 0);
    page.bridge.emit(EVENT);
    assert.ok(panel(page), 'a later request opens it');
  });

  test('without event listening nothing happens and nothing is said', async () => {
    const page = await openAbout({ api: { listenEvent: undefined } });
    assert.deepEqual(page.warnings, []);
    assert.equal(panel(page), null);
  });

  test('a listener registration that throws is a warning', async () => {
    const page = await openAbout({
      api: {
        listenEvent: () => {
          throw new Error('no event plugin');
        },
      },
    });
    assert.deepEqual(page.warnings, [['[about-panel] event listener unavailable (non-fatal):', 'no event plugin']]);
  });

  test('a failure while showing is a warning and leaves nothing behind', async () => {
    const page = await openAbout({ url: PRODUCTION_ORIGIN + '/calendar' });
    page.document.body.appendChild = () => {
      throw new Error('body refuses children');
    };
    page.bridge.emit(EVENT);
    assert.deepEqual(page.warnings, [['[about-panel] failed to render (non-fatal):', 'body refuses children']]);
    assert.equal(panel(page), null);
    assert.equal(page.keydown.size, 0);
  });
});
