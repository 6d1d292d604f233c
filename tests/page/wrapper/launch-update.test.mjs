// The launch-time update: check race, install with progress, watchdog fall-through, failures,
// and the beacons each outcome sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, beaconRecords, PROD_URL, APP_VERSION } from './harness.mjs';

const UPDATE = { available: true, version: '0.5.0', current_version: '0.4.28', body: null };

// [error_type, severity, extra keys after the base keys] of every beacon, in order of sending.
async function beaconSummary(page) {
  const base = ['url', 'user_agent', 'timestamp', 'device_id', 'shell_version', 'source'];
  return (await beaconRecords(page)).map(({ record }) => {
    const keys = Object.keys(record.request_context);
    assert.deepEqual(keys.slice(0, base.length), base);
    const extra = {};
    for (const key of keys.slice(base.length)) extra[key] = record.request_context[key];
    return [record.error_type, record.severity, extra];
  });
}

function warnings(page) {
  return page.console.filter((l) => l.level === 'warn').map((l) => l.text);
}

function installing(more = {}) {
  return {
    responses: {
      check_for_update: { result: UPDATE },
      install_update_and_restart: { hang: true },
      ...more,
    },
  };
}

test('no usable bridge: one skipped beacon, status untouched, navigation at once', async () => {
  const cases = [
    [{ bridge: false }, 'page_bridge_unavailable'],
    [{ callCommand: false }, 'invoke_unavailable'],
  ];
  for (const [bridge, reason] of cases) {
    const page = await loadPage({ bridge });
    assert.deepEqual(page.navigations, [PROD_URL]);
    assert.deepEqual(await beaconSummary(page), [['desktop_update_check_skipped', 'warning', { reason }]]);
    page.close();
  }
  // Before the navigation the status line still holds the markup's text.
  const page = await loadPage({ bridge: { bridge: false }, url: 'http://tessora.localhost/index.html' });
  assert.equal(page.text('loading-status'), 'Connecting to Tessora…');
});

test('check answers with no update: result beacon, then the navigation', async () => {
  const cases = [null, { available: false, version: '0.5.0' }, { available: true, version: '' }];
  for (const answer of cases) {
    const page = await loadPage({ bridge: { responses: { check_for_update: { result: answer, delayMs: 100 } } } });
    assert.equal(page.text('loading-status'), 'Checking for updates…');
    assert.equal(page.activeScreen(), 'loading');
    await page.clock.advance(100);
    if (answer && answer.available) {
      page.close();
      continue; // an empty version still is an update: covered below
    }
    assert.deepEqual(page.navigations, [PROD_URL]);
    assert.deepEqual(await beaconSummary(page), [
      ['desktop_update_check_started', 'info', {}],
      ['desktop_update_check_result', 'info', { available: false, update_version: null }],
    ]);
    page.close();
  }
});

test('a check silent for 4 s counts as no update; its late answer is ignored', async () => {
  const page = await loadPage({ bridge: { responses: { check_for_update: { result: UPDATE, delayMs: 5000 } } } });
  await page.clock.advance(3999);
  assert.deepEqual(page.navigations, []);
  await page.clock.advance(1);
  assert.deepEqual(page.navigations, [PROD_URL]);
  await page.clock.advance(2000);
  assert.deepEqual([...page.bridge.calls].map((c) => c.name), ['check_for_update']);
  assert.deepEqual((await beaconSummary(page)).slice(1), [
    ['desktop_update_check_result', 'info', { available: false, update_version: null }],
  ]);
});

test('a failing check: console warning and check_failed with the error text', async () => {
  const page = await loadPage({ bridge: { responses: { check_for_update: { error: 'error sending request for url (x)' } } } });
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.deepEqual(warnings(page), ['[desktop-shell] auto-update skipped (non-fatal): error sending request for url (x)']);
  assert.deepEqual((await beaconSummary(page)).slice(1), [
    ['desktop_update_check_failed', 'warning', { error_detail: 'error sending request for url (x)' }],
  ]);
});

test('an update: listener before the install call, started beacon, progress texts', async () => {
  const page = await loadPage({ bridge: installing() });
  assert.equal(page.text('loading-status'), 'Updating Tessora to v0.5.0…');
  assert.deepEqual([...page.bridge.listens], ['update-download-progress']);
  assert.deepEqual([...page.bridge.calls].map((c) => c.name), ['check_for_update', 'install_update_and_restart']);
  assert.deepEqual((await beaconSummary(page)).slice(1), [
    ['desktop_update_check_result', 'info', { available: true, update_version: '0.5.0' }],
    ['desktop_update_install_started', 'info', { from_version: APP_VERSION, to_version: '0.5.0' }],
  ]);

  const progress = [
    [{ downloaded: 0, total: 1000 }, 'Updating Tessora… 0%'],
    [{ downloaded: 5, total: 1000 }, 'Updating Tessora… 1%'],
    [{ downloaded: 4, total: 1000 }, 'Updating Tessora… 0%'],
    [{ downloaded: 1500, total: 1000 }, 'Updating Tessora… 100%'],
    [null, 'Updating Tessora… 100%'], // no payload: ignored
    [{ downloaded: 500 }, 'Updating Tessora… 50%'], // the last numeric total still holds
  ];
  for (const [payload, text] of progress) {
    page.bridge.emit('update-download-progress', payload);
    assert.equal(page.text('loading-status'), text, JSON.stringify(payload));
  }
  assert.deepEqual(page.navigations, []);
});

