// The boot's navigation: deadline, stall reloads, error screens, reconnects, Retry, Open in
// Browser, the target parameter and the pre-warm.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  loadPage,
  FakeClock,
  makeSessionStorage,
  beaconRecords,
  PROD_URL,
  PRODUCTION_ORIGIN,
  DEV_ORIGIN,
  APP_VERSION,
} from './harness.mjs';

const ANCHOR = '__tessora_boot_started_at';
const COUNT = '__tessora_stall_reloads';
const noUpdate = { responses: { check_for_update: { result: null } } };
const TIMEOUT_TEXTS = {
  title: 'Unable to connect',
  message: 'The Tessora server took too long to respond.',
  detail: 'The server may be temporarily unavailable. Please try again in a moment.',
};

function errorScreen(page) {
  const detail = page.document.getElementById('error-detail');
  return {
    screen: page.activeScreen(),
    title: page.text('error-title'),
    message: page.text('error-message'),
    detail: detail.style.display === 'block' ? detail.textContent : null,
  };
}

for (const withoutPolicy of [false, true]) {
  const label = withoutPolicy ? ' (inline policy)' : '';

  test(`a navigation that never completes: reloads at 6 s and 12 s, error at 30 s${label}`, async () => {
    const clock = new FakeClock();
    const session = makeSessionStorage();
    let page = await loadPage({ clock, session, bridge: noUpdate, withoutPolicy });
    const t0 = clock.now;
    assert.deepEqual(page.navigations, [PROD_URL]);
    assert.equal(page.text('loading-status'), 'Connecting to Tessora…');
    assert.equal(session.data.get(ANCHOR), String(t0));

    await clock.advance(5999);
    assert.equal(page.reloads, 0);
    await clock.advance(1);
    assert.equal(page.reloads, 1);
    assert.equal(session.data.get(COUNT), '1');
    assert.equal(page.text('loading-status'), 'Reconnecting…');

    // The reloaded page runs its whole boot again, update check included, within the same boot.
    page = await page.reload();
    assert.deepEqual([...page.bridge.calls].map((c) => c.name), ['check_for_update']);
    assert.deepEqual(page.navigations, [PROD_URL]);
    assert.equal(session.data.get(ANCHOR), String(t0));
    await clock.advance(6000);
    assert.equal(page.reloads, 1);
    assert.equal(session.data.get(COUNT), '2');

    page = await page.reload();
    await clock.advance(6000); // t0 + 18 s: no reload left, the stall timer waits
    assert.equal(page.reloads, 0);
    assert.equal(page.activeScreen(), 'loading');
    await clock.advance(30000 - 18000 - 1);
    assert.equal(page.activeScreen(), 'loading');
    await clock.advance(1);
    assert.deepEqual(errorScreen(page), { screen: 'error', ...TIMEOUT_TEXTS });
  });

  test(`an anchor older than 30 s gives the error at once${label}`, async () => {
    const clock = new FakeClock();
    const session = makeSessionStorage(new Map([[ANCHOR, String(clock.now - 31000)]]));
    const page = await loadPage({ clock, session, bridge: noUpdate, withoutPolicy });
    assert.equal(page.navigations.length, 1);
    await clock.advance(0);
    assert.deepEqual(errorScreen(page), { screen: 'error', ...TIMEOUT_TEXTS });
    await clock.advance(6000);
    assert.equal(page.reloads, 0);
    assert.equal(page.activeScreen(), 'error');
  });
}

test('the error screen stops the navigation that is still pending, so it can be seen', async () => {
  const page = await loadPage({ bridge: noUpdate });
  let stops = 0;
  page.window.stop = () => {
    stops += 1;
  };
  await page.clock.advance(29999);
  assert.equal(stops, 0);
  await page.clock.advance(1);
  assert.equal(page.activeScreen(), 'error');
  assert.equal(stops, 1);
});

test('the deadline while offline shows the offline texts ending "try again."', async () => {
  const page = await loadPage({ bridge: noUpdate });
  page.online = false;
  await page.clock.advance(30000);
  assert.deepEqual(errorScreen(page), {
    screen: 'error',
    title: "You're offline",
    message: 'No internet connection detected. Connect to the internet and try again.',
    detail: null,
  });
});

