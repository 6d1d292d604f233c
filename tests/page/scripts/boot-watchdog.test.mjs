import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FakeClock } from './support/fake-clock.mjs';
import { installBridge } from './support/bridge.mjs';
import {
  openPage,
  loaded,
  settle,
  sentRecords,
  breakStorage,
  countStorageAccess,
  storageSnapshot,
  PRODUCTION_ORIGIN,
  LEGACY_ORIGIN,
  LOCAL_ORIGIN,
} from './support/page.mjs';

const SCRIPT = 'boot-watchdog.js';
const ATTEMPT_KEY = '__tessora_boot_watchdog_attempt';
const INGEST = PRODUCTION_ORIGIN + '/api/monitoring/ingest';
const STALLED_HTML =
  '<!doctype html><html><head></head><body><div id="boot-splash">Loading</div><div id="__next"></div></body></html>';

function openWatched(options = {}) {
  return openPage({ html: STALLED_HTML, scripts: [SCRIPT], ...options });
}

function attemptRecord(page) {
  const raw = page.window.sessionStorage.getItem(ATTEMPT_KEY);
  return raw === null ? null : JSON.parse(raw);
}

describe('boot watchdog: where it acts', () => {
  const elsewhere = [
    LOCAL_ORIGIN + '/index.html',
    'http://localhost:3000/login',
    'http://127.0.0.1:3001/login',
    LEGACY_ORIGIN + '/login',
    'http://app.tessora.example/login',
    'https://app.tessora.example:8443/login',
    'https://sub.app.tessora.example/login',
  ];
  for (const url of elsewhere) {
    test(`stays silent on ${url}`, async () => {
      let storage;
      const page = openWatched({
        url,
        setup(window) {
          storage = countStorageAccess(window);
        },
      });
      await loaded(page);
      assert.equal(page.clock.pending, 0, 'no timer is armed');
      page.clock.tick(10 * 60 * 1000);
      assert.equal(storage.count, 0, 'storage is never touched');
      assert.deepEqual(page.logs, []);
      assert.deepEqual(page.warnings, []);
      assert.deepEqual(page.requests, []);
      assert.deepEqual(page.navigations, []);
    });
  }

  test('arms on the production origin and says so once', async () => {
    const page = openWatched({ url: PRODUCTION_ORIGIN + '/login' });
    await loaded(page);
    assert.deepEqual(page.logs, [['[desktop-watchdog] armed (timeout: 25000 ms, origin: https://app.tessora.example)']]);
    assert.equal(page.clock.pending, 2, 'poll and deadline timers');
  });

  test('a failure while arming is a warning and leaves the page alone', async () => {
    const page = openWatched({
      setup(window) {
        window.setInterval = () => {
          throw new Error('timers are off');
        };
      },
    });
    await loaded(page);
    assert.deepEqual(page.warnings, [['[desktop-watchdog] setup error (non-fatal):', 'timers are off']]);
    assert.ok(page.document.getElementById('boot-splash'), 'the page is untouched');
  });
});

