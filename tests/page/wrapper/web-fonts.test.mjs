// The wrapper page's web fonts: their sheet never holds the page back, and it applies once in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, FakeClock } from './harness.mjs';
import { deploymentDefaults } from '../../support/web-files.mjs';

const cssHost = deploymentDefaults().TESSORA_FONT_CSS_HOST;
const fontSheet = (page) => page.document.querySelector(`link[rel="stylesheet"][href^="https://${cssHost}/"]`);
const noUpdate = { responses: { check_for_update: { result: null } } };

test('the font sheet stays off the screen until it has loaded, then applies to it', async () => {
  const page = await loadPage({ clock: new FakeClock(), bridge: noUpdate });
  const sheet = fontSheet(page);
  assert.equal(sheet.media, 'print');
  // The page's own sheet is an ordinary one.
  assert.equal(page.document.querySelector('link[href="styles.css"]').media, '');
  sheet.dispatchEvent(new page.window.Event('load'));
  assert.equal(sheet.media, 'all');
  page.close();
});

test('a font sheet that loaded before the page\'s script ran applies to the screen at once', async () => {
  const page = await loadPage({
    clock: new FakeClock(),
    bridge: noUpdate,
    // A sheet from the memory cache can be in before the script: it has its style sheet, and its
    // load event has been and gone.
    beforeScripts: (win) => {
      Object.defineProperty(fontSheet({ document: win.document }), 'sheet', { configurable: true, value: {} });
    },
  });
  assert.equal(fontSheet(page).media, 'all');
  page.close();
});