test('Retry opens a fresh boot: new anchor, full 30 s and two reloads again', async () => {
  const clock = new FakeClock();
  const session = makeSessionStorage(new Map([[ANCHOR, String(clock.now - 40000)], [COUNT, '2']]));
  const page = await loadPage({ clock, session, bridge: noUpdate });
  await clock.advance(0);
  assert.equal(page.activeScreen(), 'error');

  await clock.advance(1000);
  page.click('retry-btn');
  await clock.advance(0);
  assert.deepEqual(page.navigations, [PROD_URL, PROD_URL]);
  assert.equal(page.activeScreen(), 'loading');
  assert.equal(session.data.get(ANCHOR), String(clock.now));
  assert.equal(session.data.get(COUNT), undefined);
  await clock.advance(6000);
  assert.equal(page.reloads, 1);
  assert.equal(session.data.get(COUNT), '1');
});

test('"offline" shows the offline screen and stops both timers; navigation replaces it', async () => {
  const page = await loadPage({ bridge: { responses: { check_for_update: { result: null, delayMs: 2000 } } } });
  page.fire('offline');
  assert.deepEqual(errorScreen(page), {
    screen: 'error',
    title: "You're offline",
    message: 'No internet connection detected. Connect to the internet and the app will reconnect automatically.',
    detail: null,
  });
  await page.clock.advance(2000); // the update check ends: the boot navigates anyway
  assert.equal(page.activeScreen(), 'loading');
  assert.equal(page.text('loading-status'), 'Connecting to Tessora…');
  page.fire('offline');
  assert.deepEqual(page.clock.pending(page.window), []);
  await page.clock.advance(60000);
  assert.equal(page.reloads, 0);
  assert.equal(page.text('error-title'), "You're offline");
});

test('"online" before any anchor reconnects after 1 s, even during the update check', async () => {
  const page = await loadPage({ bridge: { responses: { check_for_update: { hang: true } } } });
  page.fire('online');
  assert.equal(page.activeScreen(), 'loading');
  assert.equal(page.text('loading-status'), 'Connection restored. Reconnecting…');
  await page.clock.advance(999);
  assert.deepEqual(page.navigations, []);
  await page.clock.advance(1);
  assert.deepEqual(page.navigations, [PROD_URL]);
});

test('"online" after the deadline changes nothing', async () => {
  const page = await loadPage({ bridge: noUpdate });
  await page.clock.advance(30000);
  assert.equal(page.activeScreen(), 'error');
  page.fire('online');
  await page.clock.advance(5000);
  assert.equal(page.activeScreen(), 'error');
  assert.deepEqual(page.navigations, [PROD_URL]);
});

test('"online" within the deadline navigates again, still counted from the anchor', async () => {
  const page = await loadPage({ bridge: noUpdate });
  const t0 = page.clock.now;
  page.fire('offline');
  await page.clock.advance(10000);
  page.fire('online');
  await page.clock.advance(1000);
  assert.equal(page.navigations.length, 2);
  assert.equal(page.session.data.get(ANCHOR), String(t0));
  await page.clock.advance(30000 - 11000 - 1);
  assert.equal(page.activeScreen(), 'loading');
  await page.clock.advance(1);
  assert.equal(page.activeScreen(), 'error');
});

test('leaving for the target clears timers and keys; a stall reload keeps the keys', async () => {
  const page = await loadPage({ bridge: noUpdate });
  page.fire('pagehide');
  assert.deepEqual(page.clock.pending(page.window), []);
  assert.deepEqual([...page.session.data.keys()], []);

  const stalled = await loadPage({ bridge: noUpdate });
  await stalled.clock.advance(6000);
  stalled.fire('pagehide');
  assert.deepEqual([...stalled.session.data.keys()].sort(), [ANCHOR, COUNT]);
});

test('a pending navigation keeps both timers: "beforeunload" alone does not end the boot', async () => {
  const page = await loadPage({ bridge: noUpdate });
  page.fire('beforeunload');
  assert.equal(page.clock.pending(page.window).length, 2);
  await page.clock.advance(6000);
  assert.equal(page.reloads, 1);
});

test('a clock that steps back cannot push the deadline beyond 30 s', async () => {
  const clock = new FakeClock();
  // The anchor was written before the wall clock stepped back by a minute.
  const session = makeSessionStorage(new Map([[ANCHOR, String(clock.now + 60000)], [COUNT, '2']]));
  const page = await loadPage({ clock, session, bridge: noUpdate });
  assert.ok(Math.max(...clock.pending(page.window)) <= 30000);
  await clock.advance(30000);
  assert.equal(page.activeScreen(), 'error');
});