describe('boot watchdog: readiness', () => {
  const cases = [
    { name: 'ready flag while loading', state: 'loading', flag: true, html: STALLED_HTML, ready: true },
    { name: 'ready flag that is not exactly true', state: 'complete', flag: 'true', html: STALLED_HTML, ready: false },
    {
      name: 'hidden splash while loading',
      state: 'loading',
      html: '<body><div id="boot-splash" class="boot-splash--hidden"></div></body>',
      ready: true,
    },
    { name: 'no splash and complete', state: 'complete', html: '<body><p>app</p></body>', ready: true },
    { name: 'no splash but interactive', state: 'interactive', html: '<body><p>app</p></body>', ready: false },
    {
      name: 'splash shown, complete, #__next with a child',
      state: 'complete',
      html: '<body><div id="boot-splash"></div><div id="__next"><main></main></div></body>',
      ready: true,
    },
    { name: 'splash shown, complete, empty #__next', state: 'complete', html: STALLED_HTML, ready: false },
    {
      name: 'splash shown, complete, focus boundary with a child',
      state: 'complete',
      html: '<body><div id="boot-splash"></div><section data-nextjs-scroll-focus-boundary><p></p></section></body>',
      ready: true,
    },
    {
      name: 'splash shown, complete, a body div with an id and a child',
      state: 'complete',
      html: '<body><div id="root"><span></span></div><div id="boot-splash"></div></body>',
      ready: true,
    },
    {
      name: 'splash shown, complete, root holding only text',
      state: 'complete',
      html: '<body><div id="boot-splash"></div><div id="__next">text</div></body>',
      ready: false,
    },
    {
      name: 'splash shown, interactive, root with a child',
      state: 'interactive',
      html: '<body><div id="boot-splash"></div><div id="__next"><main></main></div></body>',
      ready: false,
    },
  ];
  for (const c of cases) {
    test(`${c.name}: ${c.ready ? 'ready' : 'not ready'}`, async () => {
      const page = openWatched({ html: c.html });
      await loaded(page);
      // The first poll comes 250 ms after arming: the document's state is in place by then.
      Object.defineProperty(page.document, 'readyState', { get: () => c.state });
      if (c.flag !== undefined) page.window.__TESSORA_APP_READY__ = c.flag;
      page.clock.tick(25000);
      assert.equal(page.navigations.length, c.ready ? 0 : 1);
      if (c.ready) {
        assert.equal(attemptRecord(page), null);
        assert.equal(page.clock.pending, 0, 'both timers stop once ready');
      } else {
        assert.equal(attemptRecord(page).n, 1);
      }
    });
  }

  test('readiness after the last poll and before the deadline still counts as a stall', async () => {
    const page = openWatched();
    await loaded(page);
    page.clock.tick(24900);
    page.window.__TESSORA_APP_READY__ = true;
    page.clock.tick(100);
    assert.equal(page.navigations.length, 1);
    assert.equal(attemptRecord(page).n, 1);
    page.clock.tick(1000);
    assert.equal(page.clock.pending, 0, 'the poll stops at the deadline');
  });

  test('a clean start sends nothing and leaves a stale record where it is', async () => {
    const clock = new FakeClock();
    const stale = JSON.stringify({ n: 2, ts: clock.now - 200000 });
    const page = openWatched({ clock, session: { [ATTEMPT_KEY]: stale } });
    await loaded(page);
    page.clock.tick(3000);
    page.window.__TESSORA_APP_READY__ = true;
    page.clock.tick(250);
    page.clock.tick(60000);
    assert.deepEqual(page.requests, []);
    assert.deepEqual(page.navigations, []);
    assert.equal(page.window.sessionStorage.getItem(ATTEMPT_KEY), stale);
  });
});

