// The page shown again through the window's session history, once it has been left for its
// target: restored from the back/forward cache or loaded afresh, it boots again as at a start, the
// launch-time update first, then the navigation under a deadline of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, FakeClock, makeSessionStorage, beaconRecords, PROD_URL } from './harness.mjs';

const ANCHOR = '__tessora_boot_started_at';
const COUNT = '__tessora_stall_reloads';
const noUpdate = { responses: { check_for_update: { result: null } } };
// An update found on the return, whose installation would restart the program.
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
  assert.deepEqual(commands(page), ['check_for_update', 'check_for_update'], 'the return checks as a start does');
  assert.deepEqual(page.navigations, [PROD_URL, PROD_URL]);
  assert.equal(page.activeScreen(), 'loading');
  assert.equal(page.text('loading-status'), 'Connecting to Tessora…');
  assert.equal(session.data.get(ANCHOR), String(clock.now));
  assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000]);

  // The return's navigation hangs too: its stall reload loads the page afresh, which checks again
  // as every stall reload does, and the error screen ends the return's boot 30 s after it began.
  await clock.advance(6000);
  assert.equal(page.reloads, 1);
  const reloaded = await page.reload({ bridge: noUpdate });
  assert.deepEqual(commands(reloaded), ['check_for_update']);
  assert.deepEqual(reloaded.navigations, [PROD_URL]);
  assert.equal(session.data.get(COUNT), '1');
  await clock.advance(30000 - 6000 - 1);
  assert.equal(reloaded.activeScreen(), 'loading');
  await clock.advance(1);
  assert.equal(reloaded.activeScreen(), 'error');
  assert.equal(reloaded.text('error-title'), 'Unable to connect');
});

test('loaded afresh from the history, the page checks for an update and goes to its target', async () => {
  const cases = [
    ['without a target parameter', {}, PROD_URL],
    ['with a target parameter', { url: 'http://tessora.localhost/index.html?target=http%3A%2F%2Flocalhost%3A3000%2Fdev' },
      'http://localhost:3000/dev'],
  ];
  for (const [name, options, target] of cases) {
    const { clock, session, page } = await leftForTarget({ ...options, target });
    page.close();
    const again = await loadPage({ clock, session, bridge: noUpdate, ...options });
    assert.deepEqual(commands(again), ['check_for_update'], name);
    assert.deepEqual(again.navigations, [target], name);
    assert.equal(session.data.get(ANCHOR), String(clock.now), name);
    again.close();
  }
});

test('an update found on a return is installed as at a start, before any navigation', async () => {
  const { page } = await leftForTarget();
  for (const [name, response] of Object.entries(updateOut.responses)) page.bridge.respond(name, response);
  await page.restore();
  assert.deepEqual(commands(page), ['check_for_update', 'check_for_update', 'install_update_and_restart']);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.equal(page.text('loading-status'), 'Updating Tessora to v0.5.0…');
  const types = (await beaconRecords(page)).map(({ record }) => record.error_type);
  assert.ok(types.includes('desktop_update_install_started'), types.join());
});

test('a page that goes back again and again gets one check and one navigation per return', async () => {
  const { clock, page } = await leftForTarget();
  for (let round = 1; round <= 5; round += 1) {
    await page.restore();
    assert.equal(page.navigations.length, 1 + round);
    assert.deepEqual(page.clock.pending(page.window).sort((a, b) => a - b), [6000, 30000], `round ${round}`);
    await clock.advance(500);
    page.leave();
  }
  assert.equal(commands(page).length, 6);
  assert.ok(commands(page).every((name) => name === 'check_for_update'), commands(page).join());
  assert.equal(page.reloads, 0);
});

test('the first showing of the document starts no second boot', async () => {
  const clock = new FakeClock();
  const session = makeSessionStorage();
  const page = await loadPage({ clock, session, bridge: noUpdate });
  assert.deepEqual(commands(page), ['check_for_update']);
  page.window.dispatchEvent(new page.window.PageTransitionEvent('pageshow', { persisted: false }));
  await clock.advance(6000);
  assert.deepEqual(commands(page), ['check_for_update']);
  assert.deepEqual(page.navigations, [PROD_URL]);
  assert.equal(page.reloads, 1);
});