test('a stored anchor that does not parse counts as elapsed 0 and stays', async () => {
  const session = makeSessionStorage(new Map([[ANCHOR, 'garbage']]));
  const page = await loadPage({ session, bridge: noUpdate });
  assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000]);
  await page.clock.advance(6000);
  assert.equal(page.reloads, 1);
  assert.equal(session.data.get(ANCHOR), 'garbage');
});

test('without working sessionStorage the stall reloads are still bounded per boot', async () => {
  const clock = new FakeClock();
  const session = makeSessionStorage(new Map(), 'throw');
  let page = await loadPage({ clock, session, bridge: noUpdate });
  let reloads = 0;
  for (let i = 0; i < 5; i += 1) {
    await clock.advance(6000);
    if (page.reloads === 0) break;
    reloads += page.reloads;
    page = await page.reload();
  }
  assert.equal(reloads, 2);
  await clock.advance(30000);
  assert.equal(page.activeScreen(), 'error');
  // Leaving for the target ends the boot: the next boot may reload again.
  page.leave();
  assert.equal(page.window.name, '');
});

test('the "target" parameter: only absolute http(s) addresses are followed', async () => {
  const cases = [
    ['http://127.0.0.1:3000/login', 'http://127.0.0.1:3000/login'],
    ['https://staging.example/login?x=1', 'https://staging.example/login?x=1'],
    ['javascript:alert(1)', PROD_URL],
    ['data:text/html,<script>alert(1)</script>', PROD_URL],
    ['/login', PROD_URL],
    ['ftp://files.example/', PROD_URL],
    ['', PROD_URL],
  ];
  for (const [target, expected] of cases) {
    const page = await loadPage({
      url: `http://tessora.localhost/index.html?target=${encodeURIComponent(target)}`,
      bridge: noUpdate,
    });
    assert.deepEqual(page.navigations, [expected], target);
    page.close();
  }
});

test('beacon origin: production without a target; with one, the first of dev and production to answer', async () => {
  const refuse = (blocked) => (url) =>
    blocked.some((o) => url.startsWith(o)) ? Promise.reject(new TypeError('Failed to fetch')) : Promise.resolve({ status: 404 });
  const cases = [
    { query: '', answer: refuse([]), origin: PRODUCTION_ORIGIN, probes: [] },
    { query: '?target=javascript:void(0)', answer: refuse([]), origin: PRODUCTION_ORIGIN, probes: [] },
    { query: '?target=http://127.0.0.1:9/login', answer: refuse([]), origin: DEV_ORIGIN, probes: [DEV_ORIGIN] },
    {
      query: '?target=http://127.0.0.1:9/login',
      answer: refuse([DEV_ORIGIN]),
      origin: PRODUCTION_ORIGIN,
      probes: [DEV_ORIGIN, PRODUCTION_ORIGIN],
    },
    {
      query: '?target=http://127.0.0.1:9/login',
      answer: refuse([DEV_ORIGIN, PRODUCTION_ORIGIN]),
      origin: PRODUCTION_ORIGIN,
      probes: [DEV_ORIGIN, PRODUCTION_ORIGIN],
    },
  ];
  for (const c of cases) {
    const page = await loadPage({ url: `http://tessora.localhost/index.html${c.query}`, bridge: noUpdate, fetch: c.answer });
    await page.clock.advance(0);
    const beacons = await beaconRecords(page);
    assert.equal(beacons.length, 2, c.query);
    for (const b of beacons) assert.equal(b.url, `${c.origin}/api/monitoring/ingest`, c.query);
    // Each of the two beacons probes anew; a probe starts with one CORS request.
    const probes = page.fetches.filter((f) => f.url.endsWith('/api/health') && f.init.mode === 'cors');
    assert.deepEqual(probes.map((f) => new URL(f.url).origin).sort(), [...c.probes, ...c.probes].sort(), c.query);
    page.close();
  }
});

