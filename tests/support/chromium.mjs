// Headless Chromium for page tests. Names resolve only to loopback: every other host fails to
// resolve inside the browser, so no test can reach the network even by accident (a test maps the
// hosts it needs with page.route).
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// The flags every test browser starts with; name resolution is up to the caller.
export const BASE_CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
];

export const CHROMIUM_ARGS = [
  ...BASE_CHROMIUM_ARGS,
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
];

// Chromium keeps crash-report settings under the account's configuration folder and reads the
// desktop's settings through its runtime folder: each test browser gets a home of its own,
// removed when the browser goes, so that no test writes outside its temporary folder.
export async function launchChromium(args = CHROMIUM_ARGS) {
  const home = mkdtempSync(path.join(tmpdir(), 'tessora-chromium-'));
  const folders = { XDG_CONFIG_HOME: 'config', XDG_CACHE_HOME: 'cache', XDG_DATA_HOME: 'data', XDG_RUNTIME_DIR: 'runtime' };
  const env = { ...process.env, HOME: home };
  for (const [name, folder] of Object.entries(folders)) {
    env[name] = path.join(home, folder);
    mkdirSync(env[name], { mode: 0o700 });
  }
  try {
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args, env });
    browser.on('disconnected', () => rmSync(home, { recursive: true, force: true }));
    return browser;
  } catch (error) {
    rmSync(home, { recursive: true, force: true });
    throw error;
  }
}
