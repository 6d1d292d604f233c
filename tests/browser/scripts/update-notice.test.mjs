import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, newShellPage, beaconsOf, screenshot, PRODUCTION_ORIGIN, LEGACY_ORIGIN, SAMPLE_PAGE } from './support/harness.mjs';

// Beacons are separate requests that may arrive in any order: they are compared by type.
const typesOf = (beacons) => beacons.map((b) => b.error_type).sort();
const ofType = (beacons, type) => beacons.find((b) => b.error_type === type);

const T0 = Date.parse('2026-12-14T09:00:00Z');
const READ_ONLY_BUNDLE_MESSAGE =
  "Tessora can't update itself from where it's installed. Quit Tessora (\u2318Q), drag it into your Applications folder, then open it from there.";
const harness = useHarness(
  Object.fromEntries(['/calendar', '/Login', '/login/reset', '/locked'].map((path) => [path, SAMPLE_PAGE])),
);

function update(version = '0.5.0') {
  return { result: { available: true, version, current_version: '0.4.28', body: null } };
}

async function openNotice(url, responses, bridgeConfig = { responses }) {
  const { context, page } = await newShellPage(harness, { clockTime: T0, bridgeConfig });
  await page.goto(url);
  return { context, page };
}

async function toastLook(page) {
  return page.locator('#__tessora_updater_toast').evaluate((toast) => {
    const part = (selector) => toast.querySelector(selector);
    const shown = (el) => getComputedStyle(el).display !== 'none';
    return {
      title: part('.__tu-title').textContent,
      body: part('.__tu-body').textContent,
      install: shown(part('.__tu-btn')) ? `${part('.__tu-btn').textContent}${part('.__tu-btn').disabled ? ' (disabled)' : ''}` : 'hidden',
      close: shown(part('.__tu-close')) ? 'shown' : 'hidden',
      progress: shown(part('.__tu-progress')) ? `shown ${part('.__tu-progress-bar').style.width}` : 'hidden',
    };
  });
}