test('a probe without an answer gives up after 3 s and says so', async () => {
  const page = await loadPage({
    url: 'http://tessora.localhost/index.html?target=http://127.0.0.1:9/login',
    bridge: { bridge: false },
    fetch: (url) => (url.endsWith('/api/health') && url.startsWith(DEV_ORIGIN) ? new Promise(() => {}) : Promise.resolve({ status: 204 })),
  });
  await page.clock.advance(2999);
  assert.equal((await beaconRecords(page)).length, 0);
  await page.clock.advance(1);
  const beacons = await beaconRecords(page);
  assert.equal(beacons[0].url, `${PRODUCTION_ORIGIN}/api/monitoring/ingest`);
  const lines = page.console.map((l) => l.text);
  assert.ok(lines.some((l) => l.startsWith(`[resolveApiUrl] ${DEV_ORIGIN} failed: `)), lines.join('\n'));
  assert.ok(lines.includes(`[resolveApiUrl] ${PRODUCTION_ORIGIN} responded with 204`), lines.join('\n'));
});

test('start: version badge stamped, health pre-warm sent, a throwing fetch stops nothing', async () => {
  const page = await loadPage({ bridge: noUpdate });
  assert.equal(page.document.querySelector('.version-badge').textContent, `v${APP_VERSION}`);
  const warm = page.fetches.find((f) => f.url === `${PRODUCTION_ORIGIN}/api/health`);
  assert.equal(warm.init.method, 'GET');
  assert.equal(warm.init.cache, 'no-store');
  assert.equal(warm.init.credentials, 'omit');

  const broken = await loadPage({
    bridge: noUpdate,
    fetch: () => {
      throw new TypeError('fetch is broken');
    },
  });
  assert.deepEqual(broken.navigations, [PROD_URL]);
});

test('Open in Browser: the resolved target before any navigation, the last target after', async () => {
  const page = await loadPage({ bridge: { responses: { check_for_update: { hang: true } } } });
  page.click('open-browser-btn');
  await page.clock.advance(0);
  assert.deepEqual(page.opened, [[PROD_URL, '_blank', 'noopener,noreferrer']]);

  const target = 'http://127.0.0.1:3001/login';
  const later = await loadPage({
    url: `http://tessora.localhost/index.html?target=${encodeURIComponent(target)}`,
    bridge: { bridge: false },
  });
  later.click('open-browser-btn');
  await later.clock.advance(0);
  assert.deepEqual(later.opened, [[target, '_blank', 'noopener,noreferrer']]);
  assert.equal(later.activeScreen(), 'loading');
});

test('a probe reads the status where the origin allows it, and says so where it cannot', async () => {
  const opaque = { status: 0, type: 'opaque' };
  const blocked = () => Promise.reject(new TypeError('Failed to fetch'));
  // What the development origin answers to a CORS and to a no-CORS request; the line and the
  // origin the beacons go to.
  const cases = [
    { cors: () => Promise.resolve({ status: 503 }), line: `[resolveApiUrl] ${DEV_ORIGIN} responded with 503`, origin: DEV_ORIGIN, modes: ['cors'] },
    { cors: () => Promise.resolve({ status: 200 }), line: `[resolveApiUrl] ${DEV_ORIGIN} responded with 200`, origin: DEV_ORIGIN, modes: ['cors'] },
    {
      cors: blocked, noCors: () => Promise.resolve(opaque),
      line: `[resolveApiUrl] ${DEV_ORIGIN} responded (status not readable: the origin does not allow CORS)`,
      origin: DEV_ORIGIN, modes: ['cors', 'no-cors'],
    },
    { cors: blocked, noCors: blocked, line: `[resolveApiUrl] ${DEV_ORIGIN} failed: Failed to fetch`, origin: PRODUCTION_ORIGIN, modes: ['cors', 'no-cors'] },
  ];
  for (const c of cases) {
    const page = await loadPage({
      url: 'http://tessora.localhost/index.html?target=http://127.0.0.1:9/login',
      bridge: { bridge: false },
      fetch: (url, init) => {
        if (!url.startsWith(DEV_ORIGIN)) return Promise.resolve({ status: 204 });
        return init.mode === 'cors' ? c.cors() : c.noCors();
      },
    });
    await page.clock.advance(0);
    const lines = page.console.map((l) => l.text).filter((l) => l.startsWith(`[resolveApiUrl] ${DEV_ORIGIN}`));
    assert.deepEqual(lines, [c.line], c.line);
    const beacons = await beaconRecords(page);
    assert.equal(beacons[0].url, `${c.origin}/api/monitoring/ingest`, c.line);
    const first = page.fetches.filter((f) => f.url === `${DEV_ORIGIN}/api/health`).slice(0, c.modes.length);
    assert.deepEqual(first.map((f) => f.init.mode), c.modes, c.line);
    assert.ok(!lines.some((l) => l.includes('responded with 0')), c.line);
    page.close();
  }
});
