// The wrapper page in headless Chromium: served from a loopback server with the bridge double
// injected before its scripts, talking to the fake remote application. The production origin is
// mapped onto the fake remote with page.route; the development origin refuses.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchChromium } from '../../support/chromium.mjs';
import { bridgeDoublePath } from '../../support/page-bridge-double.mjs';
import { webFile, repoDir, deploymentDefaults } from '../../support/web-files.mjs';
import { startFakeRemote } from '../../servers/fake-remote.mjs';

const PRODUCTION_ORIGIN = `https://${deploymentDefaults().TESSORA_PRODUCTION_HOST}`;
const VERSION = deploymentDefaults().TESSORA_VERSION;
const screenshotDir = join(process.env.TESSORA_BUILD_DIR || join(repoDir, 'build'), 'screenshots');
const UPDATE = { available: true, version: '0.5.0', current_version: VERSION, body: null };

// The local asset origin's files: the four page files and the open-link module.
const OPEN_LINK_MODULE = `export async function open(url) { await window.PageApi.openExternal(url); }\n`;
const files = {
  '/index.html': ['text/html; charset=utf-8', () => webFile('src/index.html')],
  '/main.js': ['text/javascript', () => webFile('src/main.js')],
  '/boot-policy.js': ['text/javascript', () => webFile('src/boot-policy.js')],
  '/styles.css': ['text/css', () => webFile('src/styles.css')],
  '/__tessora/api/shell.js': ['text/javascript', () => OPEN_LINK_MODULE],
};

let browser;
let remote;
let pageServer;
let pageOrigin;
let wrapperLoads = 0;

before(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  remote = await startFakeRemote();
  pageServer = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/index.html') wrapperLoads += 1;
    const file = files[path];
    if (!file) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': file[0], 'Cache-Control': 'no-store' });
    res.end(file[1]());
  });
  await new Promise((resolve) => pageServer.listen(0, '127.0.0.1', resolve));
  pageOrigin = `http://127.0.0.1:${pageServer.address().port}`;
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await remote?.close();
  await new Promise((resolve) => (pageServer ? pageServer.close(resolve) : resolve()));
});

