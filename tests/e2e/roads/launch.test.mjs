// The road of a launch: wrapper page, update check, the sign-in page, the page scripts there,
// the menu's About item and the navigation filter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  inNamespace, withProgram, pressKeys, screenshot, waitFor,
} from './harness.mjs';
import { READY_SIGN_IN, LEAVES_ALLOW_LIST, COUNTS_VISITS, probes, beaconTypes } from './pages.mjs';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';


test('launch with no update: beacons, the sign-in page, cookie set, watchdog silent', { skip, timeout: 90000 },
  () => withProgram({ update: null, loginHtml: READY_SIGN_IN }, async ({ display, remote }) => {
    const [loaded] = await waitFor('the sign-in page', () => probes(remote, 'loaded').length && probes(remote, 'loaded'),
      { timeoutMs: 45000 });
    assert.match(loaded, /tessora_app=desktop\/0\.4\.28/);
    assert.match(loaded, /bridge=object/);
    const paths = remote.requests.map((r) => `${r.method} ${r.path.split('?')[0]}`);
    assert.ok(paths.includes('GET /api/desktop/update/windows/x86_64/0.4.28'), paths.join('\n'));
    // Beacons are separate requests that may arrive in any order: each is found by its type, and
    // the order in which the page built them is read from their own timestamps.
    const wrapperBeacon = (type) => remote.beacons.find((b) => b.json?.error_type === type
      && b.json.request_context?.source === 'silent_boot')?.json;
    const [started, result] = await waitFor('the wrapper page\'s two check beacons', () => {
      const pair = [wrapperBeacon('desktop_update_check_started'), wrapperBeacon('desktop_update_check_result')];
      return pair.every(Boolean) && pair;
    }, { timeoutMs: 45000 });
    for (const [beacon, type] of [[started, 'desktop_update_check_started'], [result, 'desktop_update_check_result']]) {
      assert.equal(beacon.source, 'frontend');
      assert.equal(beacon.severity, 'info');
      assert.equal(beacon.message, `[desktop-silent-updater] ${type} (shell v0.4.28)`);
      assert.equal(beacon.request_context.shell_version, '0.4.28');
      assert.match(beacon.request_context.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.match(beacon.request_context.device_id ?? '', /^([0-9a-f-]{36}|uid-\d+-[0-9a-z]*)$/);
    }
    assert.equal(started.request_context.device_id, result.request_context.device_id);
    assert.equal(result.request_context.available, false);
    assert.equal(result.request_context.update_version, null);
    assert.ok(started.request_context.timestamp <= result.request_context.timestamp,
      `started ${started.request_context.timestamp}, result ${result.request_context.timestamp}`);
    // A clean start: the watchdog found the page ready and handed no beacon to the browser.
    const [settled] = await waitFor('the page past the watchdog\'s first readiness test',
      () => probes(remote, 'settled').length && probes(remote, 'settled'));
    assert.ok(!JSON.parse(settled).some((t) => String(t).startsWith('desktop_boot_')), settled);
    assert.ok(!beaconTypes(remote).some((t) => t.startsWith('desktop_boot_')), beaconTypes(remote).join());
    await screenshot(display, 'launch-sign-in');
  }));

test('About in the menu opens the About panel over the remote page', { skip, timeout: 90000 },
  () => withProgram({ update: null, loginHtml: READY_SIGN_IN }, async ({ display, remote }) => {
    await waitFor('the sign-in page', () => probes(remote, 'loaded').length, { timeoutMs: 45000 });
    // F10 opens the menu bar; Left wraps to the last menu, Help; its one item is About.
    await pressKeys(display, 'F10', 'Left', 'Down', 'Return');
    const [about] = await waitFor('the About panel', () => probes(remote, 'about').length && probes(remote, 'about'));
    assert.match(about, /v0\.4\.28/);
    await screenshot(display, 'about-panel');
  }));

test('a navigation outside the allowed hosts is refused and logged once', { skip, timeout: 90000 },
  () => withProgram({ update: null, loginHtml: LEAVES_ALLOW_LIST }, async ({ remote, program }) => {
    const blocked = () => program.stderr().split('\n').filter((l) => l.startsWith('[nav-policy]'));
    await waitFor('the refusal on standard error', () => blocked().length > 0, { timeoutMs: 45000 });
    const [stillHere] = await waitFor('the page after the refused navigation',
      () => probes(remote, 'still-here').length && probes(remote, 'still-here'), { timeoutMs: 45000 });
    assert.match(stillHere, /\/login/);
    assert.deepEqual(blocked(), ['[nav-policy] Blocked: https://elsewhere.tessora.test']);
  }));

test('a store value survives a restart of the program', { skip, timeout: 120000 }, async () => {
  const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
  for (const expected of ['1', '2']) {
    await withProgram({ update: null, loginHtml: COUNTS_VISITS }, async ({ remote }) => {
      const [visits] = await waitFor('the visit count', () => probes(remote, 'visits').length && probes(remote, 'visits'),
        { timeoutMs: 45000 });
      assert.equal(visits, expected);
    }, { home });
  }
});
