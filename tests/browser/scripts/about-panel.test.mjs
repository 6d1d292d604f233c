import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, newShellPage, screenshot, PRODUCTION_ORIGIN } from './support/harness.mjs';

const EVENT = 'show-about-tessora';
let harness;

before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});
beforeEach(() => {
  harness.reset();
  harness.servePage('/calendar');
});

async function openPage(bridgeConfig = {}) {
  const { context, page } = await newShellPage(harness, { bridgeConfig });
  await page.goto(PRODUCTION_ORIGIN + '/calendar');
  return { context, page };
}

const emit = (page) => page.evaluate((event) => window.__pageBridgeDouble.emit(event, null), EVENT);
const panels = (page) => page.locator('#__tessora_about_overlay');

describe('About panel in Chromium', () => {
  test('shows a centred modal panel with the version over the page', async () => {
    const { context, page } = await openPage();
    await emit(page);
    const overlay = panels(page);
    await overlay.waitFor();
    await page.waitForFunction(() => document.querySelector('#__tessora_about_overlay .__ts-value').textContent !== 'Loading\u2026');
    // Let the fade-in and pop-in end before measuring and taking the picture.
    await overlay.evaluate((el) => Promise.all(el.getAnimations({ subtree: true }).map((a) => a.finished)));
    const look = await overlay.evaluate((el) => {
      const box = getComputedStyle(el);
      const panel = el.querySelector('.__ts-panel');
      const p = getComputedStyle(panel);
      const r = panel.getBoundingClientRect();
      return {
        overlay: [box.position, box.zIndex, box.backgroundColor],
        panel: [p.width, p.backgroundColor, p.borderRadius, p.color],
        centre: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)],
        title: el.querySelector('.__ts-title').textContent,
        row: [el.querySelector('.__ts-label').textContent, el.querySelector('.__ts-value').textContent],
      };
    });
    assert.deepEqual(look, {
      overlay: ['fixed', '2147483647', 'rgba(12, 12, 14, 0.72)'],
      panel: ['360px', 'rgb(12, 12, 14)', '14px', 'rgb(255, 255, 255)'],
      centre: [640, 400],
      title: '\u2728 About Tessora',
      row: ['Version', 'v0.4.28'],
    });
    await screenshot(page, 'about-panel.png');
    await emit(page);
    assert.equal(await panels(page).count(), 1, 'a second request leaves one panel');
    await context.close();
  });

  const closers = [
    ['its close button', (page) => page.locator('#__tessora_about_overlay .__ts-close').click()],
    ['a click on the dimmed backdrop', (page) => page.mouse.click(20, 780)],
    ['the Escape key', (page) => page.keyboard.press('Escape')],
  ];
  for (const [name, close] of closers) {
    test(`closes with ${name}`, async () => {
      const { context, page } = await openPage();
      await emit(page);
      await panels(page).waitFor();
      await page.locator('#__tessora_about_overlay .__ts-title').click();
      await page.locator('#__tessora_about_overlay .__ts-row').click();
      assert.equal(await panels(page).count(), 1, 'clicks inside the panel box keep it');
      await close(page);
      assert.equal(await panels(page).count(), 0);
      await context.close();
    });
  }

  test('a page without PageBridge shows no panel', async () => {
    const { context, page } = await openPage({ bridge: false });
    assert.equal(await page.evaluate((event) => window.__pageBridgeDouble.listenerCount(event), EVENT), 0);
    await emit(page);
    assert.equal(await panels(page).count(), 0);
    await context.close();
  });
});