describe('update notice in Chromium', () => {
  test('offers an update in the top right corner 1.5 s after the page is ready', async () => {
    const { context, page } = await openNotice(PRODUCTION_ORIGIN + '/calendar', { check_for_update: update() });
    await page.clock.runFor(900);
    assert.equal(await page.locator('#__tessora_updater_toast').count(), 0);
    await page.clock.runFor(600);
    const toast = page.locator('#__tessora_updater_toast');
    await toast.waitFor();
    // The entrance animation runs on the compositor's real time: let it end before measuring.
    await toast.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
    const box = await toast.boundingBox();
    const style = await toast.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.position, s.zIndex, s.backgroundColor, s.borderRadius, s.color, s.minWidth, s.maxWidth];
    });
    assert.deepEqual(style, ['fixed', '2147483647', 'rgb(12, 12, 14)', '14px', 'rgb(255, 255, 255)', '320px', '380px']);
    assert.equal(box.y, 24);
    assert.equal(Math.round(box.x + box.width), 1280 - 24);
    assert.deepEqual(await toastLook(page), {
      title: 'Update available \u2014 v0.5.0',
      body: 'Click to install in the background.',
      install: 'Update Now',
      close: 'shown',
      progress: 'hidden',
    });
    const buttonColour = await page.locator('.__tu-btn').evaluate((el) => getComputedStyle(el).backgroundColor);
    assert.equal(buttonColour, 'rgb(201, 169, 98)');
    await screenshot(page, 'update-toast.png');
    const beacons = await beaconsOf(harness.production, 3);
    assert.deepEqual(typesOf(beacons), [
      'desktop_update_check_result',
      'desktop_update_check_started',
      'desktop_update_toast_shown',
    ]);
    assert.ok(harness.production.beacons.every((b) => b.origin === PRODUCTION_ORIGIN && b.contentType === 'application/json'));
    await context.close();
  });

  test('a version with markup shows as text', async () => {
    const version = '0.5.0<img src=x onerror="document.title=1">&\'"';
    const { context, page } = await openNotice(PRODUCTION_ORIGIN + '/calendar', { check_for_update: update(version) });
    await page.clock.runFor(1500);
    await page.locator('#__tessora_updater_toast').waitFor();
    assert.equal((await toastLook(page)).title, `Update available \u2014 v${version}`);
    assert.equal(await page.locator('#__tessora_updater_toast img').count(), 0);
    const beacons = await beaconsOf(harness.production, 3);
    assert.equal(ofType(beacons, 'desktop_update_toast_shown').request_context.update_version, version);
    await context.close();
  });

  test('on the legacy origin the beacons go to the legacy origin', async () => {
    const { context, page } = await openNotice(LEGACY_ORIGIN + '/calendar', { check_for_update: { result: null } });
    await page.clock.runFor(1500);
    const beacons = await beaconsOf(harness.legacy, 2);
    assert.deepEqual(typesOf(beacons), ['desktop_update_check_result', 'desktop_update_check_started']);
    assert.equal(ofType(beacons, 'desktop_update_check_started').request_context.available, undefined);
    assert.equal(ofType(beacons, 'desktop_update_check_result').request_context.available, false);
    assert.equal(harness.production.beacons.length, 0);
    await context.close();
  });

  const routes = [
    ['/login/reset', false],
    ['/locked', false],
    ['/Login', true],
  ];
  for (const [path, checks] of routes) {
    test(`route ${path} ${checks ? 'checks' : 'is suppressed'}`, async () => {
      const { context, page } = await openNotice(PRODUCTION_ORIGIN + path, { check_for_update: { result: null } });
      await page.clock.runFor(1500);
      await page.clock.runFor(10 * 60 * 1000);
      const calls = await page.evaluate(() => window.__pageBridgeDouble.calls.map((c) => c.name));
      assert.deepEqual(calls, checks ? ['check_for_update'] : []);
      assert.equal(await page.evaluate(() => localStorage.getItem('__tessora_update_last_check')) !== null, checks);
      await context.close();
    });
  }

  test('a page without PageBridge stays silent', async () => {
    // Beacons of an earlier test's page may still arrive: only this page's own count.
    const address = PRODUCTION_ORIGIN + '/calendar?without-bridge';
    const { context, page } = await openNotice(address, {}, { bridge: false });
    await page.clock.runFor(10 * 60 * 1000);
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    assert.equal(await page.locator('#__tessora_updater_toast').count(), 0);
    assert.deepEqual(harness.production.beacons.filter((b) => b.referer === address), []);
    await context.close();
  });

  const failures = [
    {
      error: 'no update available',
      state: { body: 'Update failed. Please try again or contact support.', install: 'Retry', close: 'shown', progress: 'hidden' },
      remedy: null,
    },
    {
      error: 'failed to write the installer: Read-only file system (os error 30)',
      state: { body: READ_ONLY_BUNDLE_MESSAGE, install: 'hidden', close: 'shown', progress: 'hidden' },
      remedy: 'move_to_applications',
      shot: 'update-toast-read-only.png',
    },
  ];
  for (const f of failures) {
    test(`installation rejected with "${f.error}"`, async () => {
      const { context, page } = await openNotice(PRODUCTION_ORIGIN + '/calendar', {
        check_for_update: update(),
        install_update_and_restart: { error: f.error, delayMs: 5000 },
      });
      await page.clock.runFor(1500);
      await page.locator('.__tu-btn').click();
      assert.deepEqual(await toastLook(page), {
        title: 'Update available \u2014 v0.5.0',
        body: 'Downloading, verifying, and installing\u2026',
        install: 'Updating\u2026 (disabled)',
        close: 'hidden',
        progress: 'shown 100%',
      });
      await page.clock.runFor(5000);
      await page.waitForFunction(() => !document.querySelector('.__tu-btn').disabled || document.querySelector('.__tu-btn').style.display === 'none');
      assert.deepEqual(await toastLook(page), { title: 'Update available \u2014 v0.5.0', ...f.state });
      if (f.shot) await screenshot(page, f.shot);
      const beacons = await beaconsOf(harness.production, 5);
      assert.deepEqual(typesOf(beacons).filter((t) => t.includes('_install_')),
        ['desktop_update_install_failed', 'desktop_update_install_started']);
      assert.equal(ofType(beacons, 'desktop_update_install_failed').request_context.remedy, f.remedy);
      assert.equal(ofType(beacons, 'desktop_update_install_failed').request_context.error_detail, f.error);
      assert.ok(page.consoleLines.includes(`warning: [updater] install failed: ${f.error}`));
      await page.locator('.__tu-close').click();
      assert.equal(await page.locator('#__tessora_updater_toast').count(), 0);
      await context.close();
    });
  }
});