describe('boot watchdog: stalls and recovery', () => {
  test('three consecutive stalls escalate: reload, spinner and reload, overlay', async () => {
    const clock = new FakeClock();
    // First document, on the sign-in path.
    let page = openWatched({ url: PRODUCTION_ORIGIN + '/login', clock });
    await loaded(page);
    page.clock.tick(24999);
    assert.equal(page.requests.length, 0);
    page.clock.tick(1);
    const firstReload = page.navigations[0];
    assert.deepEqual(page.navigations, [{ kind: 'replace', url: `/login?cb=${clock.now}` }]);
    assert.deepEqual(attemptRecord(page), { n: 1, ts: clock.now });
    let records = await sentRecords(page);
    assert.equal(records.length, 1);
    assert.equal(records[0].record.error_type, 'desktop_boot_timeout');
    assert.equal(records[0].record.severity, 'error');
    assert.equal(records[0].record.message, '[desktop-watchdog] desktop_boot_timeout (shell v0.4.28, attempt 1)');

    // Second document: the replacement URL, with the same session storage.
    let carried = storageSnapshot(page.window);
    page = openWatched({ url: PRODUCTION_ORIGIN + firstReload.url, clock: new FakeClock(clock.now + 800), ...carried });
    await loaded(page);
    page.clock.tick(25000);
    records = await sentRecords(page);
    assert.deepEqual(
      records.map((r) => [r.record.error_type, r.record.severity, r.record.request_context.attempt]),
      [['desktop_boot_retry', 'warning', 2]],
    );
    assert.deepEqual(page.navigations, [], 'the reload waits for the spinner delay');
    const spinner = page.document.getElementById('__tessora_watchdog_spinner');
    assert.ok(spinner, 'the quiet spinner shows');
    assert.equal(spinner.getAttribute('role'), 'status');
    assert.equal(spinner.children.length, 1);
    assert.equal(spinner.textContent, '');
    assert.match(page.document.head.innerHTML, /@keyframes __tw_spin\{to\{transform:rotate\(360deg\)\}\}/);
    page.clock.tick(1499);
    assert.deepEqual(page.navigations, []);
    page.clock.tick(1);
    const secondReload = page.navigations[0];
    assert.equal(page.navigations.length, 1);
    assert.match(secondReload.url, new RegExp(`^/login\\?cb=\\d+&cb=${page.clock.now}$`));
    assert.equal(secondReload.kind, 'replace');

    // Third document: the overlay, and no more reloads.
    carried = storageSnapshot(page.window);
    page = openWatched({ url: PRODUCTION_ORIGIN + secondReload.url, clock: new FakeClock(page.clock.now + 800), ...carried });
    await loaded(page);
    page.clock.tick(25000);
    records = await sentRecords(page);
    assert.deepEqual(
      records.map((r) => [r.record.error_type, r.record.severity, r.record.message]),
      [['desktop_boot_failed', 'error', '[desktop-watchdog] desktop_boot_failed (shell v0.4.28, attempt 3)']],
    );
    const overlay = page.document.getElementById('__tessora_watchdog_overlay');
    assert.equal(overlay.getAttribute('role'), 'alert');
    assert.deepEqual(
      Array.from(overlay.children, (el) => [el.tagName, el.textContent]),
      [
        ['P', 'Something didn\u2019t load. This can happen after an update.'],
        ['BUTTON', 'Retry'],
      ],
    );
    assert.equal(overlay.querySelector('button').type, 'button');
    page.clock.tick(10 * 60 * 1000);
    assert.deepEqual(page.navigations, []);
    page.window.__TESSORA_APP_READY__ = true;
    page.clock.tick(1000);
    assert.ok(page.document.getElementById('__tessora_watchdog_overlay'), 'a late start leaves the overlay');

    // Retry: the record goes and the same URL reloads, without a new cache-busting key.
    overlay.querySelector('button').click();
    assert.equal(attemptRecord(page), null);
    assert.deepEqual(page.navigations, [{ kind: 'reload', url: PRODUCTION_ORIGIN + secondReload.url }]);

    // A later stall starts at attempt 1 again.
    carried = storageSnapshot(page.window);
    page = openWatched({ clock: new FakeClock(page.clock.now + 800), ...carried });
    await loaded(page);
    page.clock.tick(25000);
    records = await sentRecords(page);
    assert.equal(records[0].record.error_type, 'desktop_boot_timeout');
    assert.equal(records[0].record.request_context.attempt, 1);
  });

  test('the stall beacon carries the documented context, in order', async () => {
    const page = openWatched({
      url: PRODUCTION_ORIGIN + '/calendar?view=day#slot-9',
      local: { 'dazor-store': JSON.stringify({ state: { currentDazor: { id: 'salon-7' } }, version: 3 }) },
    });
    await loaded(page);
    page.clock.tick(25000);
    const [sent] = await sentRecords(page);
    assert.equal(sent.transport, 'beacon');
    assert.equal(sent.target, INGEST);
    assert.equal(sent.type, 'application/json');
    assert.deepEqual(Object.keys(sent.record), ['source', 'severity', 'error_type', 'message', 'request_context']);
    assert.equal(sent.record.source, 'frontend');
    const ctx = sent.record.request_context;
    assert.deepEqual(Object.keys(ctx), [
      'url', 'user_agent', 'timestamp', 'device_id', 'nav_type', 'dazor_id',
      'component', 'shell_version', 'attempt', 'readyState', 'online',
    ]);
    assert.equal(ctx.url, '/calendar');
    assert.equal(ctx.user_agent, page.window.navigator.userAgent);
    assert.equal(ctx.timestamp, new Date(page.clock.now).toISOString());
    assert.match(ctx.device_id, /^[0-9a-z]{8,}-[0-9a-z]{1,8}$/);
    assert.equal(ctx.device_id, page.window.localStorage.getItem('__tessora_device_id'));
    assert.equal(ctx.dazor_id, 'salon-7');
    assert.deepEqual(
      [ctx.component, ctx.shell_version, ctx.attempt, ctx.readyState, ctx.online],
      ['boot-watchdog', '0.4.28', 1, 'complete', true],
    );
    // The query is kept, the fragment dropped, and "&" joins the cache-busting key.
    assert.deepEqual(page.navigations, [{ kind: 'replace', url: `/calendar?view=day&cb=${page.clock.now}` }]);
  });

  test('a start that becomes ready after a stall reports the recovery and clears the record', async () => {
    const clock = new FakeClock();
    const page = openWatched({
      clock,
      session: { [ATTEMPT_KEY]: JSON.stringify({ n: 1, ts: clock.now - 30000 }) },
      setup(window) {
        window.__tessora_boot_summary = () => ({ phases: ['auth', 'data'] });
      },
    });
    await loaded(page);
    page.clock.tick(5000);
    page.document.getElementById('boot-splash').classList.add('boot-splash--hidden');
    page.clock.tick(250);
    const records = await sentRecords(page);
    assert.equal(records.length, 1);
    const { record } = records[0];
    assert.equal(record.error_type, 'desktop_boot_recovered');
    assert.equal(record.severity, 'info');
    assert.equal(record.message, '[desktop-watchdog] desktop_boot_recovered (shell v0.4.28, attempt 1)');
    assert.deepEqual(Object.keys(record.request_context).slice(6), [
      'boot_summary', 'component', 'shell_version', 'attempt', 'readyState',
    ]);
    assert.deepEqual(record.request_context.boot_summary, { phases: ['auth', 'data'] });
    assert.equal(record.request_context.attempt, 1);
    assert.equal(attemptRecord(page), null);
    page.clock.tick(60000);
    assert.deepEqual(page.navigations, []);
  });

  test('a reload by other means after the overlay stalls again at attempt 4', async () => {
    const clock = new FakeClock();
    const page = openWatched({ clock, session: { [ATTEMPT_KEY]: JSON.stringify({ n: 3, ts: clock.now - 5000 }) } });
    await loaded(page);
    page.clock.tick(25000);
    const [sent] = await sentRecords(page);
    assert.equal(sent.record.error_type, 'desktop_boot_failed');
    assert.equal(sent.record.request_context.attempt, 4);
    assert.ok(page.document.getElementById('__tessora_watchdog_overlay'));
    assert.deepEqual(page.navigations, []);
  });

  describe('the age and form of the attempt record', () => {
    // ageAtStall: how old the record is at the moment of the stall (25 s after arming).
    const cases = [
      { name: 'exactly 120000 ms old', value: (t) => ({ n: 1, ts: t - 120000 }), attempt: 2 },
      { name: '120001 ms old', value: (t) => ({ n: 1, ts: t - 120001 }), attempt: 1 },
      { name: 'stamped in the future', value: (t) => ({ n: 1, ts: t + 60000 }), attempt: 2 },
      { name: 'a bare number', raw: '5', attempt: 1 },
      { name: 'a text that is no JSON', raw: '{n:1', attempt: 1 },
      { name: 'a count given as text', value: (t) => ({ n: '2', ts: t }), attempt: 1 },
      { name: 'a record without a time', raw: '{"n":2}', attempt: 1 },
      { name: 'an array', raw: '[2]', attempt: 1 },
      { name: 'a negative count', value: (t) => ({ n: -3, ts: t }), attempt: 1 },
      { name: 'a fractional count', value: (t) => ({ n: 1.5, ts: t }), attempt: 1 },
      { name: 'a fractional count above two', value: (t) => ({ n: 2.5, ts: t }), attempt: 1 },
      { name: 'a fractional count below one', value: (t) => ({ n: 0.5, ts: t }), attempt: 1 },
    ];
    for (const c of cases) {
      test(`${c.name}: the stall is attempt ${c.attempt}`, async () => {
        const clock = new FakeClock();
        const stallAt = clock.now + 25000;
        const raw = c.raw ?? JSON.stringify(c.value(stallAt));
        const page = openWatched({ clock, session: { [ATTEMPT_KEY]: raw } });
        await loaded(page);
        page.clock.tick(25000);
        const [sent] = await sentRecords(page);
        assert.equal(sent.record.request_context.attempt, c.attempt);
        assert.equal(sent.record.error_type, c.attempt === 1 ? 'desktop_boot_timeout' : 'desktop_boot_retry');
        assert.deepEqual(attemptRecord(page), { n: c.attempt, ts: stallAt });
      });
    }
  });

  test('leaving the document before the deadline is no stall', async () => {
    const clock = new FakeClock();
    const record = JSON.stringify({ n: 1, ts: clock.now - 1000 });
    const page = openWatched({ clock, session: { [ATTEMPT_KEY]: record } });
    await loaded(page);
    page.clock.tick(10000);
    page.window.dispatchEvent(new page.window.Event('beforeunload'));
    page.clock.tick(60000);
    assert.equal(page.clock.pending, 0);
    assert.deepEqual(page.requests, []);
    assert.deepEqual(page.navigations, []);
    assert.equal(page.window.sessionStorage.getItem(ATTEMPT_KEY), record);
  });

  test('a route change inside the application neither re-arms nor disarms', async () => {
    const page = openWatched({ url: PRODUCTION_ORIGIN + '/login' });
    await loaded(page);
    page.clock.tick(10000);
    page.window.history.pushState({}, '', '/calendar');
    page.clock.tick(15000);
    assert.equal(page.logs.length, 1, 'armed once');
    assert.deepEqual(page.navigations, [{ kind: 'replace', url: `/calendar?cb=${page.clock.now}` }]);
  });

  test('an overlay due before the body exists appears at DOMContentLoaded', async () => {
    const clock = new FakeClock();
    const page = openWatched({ clock, session: { [ATTEMPT_KEY]: JSON.stringify({ n: 2, ts: clock.now }) } });
    await loaded(page);
    const { document } = page;
    // The splash stays (outside any body) so that the start is still stalled.
    document.documentElement.appendChild(document.getElementById('boot-splash'));
    document.body.remove();
    page.clock.tick(25000);
    assert.equal(document.getElementById('__tessora_watchdog_overlay'), null);
    document.documentElement.appendChild(document.createElement('body'));
    document.dispatchEvent(new page.window.Event('DOMContentLoaded'));
    assert.equal(document.body.lastElementChild.id, '__tessora_watchdog_overlay');
  });

  test('without session storage every stall is the first, and still reported', async () => {
    const page = openWatched({
      setup(window) {
        breakStorage(window, 'sessionStorage');
      },
    });
    await loaded(page);
    page.clock.tick(25000);
    const [sent] = await sentRecords(page);
    assert.equal(sent.record.error_type, 'desktop_boot_timeout');
    assert.equal(sent.record.message, '[desktop-watchdog] desktop_boot_timeout (shell v0.4.28, attempt 0)');
    assert.equal(sent.record.request_context.attempt, 1);
    assert.equal(page.navigations.length, 1);
  });
});

