// A test browser writes nothing under the home of the account that runs the tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchChromium } from '../support/chromium.mjs';

// Every file below `folder`, relative to it.
function filesBelow(folder) {
  return readdirSync(folder, { recursive: true });
}

test('a test browser keeps its settings in a home of its own and leaves none behind', async (t) => {
  const account = mkdtempSync(path.join(tmpdir(), 'tessora-account-'));
  const saved = { ...process.env };
  t.after(() => {
    for (const name of ['HOME', 'TMPDIR', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_RUNTIME_DIR']) {
      if (saved[name] === undefined) delete process.env[name];
      else process.env[name] = saved[name];
    }
    rmSync(account, { recursive: true, force: true });
  });
  // The account as a test run meets it: a home, and no runtime folder; a temporary folder that
  // no other test file's browser shares.
  process.env.HOME = path.join(account, 'home');
  process.env.TMPDIR = path.join(account, 'tmp');
  mkdirSync(process.env.HOME);
  mkdirSync(process.env.TMPDIR);
  for (const name of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_RUNTIME_DIR']) delete process.env[name];

  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.setContent('<p>shown</p>');
  assert.equal(await page.textContent('p'), 'shown');
  await browser.close();

  assert.deepEqual(filesBelow(process.env.HOME), []);
  assert.deepEqual(filesBelow(process.env.TMPDIR), [], 'the browser\'s own home is removed when it closes');
});
