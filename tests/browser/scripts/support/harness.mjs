// Headless Chromium against fake remote applications on loopback. The production and legacy
// hosts resolve to loopback HTTPS servers with a throw-away self-signed certificate, so pages
// load under the exact origins "https://<host>" (no port) that the page scripts compare with.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { before, after, beforeEach } from 'node:test';
import { startFakeRemote } from '../../../servers/fake-remote.mjs';
import { BASE_CHROMIUM_ARGS, launchChromium } from '../../../support/chromium.mjs';
import { bridgeDoublePath } from '../../../support/page-bridge-double.mjs';
import { webDir, repoDir } from '../../../support/web-files.mjs';

export const PRODUCTION_HOST = 'app.tessora.example';
export const LEGACY_HOST = 'legacy.tessora.example';
export const PRODUCTION_ORIGIN = `https://${PRODUCTION_HOST}`;
export const LEGACY_ORIGIN = `https://${LEGACY_HOST}`;
export const screenshotDir = path.join(repoDir, 'build', 'screenshots');

// The five page scripts in the order in which the main window adds them.
export const PAGE_SCRIPTS = [
  'context-menu-block.js',
  'boot-watchdog.js',
  'update-notice.js',
  'about-panel.js',
  'desktop-cookie.js',
];

export function pageScript(name) {
  return readFileSync(path.join(webDir, 'shell/scripts', name), 'utf8');
}

// A salon page to show the toast, the overlay and the panel over.
export const SAMPLE_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Calendar · Tessora</title>
<style>
body{margin:0;font-family:sans-serif;background:#f6f3ee;color:#222}
header{height:56px;background:#fff;border-bottom:1px solid #e4ded3;display:flex;align-items:center;padding:0 24px;font-weight:600}
.grid{display:grid;grid-template-columns:80px repeat(4,1fr);gap:1px;background:#e4ded3;margin:24px}
.grid div{background:#fff;height:48px;padding:6px;font-size:13px}
.appt{background:#efe4cc !important}
</style></head>
<body><header>Tessora · Calendar</header><div id="app"><div class="grid">
${Array.from({ length: 40 }, (_, i) => `<div class="${i % 7 === 3 ? 'appt' : ''}">${i % 5 === 0 ? `${9 + i / 5}:00` : i % 7 === 3 ? 'Cut &amp; colour' : ''}</div>`).join('')}
</div></div></body></html>`;

// A start that never finishes: the splash stays and the application's root stays empty.
export const STALLED_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Tessora</title></head>
<body style="margin:0;background:#f6f3ee"><div id="boot-splash" style="padding:40px;font-family:sans-serif">Loading…</div>
<div id="__next"></div></body></html>`;

function makeCertificate(dir) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '2',
    '-subj', `/CN=${PRODUCTION_HOST}`,
    '-addext', `subjectAltName=DNS:${PRODUCTION_HOST},DNS:${LEGACY_HOST}`,
  ], { stdio: 'ignore' });
  return { key: readFileSync(key), cert: readFileSync(cert) };
}

/**
 * Starts a production and a legacy fake remote (HTTPS) and a loopback development one (HTTP),
 * and a Chromium that resolves the two hosts to their servers.
 */
export async function startHarness() {
  const dir = mkdtempSync(path.join(tmpdir(), 'tessora-scripts-'));
  const tls = makeCertificate(dir);
  const production = await startFakeRemote({ port: 0, host: '127.0.0.1', tls });
  const legacy = await startFakeRemote({ port: 0, host: '127.0.0.1', tls });
  const development = await startFakeRemote({ port: 0, host: '127.0.0.1' });
  const port = (remote) => new URL(remote.origin).port;
  const browser = await launchChromium([
    ...BASE_CHROMIUM_ARGS,
    // The two hosts go to their servers; every other name fails, so nothing leaves loopback.
    `--host-resolver-rules=MAP ${PRODUCTION_HOST}:443 127.0.0.1:${port(production)},` +
      ` MAP ${LEGACY_HOST}:443 127.0.0.1:${port(legacy)}, MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost`,
    '--ignore-certificate-errors',
  ]);
  const harness = {
    browser,
    production,
    legacy,
    development,
    remotes: [production, legacy, development],
    async close() {
      await browser.close();
      for (const remote of harness.remotes) await remote.close();
      rmSync(dir, { recursive: true, force: true });
    },
    reset() {
      for (const remote of harness.remotes) remote.reset();
    },
    /** Serves `html` at `pagePath` on every fake remote. */
    servePage(pagePath, html = SAMPLE_PAGE) {
      for (const remote of harness.remotes) {
        const pages = { ...(remote.configure().pages || {}) };
        pages[pagePath] = { status: 200, contentType: 'text/html; charset=utf-8', body: html };
        remote.configure({ pages });
      }
    },
  };
  return harness;
}

/**
 * Registers the calling test file's hooks: one harness for all its tests, and before each test the
 * remotes reset and every page of `pages` (path to HTML) served again. Gives the harness, whose
 * members are in place once the first test runs.
 */
export function useHarness(pages) {
  const harness = {};
  before(async () => {
    Object.assign(harness, await startHarness());
  });
  after(async () => {
    await harness.close?.();
  });
  beforeEach(() => {
    harness.reset();
    for (const [pagePath, html] of Object.entries(pages)) harness.servePage(pagePath, html);
  });
  return harness;
}

/**
 * A new page whose documents get the bridge double (with `bridgeConfig`, or none at all when
 * null) and then the page scripts, at the start of every document. With `clockTime`, the page
 * runs on Playwright's fake clock, paused at 1 s after that moment. `session` seeds the session storage of the
 * first document's origin.
 */
export async function newShellPage(
  harness,
  { bridgeConfig = {}, scripts = PAGE_SCRIPTS, viewport, clockTime, session = null } = {},
) {
  const context = await harness.browser.newContext({
    ignoreHTTPSErrors: true,
    viewport: viewport ?? { width: 1280, height: 800 },
  });
  const page = await context.newPage();
  // The fake clock goes in first, so that the scripts' timers are already its timers.
  if (clockTime !== undefined) {
    await page.clock.install({ time: clockTime });
    // Paused from the first document on: page time moves only when a test runs the clock.
    await page.clock.pauseAt(clockTime + 1000);
  }
  if (session !== null) {
    // Seeds the tab's session storage once, as earlier documents of the window would have left it.
    await page.addInitScript({
      content: `if (!sessionStorage.getItem('__test_seeded')) {
        sessionStorage.setItem('__test_seeded', '1');
        const entries = ${JSON.stringify(session)};
        for (const key of Object.keys(entries)) sessionStorage.setItem(key, entries[key]);
      }`,
    });
  }
  if (bridgeConfig !== null) {
    await page.addInitScript({ content: `window.__pageBridgeDoubleConfig = ${JSON.stringify(bridgeConfig)};` });
    await page.addInitScript({ path: bridgeDoublePath });
  }
  for (const name of scripts) await page.addInitScript({ content: pageScript(name) });
  page.consoleLines = [];
  page.on('console', (message) => page.consoleLines.push(`${message.type()}: ${message.text()}`));
  return { context, page };
}

export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, name);
  await page.screenshot({ path: file });
  return file;
}

/** Waits until `count` beacons have reached `remote`, and gives their parsed records. */
export async function beaconsOf(remote, count, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (remote.beacons.length < count && Date.now() < deadline) await new Promise((r) => setTimeout(r, 25));
  return remote.beacons.map((b) => b.json);
}
