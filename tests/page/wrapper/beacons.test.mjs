// The wrapper page's beacons: the record, the transport rule and the device UUID.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, beaconRecords, PRODUCTION_ORIGIN, APP_VERSION } from './harness.mjs';

const STORE_FILE = 'tessora-wrapper.json';
const UUID_KEY = '__tessora_device_id_v1';
const INGEST = `${PRODUCTION_ORIGIN}/api/monitoring/ingest`;
const noUpdate = { responses: { check_for_update: { result: null } } };
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

test('the record: members in order, message, base keys, extra keys merged after them', async () => {
  const page = await loadPage({ bridge: { ...noUpdate, stores: { [STORE_FILE]: { [UUID_KEY]: 'device-uuid-0001' } } } });
  const [{ record }, { record: result }] = (await beaconRecords(page)).map((b) => b);
  assert.deepEqual(Object.keys(record), ['source', 'severity', 'error_type', 'message', 'request_context']);
  assert.deepEqual(record, {
    source: 'frontend',
    severity: 'info',
    error_type: 'desktop_update_check_started',
    message: `[desktop-silent-updater] desktop_update_check_started (shell v${APP_VERSION})`,
    request_context: {
      url: '/index.html',
      user_agent: page.window.navigator.userAgent,
      timestamp: new Date(page.clock.now).toISOString(),
      device_id: 'device-uuid-0001',
      shell_version: APP_VERSION,
      source: 'silent_boot',
    },
  });
  assert.deepEqual(Object.keys(result.request_context), [
    'url',
    'user_agent',
    'timestamp',
    'device_id',
    'shell_version',
    'source',
    'available',
    'update_version',
  ]);
});

test('transport: sendBeacon first; one keepalive POST only when it is missing, refuses or throws', async () => {
  const cases = [
    { name: 'accepted', sendBeacon: () => true, beacons: 2, fetches: 0 },
    { name: 'refused', sendBeacon: () => false, beacons: 2, fetches: 2 },
    { name: 'throws', sendBeacon: () => 'throw', beacons: 2, fetches: 2 },
    { name: 'missing', sendBeacon: undefined, beacons: 0, fetches: 2 },
  ];
  for (const c of cases) {
    const page = await loadPage({ bridge: noUpdate, sendBeacon: c.sendBeacon });
    await page.clock.advance(0);
    assert.equal(page.beacons.length, c.beacons, c.name);
    for (const b of page.beacons) {
      assert.equal(b.url, INGEST, c.name);
      assert.equal(b.type, 'application/json', c.name);
    }
    const posts = page.fetches.filter((f) => f.url === INGEST);
    assert.equal(posts.length, c.fetches, c.name);
    for (const f of posts) {
      assert.equal(f.init.method, 'POST');
      assert.deepEqual({ ...f.init.headers }, { 'Content-Type': 'application/json' });
      assert.equal(f.init.keepalive, true);
      assert.equal(typeof f.init.body, 'string');
    }
    page.close();
  }
});

test('when both transports fail the flow goes on and nothing is logged', async () => {
  const page = await loadPage({
    bridge: noUpdate,
    sendBeacon: () => false,
    fetch: () => Promise.reject(new TypeError('Failed to fetch')),
  });
  await page.clock.advance(0);
  assert.equal(page.navigations.length, 1);
  assert.deepEqual(page.console, []);
});

test('device UUID: stored values longer than 8 characters are kept, others replaced and saved', async () => {
  const cases = [
    ['123456789', '123456789'],
    ['12345678', 'new'],
    ['', 'new'],
    [123456789012, 'new'],
    [null, 'new'],
    [undefined, 'new'],
  ];
  for (const [stored, expected] of cases) {
    const data = stored === undefined ? {} : { [UUID_KEY]: stored };
    const stores = { [STORE_FILE]: data };
    const page = await loadPage({ bridge: { ...noUpdate, stores } });
    await page.clock.advance(0);
    const ids = (await beaconRecords(page)).map((b) => b.record.request_context.device_id);
    assert.equal(ids.length, 2);
    assert.equal(ids[0], ids[1], String(stored));
    if (expected === 'new') {
      assert.match(ids[0], UUID_V4, String(stored));
      assert.equal(stores[STORE_FILE][UUID_KEY], ids[0]);
      assert.deepEqual([...page.bridge.saves], [STORE_FILE], String(stored));
    } else {
      assert.equal(ids[0], expected);
      assert.deepEqual([...page.bridge.saves], []);
    }
    assert.deepEqual(JSON.parse(JSON.stringify(page.bridge.openedStores)), [
      { path: STORE_FILE, options: { autoSave: true } },
    ]);
    page.close();
  }
});

test('the device UUID outlives the page load', async () => {
  const stores = {};
  const first = await loadPage({ bridge: { ...noUpdate, stores } });
  const [a] = (await beaconRecords(first)).map((b) => b.record.request_context.device_id);
  first.close();
  const second = await loadPage({ bridge: { ...noUpdate, stores } });
  const [b] = (await beaconRecords(second)).map((r) => r.record.request_context.device_id);
  assert.match(a, UUID_V4);
  assert.equal(b, a);
});

test('without crypto.randomUUID the new id is "uid-", decimal milliseconds, "-", base-36 digits', async () => {
  const page = await loadPage({ bridge: noUpdate, noRandomUUID: true });
  const [{ record }] = await beaconRecords(page);
  assert.match(record.request_context.device_id, new RegExp(`^uid-${page.clock.now}-[0-9a-z]+$`));
});

test('a store that cannot be opened: every beacon says null, and it is not tried again', async () => {
  const page = await loadPage({ bridge: { ...noUpdate, openStore: 'reject' } });
  await page.clock.advance(0);
  const ids = (await beaconRecords(page)).map((b) => b.record.request_context.device_id);
  assert.deepEqual(ids, [null, null]);
  assert.equal(page.bridge.openedStores.length, 1);
});

test('without PageApi the UUID lives in localStorage; broken localStorage gives null', async () => {
  const page = await loadPage({ bridge: { ...noUpdate, api: false } });
  const [{ record }] = await beaconRecords(page);
  assert.match(record.request_context.device_id, UUID_V4);
  assert.equal(page.window.localStorage.getItem(UUID_KEY), record.request_context.device_id);

  const broken = await loadPage({ bridge: { ...noUpdate, api: false }, localStorageThrows: true });
  const ids = (await beaconRecords(broken)).map((b) => b.record.request_context.device_id);
  assert.deepEqual(ids, [null, null]);
  assert.equal(broken.navigations.length, 1);
});