async function openWrapper(t, { bridge = {}, viewport = { width: 1100, height: 720 }, initScript, clock } = {}) {
  remote.reset();
  wrapperLoads = 0;
  const context = await browser.newContext({ viewport });
  t.after(() => context.close());
  const page = await context.newPage();
  await page.route(`${PRODUCTION_ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    try {
      const response = await route.fetch({ url: `${remote.origin}${url.pathname}${url.search}` });
      await route.fulfill({ response });
    } catch {
      // the page went away while its request was in flight
    }
  });
  await page.route('http://localhost:3000/**', (route) => route.abort('connectionrefused'));
  await page.route(/^https:\/\/fonts\./, (route) => route.abort('blockedbyclient'));
  await page.addInitScript({ content: `window.__pageBridgeDoubleConfig = ${JSON.stringify(bridge)};` });
  await page.addInitScript({ path: bridgeDoublePath });
  if (initScript) await page.addInitScript({ content: initScript });
  if (clock) await page.clock.install();
  const target = `${remote.origin}/login`;
  return { page, target, url: `${pageOrigin}/index.html?target=${encodeURIComponent(target)}` };
}

async function waitForBeacons(types) {
  for (let i = 0; i < 600; i += 1) {
    const seen = remote.beacons.map((b) => b.json?.error_type);
    if (types.every((type) => seen.includes(type))) return remote.beacons;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`beacons ${types.join(', ')} not all received: ${JSON.stringify(remote.beacons.map((b) => b.json?.error_type))}`);
}

test('no update: the launch reaches the sign-in page and its beacons arrive', async (t) => {
  const { page, target, url } = await openWrapper(t, { bridge: { responses: { check_for_update: { result: null } } } });
  // A page that goes drops the beacons it has not handed over yet: the sign-in page answers only
  // once the wrapper's beacons have arrived.
  remote.configure({ loginAfterBeacons: ['desktop_update_check_started', 'desktop_update_check_result'] });
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForURL(target);
  assert.equal(await page.textContent('#fake-remote-login'), 'Sign in');

  const beacons = await waitForBeacons(['desktop_update_check_started', 'desktop_update_check_result']);
  for (const beacon of beacons) {
    assert.equal(beacon.contentType, 'application/json');
    assert.equal(beacon.origin, pageOrigin);
    assert.deepEqual(Object.keys(beacon.json), ['source', 'severity', 'error_type', 'message', 'request_context']);
    assert.equal(beacon.json.source, 'frontend');
    assert.equal(beacon.json.message, `[desktop-silent-updater] ${beacon.json.error_type} (shell v${VERSION})`);
    const ctx = beacon.json.request_context;
    assert.equal(ctx.url, '/index.html');
    assert.match(ctx.user_agent, /Chrome/);
    assert.match(ctx.device_id, /^[0-9a-f-]{36}$/);
    assert.equal(ctx.shell_version, VERSION);
    assert.equal(ctx.source, 'silent_boot');
  }
  const result = beacons.find((b) => b.json.error_type === 'desktop_update_check_result');
  assert.equal(result.json.request_context.available, false);
  assert.equal(result.json.request_context.update_version, null);
  // The production origin was warmed while the check ran.
  assert.ok(remote.requests.some((r) => r.path === '/api/health'));
});

test('an update: the percentage shows, and a stall falls through to the sign-in page', async (t) => {
  const { page, target, url } = await openWrapper(t, {
    clock: true,
    bridge: {
      responses: { check_for_update: { result: UPDATE }, install_update_and_restart: { hang: true } },
    },
  });
  remote.configure({ loginAfterBeacons: ['desktop_update_install_started', 'desktop_update_install_stalled'] });
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.__pageBridgeDouble.listenerCount('update-download-progress') === 1);
  assert.equal(await page.textContent('#loading-status'), 'Updating Tessora to v0.5.0…');
  await page.evaluate(() => window.__pageBridgeDouble.emit('update-download-progress', { downloaded: 425, total: 1000 }));
  assert.equal(await page.textContent('#loading-status'), 'Updating Tessora… 43%');
  await page.screenshot({ path: join(screenshotDir, 'wrapper-updating.png') });

  await page.clock.runFor(14000);
  assert.equal(page.url(), url);
  await page.clock.runFor(1500);
  await page.waitForURL(target);
  const beacons = await waitForBeacons(['desktop_update_install_started', 'desktop_update_install_stalled']);
  const stalled = beacons.find((b) => b.json.error_type === 'desktop_update_install_stalled');
  assert.equal(stalled.json.severity, 'warning');
  const { saw_progress: saw, downloaded_bytes: down, total_bytes: total } = stalled.json.request_context;
  assert.deepEqual({ saw, down, total }, { saw: true, down: 425, total: 1000 });
});

// A sign-in address that answers 204 leaves the navigation without a new document, as a refused
// navigation does in the shell's webview: the wrapper stays and its timers must still run.
const NO_DOCUMENT = { pages: { '/login': { status: 204, body: '' } } };

test('a navigation that brings no document still gets its stall reload', async (t) => {
  const { page, url } = await openWrapper(t, { bridge: { responses: { check_for_update: { result: null } } } });
  remote.configure(NO_DOCUMENT);
  await page.goto(url, { waitUntil: 'commit' });
  for (let i = 0; i < 300 && wrapperLoads < 2; i += 1) await new Promise((r) => setTimeout(r, 100));
  assert.equal(wrapperLoads, 2);
  await page.waitForFunction(() => sessionStorage.getItem('__tessora_stall_reloads') === '1');
  assert.ok(remote.requests.filter((r) => r.path === '/login').length >= 1);
});

async function showErrorScreen(t, viewport) {
  // A boot whose anchor is a minute old shows the error as soon as it navigates, and the
  // navigation brings no document, so the wrapper stays on screen.
  const { page, url, target } = await openWrapper(t, {
    viewport,
    bridge: { responses: { check_for_update: { result: null } } },
    initScript: `sessionStorage.setItem('__tessora_boot_started_at', String(Date.now() - 60000));`,
  });
  remote.configure(NO_DOCUMENT);
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForSelector('#error.active');
  await page.waitForFunction(() => document.querySelector('#error').getAnimations().every((a) => a.playState === 'finished'));
  return { page, target };
}

test('loading screen look', async (t) => {
  const { page, url } = await openWrapper(t, { bridge: { responses: { check_for_update: { hang: true } } } });
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => document.querySelector('#loading-status')?.textContent === 'Checking for updates…'
    && document.querySelector('#loading').getAnimations().every((a) => a.playState === 'finished'));
  assert.equal(await page.textContent('.version-badge'), `v${VERSION}`);
  assert.equal(await page.textContent('#loading-status'), 'Checking for updates…');
  const look = await page.evaluate(() => {
    const s = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      bg: s('body').backgroundColor,
      spinnerTop: s('.spinner').borderTopColor,
      spinnerRight: s('.spinner').borderRightColor,
      badgeRight: s('.version-badge').right,
      overflow: [s('html').overflow, s('body').overflow],
      fade: [s('#loading').animationName, s('#loading').animationDuration, s('#loading').animationTimingFunction],
      monogram: document.querySelector('.brand-monogram path').getAttribute('fill'),
      screens: [...document.querySelectorAll('.screen')].filter((el) => getComputedStyle(el).display !== 'none').length,
    };
  });
  assert.deepEqual(look, {
    bg: 'rgb(17, 18, 20)',
    spinnerTop: 'rgb(201, 169, 98)',
    spinnerRight: 'rgb(42, 44, 48)',
    badgeRight: '16px',
    overflow: ['hidden', 'hidden'],
    fade: ['fadeIn', '0.2s', 'ease'],
    monogram: '#b84e2c',
    screens: 1,
  });
  await page.screenshot({ path: join(screenshotDir, 'wrapper-loading.png') });
});

test('error screen look: buttons side by side, on two lines when narrow', async (t) => {
  for (const [name, viewport, sameLine] of [
    ['wrapper-error.png', { width: 1100, height: 720 }, true],
    ['wrapper-error-narrow.png', { width: 250, height: 720 }, false],
  ]) {
    const { page } = await showErrorScreen(t, viewport);
    assert.equal(await page.textContent('#error-title'), 'Unable to connect');
    const retry = await page.locator('#retry-btn').boundingBox();
    const open = await page.locator('#open-browser-btn').boundingBox();
    if (sameLine) {
      assert.equal(retry.y, open.y);
      assert.equal(Math.round(open.x - (retry.x + retry.width)), 10);
    } else {
      assert.ok(open.y > retry.y + retry.height - 1, JSON.stringify({ retry, open }));
    }
    const icon = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('.error-icon'));
      return { color: s.color, opacity: s.opacity };
    });
    assert.deepEqual(icon, { color: 'rgb(201, 98, 98)', opacity: '0.85' });
    await page.screenshot({ path: join(screenshotDir, name) });
  }
});

test('Open in Browser goes through the open-link module; only keyboard focus shows the ring', async (t) => {
  const { page, target } = await showErrorScreen(t, { width: 1100, height: 720 });
  await page.click('#open-browser-btn');
  await page.waitForFunction(() => window.__pageBridgeDouble.opened.length === 1);
  assert.deepEqual(await page.evaluate(() => window.__pageBridgeDouble.opened), [target]);

  const shadow = (id) => page.evaluate((sel) => getComputedStyle(document.getElementById(sel)).boxShadow, id);
  assert.equal(await shadow('open-browser-btn'), 'none');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'retry-btn');
  assert.equal(await shadow('retry-btn'), 'rgb(201, 169, 98) 0px 0px 0px 2px');
  assert.equal(await page.evaluate(() => document.querySelector('#error').classList.contains('active')), true);
});
