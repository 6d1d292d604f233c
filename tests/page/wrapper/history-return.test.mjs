// The page shown again through the window's session history, once it has been left for its
// target: restored from the back/forward cache or loaded afresh, it boots again, and the update
// that belongs to the launch is not run a second time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, FakeClock, makeSessionStorage, beaconRecords, PROD_URL } from './harness.mjs';

const ANCHOR = '__tessora_boot_started_at';
const COUNT = '__tessora_stall_reloads';
const noUpdate = { responses: { check_for_update: { result: null } } };
// What the native side would answer on a return: an update, whose installation restarts the program.
const updateOut = {
  responses: {
    check_for_update: { result: { available: true, version: '0.5.0', current_version: '0.4.28', body: null } },
    install_update_and_restart: { hang: true },
  },
};
const commands = (page) => [...page.bridge.calls].map((c) => c.name);

// A first boot whose navigation reached the target, ten minutes ago.
async function leftForTarget(options = {}) {
  const clock = new FakeClock();
  const session = makeSessionStorage();
  const page = await loadPage({ clock, session, bridge: noUpdate, ...options });
  assert.deepEqual(page.navigations, [options.target ?? PROD_URL]);
  page.leave();
  await clock.advance(10 * 60 * 1000);
  return { clock, session, page };
}

test('restored from the back/forward cache, the page boots again under a deadline of its own', async () => {
  const { clock, session, page } = await leftForTarget();
  assert.equal(session.data.get(ANCHOR), undefined);

  await page.restore();
  assert.deepEqual(page.navigations, [PROD_URL, PROD_URL]);
  assert.equal(page.activeScreen(), 'loading');
  assert.equal(page.text('loading-status'), 'Connecting to Tessora…');
  assert.equal(session.data.get(ANCHOR), String(clock.now));
  assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000]);
  assert.deepEqual(commands(page), ['check_for_update'], 'the launch-time check ran once, at the launch');

  // The return's navigation hangs too: its stall reload loads the page afresh, still without the
  // update, and the error screen ends the return's boot 30 s after it began.
  await clock.advance(6000);
  assert.equal(page.reloads, 1);
  const reloaded = await page.reload({ bridge: updateOut });
  assert.deepEqual(commands(reloaded), []);
  assert.deepEqual(reloaded.navigations, [PROD_URL]);
  assert.equal(session.data.get(COUNT), '1');
  await clock.advance(30000 - 6000 - 1);
  assert.equal(reloaded.activeScreen(), 'loading');
  await clock.advance(1);
  assert.equal(reloaded.activeScreen(), 'error');
  assert.equal(reloaded.text('error-title'), 'Unable to connect');
});

test('loaded afresh from the history, the page goes to its target without checking for an update', async () => {
  const cases = [
    ['without a target parameter', {}, PROD_URL],
    ['with a target parameter', { url: 'http://tessora.localhost/index.html?target=http%3A%2F%2Flocalhost%3A3000%2Fdev' },
      'http://localhost:3000/dev'],
  ];
  for (const [name, options, target] of cases) {
    const { clock, session, page } = await leftForTarget({ ...options, target });
    page.close();
    const again = await loadPage({ clock, session, bridge: updateOut, ...options });
    assert.deepEqual(commands(again), [], name);
    assert.deepEqual(again.navigations, [target], name);
    assert.equal(session.data.get(ANCHOR), String(clock.now), name);
    const types = (await beaconRecords(again)).map(({ record }) => record.error_type);
    assert.ok(!types.some((t) => t.startsWith('desktop_update_')), `${name}: ${types}`);
    again.close();
  }
});

test('a page that goes back again and again gets one navigation per return and nothing more', async () => {
  const { clock, page } = await leftForTarget();
  for (let round = 1; round <= 5; round += 1) {
    await page.restore();
    assert.equal(page.navigations.length, 1 + round);
    assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000], `round ${round}`);
    await clock.advance(500);
    page.leave();
  }
  assert.deepEqual(commands(page), ['check_for_update']);
  assert.equal(page.reloads, 0);
  const types = (await beaconRecords(page)).map(({ record }) => record.error_type);
  assert.deepEqual(types.filter((t) => t.startsWith('desktop_update_check_')).length, 2, types.join());
});

test('the launch still checks for an update, also after its own stall reload', async () => {
  const clock = new FakeClock();
  const session = makeSessionStorage();
  const page = await loadPage({ clock, session, bridge: noUpdate });
  assert.deepEqual(commands(page), ['check_for_update']);
  // A pageshow that is no return from the cache (the first showing of the document) changes nothing.
  page.window.dispatchEvent(new page.window.PageTransitionEvent('pageshow', { persisted: false }));
  await clock.advance(6000);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.equal(page.reloads, 1);
  const reloaded = await page.reload();
  assert.deepEqual(commands(reloaded), ['check_for_update']);
});