test('progress without a total shows "downloading…" at every event', async () => {
  for (const total of [null, 0]) {
    const page = await loadPage({ bridge: installing() });
    for (const downloaded of [10, 20]) {
      page.bridge.emit('update-download-progress', { downloaded, total });
      assert.equal(page.text('loading-status'), 'Updating Tessora… downloading…');
    }
    page.close();
  }
});

test('an update with an empty version', async () => {
  const page = await loadPage({ bridge: installing({ check_for_update: { result: { ...UPDATE, version: '' } } }) });
  assert.equal(page.text('loading-status'), 'Updating Tessora to v…');
  assert.deepEqual((await beaconSummary(page)).slice(1), [
    ['desktop_update_check_result', 'info', { available: true, update_version: null }],
    ['desktop_update_install_started', 'info', { from_version: APP_VERSION, to_version: null }],
  ]);
});

test('no progress at all: fall-through at 15 s with "no progress received"', async () => {
  const page = await loadPage({ bridge: installing() });
  await page.clock.advance(14999);
  assert.deepEqual(page.navigations, []);
  await page.clock.advance(1);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.deepEqual(warnings(page), [
    '[desktop-shell] update install watchdog fell through (no progress received) — launching current build',
  ]);
  assert.deepEqual((await beaconSummary(page)).at(-1), [
    'desktop_update_install_stalled',
    'warning',
    { saw_progress: false, downloaded_bytes: 0, total_bytes: null },
  ]);
  assert.deepEqual([...page.bridge.unlistens], ['update-download-progress']);
});

test('progress that stops: fall-through 15 s after the last chunk', async () => {
  const page = await loadPage({ bridge: installing() });
  await page.clock.advance(10000);
  page.bridge.emit('update-download-progress', { downloaded: 300, total: 1000 });
  await page.clock.advance(14500);
  assert.deepEqual(page.navigations, []);
  await page.clock.advance(500);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.deepEqual((await beaconSummary(page)).at(-1)[2], { saw_progress: true, downloaded_bytes: 300, total_bytes: 1000 });
});

test('a download still running at 180 s falls through with "stalled mid-download"', async () => {
  const page = await loadPage({ bridge: installing() });
  for (let t = 0; t < 179; t += 1) {
    await page.clock.advance(1000);
    page.bridge.emit('update-download-progress', { downloaded: t * 10, total: 100000 });
  }
  assert.deepEqual(page.navigations, []);
  await page.clock.advance(1000);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.match(warnings(page)[0], /\(stalled mid-download\)/);
  assert.deepEqual((await beaconSummary(page)).at(-1)[2], { saw_progress: true, downloaded_bytes: 1780, total_bytes: 100000 });
});

test('a rejected install: install_failed, the watchdog stops and the listener goes', async () => {
  const page = await loadPage({
    bridge: installing({ install_update_and_restart: { error: '`Download request failed with status: 404 Not Found`', delayMs: 1000 } }),
  });
  await page.clock.advance(1000);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.deepEqual((await beaconSummary(page)).at(-1), [
    'desktop_update_install_failed',
    'warning',
    { error_detail: '`Download request failed with status: 404 Not Found`' },
  ]);
  assert.deepEqual([...page.bridge.unlistens], ['update-download-progress']);
  // Only the boot's deadline and stall timers are left: no watchdog tick survives.
  assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000]);
});

test('a listener registration that fails: warning, the install goes on, the watchdog bounds it', async () => {
  const page = await loadPage({ bridge: { ...installing(), listenEvent: 'reject' } });
  assert.deepEqual(warnings(page), ['[desktop-shell] progress listener unavailable: listen failed']);
  assert.deepEqual([...page.bridge.calls].map((c) => c.name), ['check_for_update', 'install_update_and_restart']);
  await page.clock.advance(15000);
  assert.deepEqual(page.navigations, [PROD_URL]);
});

test('a listener registration that never settles is bounded by the watchdog', async () => {
  const page = await loadPage({ bridge: { ...installing(), listenEvent: 'hang' } });
  await page.clock.advance(14999);
  assert.deepEqual(page.navigations, []);
  await page.clock.advance(1);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.deepEqual((await beaconSummary(page)).at(-1)[0], 'desktop_update_install_stalled');
  assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000]);
});
