import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  useHarness,
  newShellPage,
  beaconsOf,
  screenshot,
  PRODUCTION_ORIGIN,
  LEGACY_ORIGIN,
  STALLED_PAGE,
  SAMPLE_PAGE,
} from './support/harness.mjs';

const T0 = Date.parse('2026-12-14T09:00:00Z');
const ATTEMPT_KEY = '__tessora_boot_watchdog_attempt';
const harness = useHarness({ '/calendar': STALLED_PAGE, '/ready': SAMPLE_PAGE });

/** Opens `url` in a shell page without a bridge, on a fake clock paused once the page loaded. */
async function openStalled(url, session = null) {
  const { context, page } = await newShellPage(harness, { bridgeConfig: null, clockTime: T0, session });
  await page.goto(url);
  return { context, page };
}

const timeoutUrl = (pathAndQuery) => new RegExp(`^${PRODUCTION_ORIGIN}${pathAndQuery.replace(/[?]/g, '\\?')}cb=(\\d+)$`);

describe('boot watchdog in Chromium', () => {
  for (const url of [LEGACY_ORIGIN + '/calendar', 'DEV/calendar']) {
    test(`stays off on ${url.replace('DEV', 'a loopback development origin')}`, async () => {
      const target = url.replace('DEV', harness.development.origin);
      const { context, page } = await openStalled(target);
      await page.clock.runFor(60000);
      assert.equal(page.url(), target);
      assert.deepEqual(page.consoleLines.filter((l) => l.includes('desktop-watchdog')), []);
      assert.deepEqual(await page.evaluate(() => sessionStorage.length), 0);
      assert.equal(harness.legacy.beacons.length + harness.development.beacons.length, 0);
      await context.close();
    });
  }

  // A fractional count was not written by the watchdog: it counts as no record at all.
  for (const [what, session] of [
    ['no record', null],
    ['a record with a fractional count', { [ATTEMPT_KEY]: JSON.stringify({ n: 1.5, ts: T0 }) }],
  ]) {
    test(`first stall after ${what}: beacon to the production origin, then a cache-busting replacement`, async () => {
      const { context, page } = await openStalled(PRODUCTION_ORIGIN + '/calendar', session);
      assert.ok(page.consoleLines.includes('log: [desktop-watchdog] armed (timeout: 25000 ms, origin: https://app.tessora.example)'));
      await page.clock.runFor(23000);
      assert.equal(page.url(), PRODUCTION_ORIGIN + '/calendar');
      const navigated = page.waitForURL(/cb=/);
      await page.clock.runFor(2000);
      await navigated;
      const cb = Number(timeoutUrl('/calendar?').exec(page.url())[1]);
      assert.ok(cb >= T0 + 25000 && cb <= T0 + 27000, `cb=${cb} is the time of the stall`);
      const [beacon] = await beaconsOf(harness.production, 1);
      assert.equal(beacon.error_type, 'desktop_boot_timeout');
      assert.equal(beacon.message, '[desktop-watchdog] desktop_boot_timeout (shell v0.4.28, attempt 1)');
      assert.equal(harness.production.beacons[0].contentType, 'application/json');
      assert.equal(harness.production.beacons[0].origin, PRODUCTION_ORIGIN);
      assert.equal(beacon.request_context.url, '/calendar');
      assert.equal(beacon.request_context.nav_type, 'navigate');
      assert.equal(beacon.request_context.online, true);
      // The stalled page left no history entry behind: only the blank start page and this one.
      assert.equal(await page.evaluate(() => history.length), 2);
      await context.close();
    });
  }

  test('second stall: quiet spinner, then a replacement joined with "&"', async () => {
    const { context, page } = await openStalled(PRODUCTION_ORIGIN + '/calendar?view=day#slot', {
      [ATTEMPT_KEY]: JSON.stringify({ n: 1, ts: T0 }),
    });
    await page.clock.runFor(25000);
    const spinner = page.locator('#__tessora_watchdog_spinner');
    await spinner.waitFor();
    const look = await spinner.evaluate((el) => {
      const box = getComputedStyle(el);
      const ring = getComputedStyle(el.firstElementChild);
      return {
        role: el.getAttribute('role'),
        position: box.position,
        zIndex: box.zIndex,
        background: box.backgroundColor,
        covers: el.getBoundingClientRect().width === innerWidth && el.getBoundingClientRect().height === innerHeight,
        ring: [ring.width, ring.borderRadius, ring.borderTopColor, ring.borderRightColor, ring.animationName, ring.animationDuration],
      };
    });
    assert.deepEqual(look, {
      role: 'status',
      position: 'fixed',
      zIndex: '2147483647',
      background: 'rgb(12, 12, 14)',
      covers: true,
      ring: ['40px', '50%', 'rgb(201, 169, 98)', 'rgba(255, 255, 255, 0.12)', '__tw_spin', '0.8s'],
    });
    assert.equal(page.url(), PRODUCTION_ORIGIN + '/calendar?view=day#slot');
    const navigated = page.waitForURL(/cb=/);
    await page.clock.runFor(1500);
    await navigated;
    assert.match(page.url(), timeoutUrl('/calendar?view=day&'));
    const [beacon] = await beaconsOf(harness.production, 1);
    assert.deepEqual([beacon.error_type, beacon.severity, beacon.request_context.attempt], ['desktop_boot_retry', 'warning', 2]);
    await context.close();
  });

  test('third stall: recovery overlay that Retry clears and reloads', async () => {
    const url = PRODUCTION_ORIGIN + '/calendar?cb=1&cb=2';
    const { context, page } = await openStalled(url, { [ATTEMPT_KEY]: JSON.stringify({ n: 2, ts: T0 }) });
    await page.clock.runFor(25000);
    const overlay = page.locator('#__tessora_watchdog_overlay');
    await overlay.waitFor();
    await page.clock.runFor(60000);
    assert.equal(page.url(), url, 'no reload after the third stall');
    const look = await overlay.evaluate((el) => {
      const box = getComputedStyle(el);
      const text = getComputedStyle(el.querySelector('p'));
      const button = getComputedStyle(el.querySelector('button'));
      return {
        role: el.getAttribute('role'),
        box: [box.position, box.zIndex, box.backgroundColor, box.flexDirection, box.rowGap],
        text: [el.querySelector('p').textContent, text.color, text.fontSize, text.textAlign, text.maxWidth],
        button: [el.querySelector('button').textContent, button.height, button.backgroundColor, button.color, button.fontWeight, button.borderRadius],
      };
    });
    assert.deepEqual(look, {
      role: 'alert',
      box: ['fixed', '2147483647', 'rgb(12, 12, 14)', 'column', '24px'],
      text: ['Something didn\u2019t load. This can happen after an update.', 'rgba(255, 255, 255, 0.72)', '15px', 'center', '340px'],
      button: ['Retry', '44px', 'rgb(201, 169, 98)', 'rgb(12, 12, 14)', '600', '10px'],
    });
    await screenshot(page, 'watchdog-overlay.png');
    const [beacon] = await beaconsOf(harness.production, 1);
    assert.deepEqual([beacon.error_type, beacon.request_context.attempt], ['desktop_boot_failed', 3]);

    const reloaded = page.waitForEvent('framenavigated');
    await overlay.locator('button').click();
    assert.equal((await reloaded).url(), url, 'the same address, without a new cache-busting key');
    await context.close();
  });

  test('a start that becomes ready after a stall is reported as recovered', async () => {
    const { context, page } = await openStalled(PRODUCTION_ORIGIN + '/ready', {
      [ATTEMPT_KEY]: JSON.stringify({ n: 1, ts: T0 }),
    });
    await page.clock.runFor(250);
    const [beacon] = await beaconsOf(harness.production, 1);
    assert.deepEqual(
      [beacon.error_type, beacon.severity, beacon.message, beacon.request_context.attempt],
      ['desktop_boot_recovered', 'info', '[desktop-watchdog] desktop_boot_recovered (shell v0.4.28, attempt 1)', 1],
    );
    assert.equal(await page.evaluate((key) => sessionStorage.getItem(key), ATTEMPT_KEY), null);
    await page.clock.runFor(60000);
    assert.equal(page.url(), PRODUCTION_ORIGIN + '/ready');
    assert.equal(harness.production.beacons.length, 1);
    await context.close();
  });
});