describe('boot watchdog: beacon sender', () => {
  async function stallBeacon(options) {
    const page = openWatched(options);
    await loaded(page);
    page.clock.tick(25000);
    await settle();
    return page;
  }

  const dazorCases = [
    { name: 'a wrapped state', stored: { state: { currentDazor: { id: 'w-1' } }, version: 0 }, id: 'w-1' },
    { name: 'a bare state', stored: { currentDazor: { id: 42 } }, id: 42 },
    { name: 'no current salon', stored: { state: { currentDazor: null } }, id: null },
    { name: 'an empty id', stored: { currentDazor: { id: '' } }, id: null },
    { name: 'text that is no JSON', raw: 'not json', id: null },
    { name: 'nothing stored', id: null },
  ];
  for (const c of dazorCases) {
    test(`dazor_id from ${c.name}`, async () => {
      const local = c.stored ? { 'dazor-store': JSON.stringify(c.stored) } : c.raw ? { 'dazor-store': c.raw } : {};
      const page = await stallBeacon({ local });
      const [sent] = await sentRecords(page);
      assert.equal(sent.record.request_context.dazor_id, c.id);
    });
  }

  const navCases = [
    { name: 'a navigation entry of type reload', perf: { getEntriesByType: () => [{ type: 'reload' }] }, nav: 'reload' },
    { name: 'a prerendered navigation entry', perf: { getEntriesByType: () => [{ type: 'prerender' }] }, nav: 'prerender' },
    { name: 'no entries, legacy type 1', perf: { getEntriesByType: () => [], navigation: { type: 1 } }, nav: 'reload' },
    { name: 'no entries, legacy type 2', perf: { getEntriesByType: () => [], navigation: { type: 2 } }, nav: 'back_forward' },
    { name: 'only the legacy record, type 0', perf: { navigation: { type: 0 } }, nav: 'navigate' },
    { name: 'no timing at all', perf: {}, nav: null },
    {
      name: 'timing that throws',
      perf: {
        getEntriesByType() {
          throw new Error('denied');
        },
      },
      nav: null,
    },
  ];
  for (const c of navCases) {
    test(`nav_type from ${c.name}`, async () => {
      const page = await stallBeacon({
        setup(window) {
          Object.defineProperty(window, 'performance', { configurable: true, value: c.perf });
        },
      });
      const [sent] = await sentRecords(page);
      assert.equal(sent.record.request_context.nav_type, c.nav);
    });
  }

  test('an existing device id is used as it is; an empty one is replaced', async () => {
    let page = await stallBeacon({ local: { __tessora_device_id: 'any form at all' } });
    assert.equal((await sentRecords(page))[0].record.request_context.device_id, 'any form at all');
    page = await stallBeacon({ local: { __tessora_device_id: '' } });
    const id = (await sentRecords(page))[0].record.request_context.device_id;
    assert.match(id, /^[0-9a-z]+-[0-9a-z]{1,8}$/);
    assert.equal(id.split('-')[0], page.clock.now.toString(36), 'the time of the first beacon, in base 36');
  });

  test('a boot summary that throws is left out', async () => {
    const page = await stallBeacon({
      setup(window) {
        window.__tessora_boot_summary = () => {
          throw new Error('not mounted');
        };
      },
    });
    const [sent] = await sentRecords(page);
    assert.equal('boot_summary' in sent.record.request_context, false);
  });

  test('a boot summary that JSON cannot hold drops the beacon but not the reload', async () => {
    const page = await stallBeacon({
      setup(window) {
        window.__tessora_boot_summary = () => ({ size: 10n });
      },
    });
    assert.deepEqual(page.requests, []);
    assert.equal(page.navigations.length, 1);
  });

  test('with localStorage unusable the beacon carries no device id and still goes out', async () => {
    const page = await stallBeacon({
      setup(window) {
        breakStorage(window, 'localStorage');
      },
    });
    const [sent] = await sentRecords(page);
    assert.equal(sent.record.request_context.device_id, null);
    assert.equal(sent.record.request_context.dazor_id, null);
  });

  const transports = [
    { name: 'beacon accepted', sendBeacon: true, fetch: 'resolve', expect: ['beacon'] },
    { name: 'beacon refused', sendBeacon: false, fetch: 'resolve', expect: ['beacon', 'fetch'] },
    { name: 'beacon throws', sendBeacon: 'throw', fetch: 'resolve', expect: ['beacon', 'fetch'] },
    { name: 'no beacon at all', sendBeacon: null, fetch: 'resolve', expect: ['fetch'] },
    { name: 'both fail', sendBeacon: false, fetch: 'reject', expect: ['beacon', 'fetch'] },
    { name: 'neither exists', sendBeacon: null, fetch: null, expect: [] },
  ];
  for (const t of transports) {
    test(`transport: ${t.name}`, async () => {
      const page = await stallBeacon({ sendBeacon: t.sendBeacon, fetch: t.fetch });
      assert.deepEqual(page.requests.map((r) => r.transport), t.expect);
      const fetched = page.requests.find((r) => r.transport === 'fetch');
      if (fetched) {
        assert.equal(fetched.target, INGEST);
        assert.deepEqual({ ...fetched.init.headers }, { 'Content-Type': 'application/json' });
        assert.equal(fetched.init.method, 'POST');
        assert.equal(fetched.init.keepalive, true);
        assert.equal(JSON.parse(fetched.init.body).error_type, 'desktop_boot_timeout');
      }
      assert.equal(page.navigations.length, 1, 'the flow goes on');
      assert.deepEqual(page.warnings, []);
      assert.deepEqual(page.errors, []);
    });
  }

  test('the watchdog and the update notice of one origin share one device id', async () => {
    const page = openPage({
      url: PRODUCTION_ORIGIN + '/calendar',
      html: STALLED_HTML,
      scripts: [SCRIPT, 'update-notice.js'],
      setup(window) {
        installBridge(window, { commands: { check_for_update: () => null } });
      },
    });
    await loaded(page);
    page.clock.tick(1500);
    await settle();
    page.clock.tick(25000);
    const records = await sentRecords(page);
    assert.deepEqual(records.map((r) => r.record.message.split(' ')[0]), [
      '[desktop-updater]',
      '[desktop-updater]',
      '[desktop-watchdog]',
    ]);
    const ids = new Set(records.map((r) => r.record.request_context.device_id));
    assert.deepEqual([...ids], [page.window.localStorage.getItem('__tessora_device_id')]);
  });
});
