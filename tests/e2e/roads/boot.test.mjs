// Boots that go wrong: a sign-in page that hangs, and a remote application that never starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  inNamespace, withProgram, pressKeys, screenshot, waitFor,
} from './harness.mjs';
import { READY_SIGN_IN, NEVER_READY, probes, beaconTypes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';


const run = promisify(execFile);

// Pixels of the palette's gold (the spinner's arc, the Retry button); the About panel's backdrop
// dims them all (its title's sparkles keep a few).
async function goldPixels(file) {
  const { stdout } = await run('convert', [file, '-fuzz', '12%', '-fill', 'black', '+opaque', '#c9a962',
    '-fill', 'white', '-opaque', '#c9a962', '-format', '%[fx:round(mean*w*h)]', 'info:']);
  return Number(stdout);
}

// compare writes the count of differing pixels to standard error, and fails when it is not 0.
async function samePicture(a, b) {
  const { stderr } = await run('compare', ['-metric', 'AE', a, b, 'null:']).catch((e) => e);
  return Number.parseFloat(stderr) === 0;
}

// The boot's requests: a navigation to the sign-in page, or a wrapper page (re)started, which
// checks for an update first. While the last one is a sign-in request that its client has not
// left (a stall reload or the error screen stops it), that navigation is pending.
const bootRequests = (remote) => remote.requests
  .filter((r) => r.method === 'GET' && (r.path.startsWith('/login') || r.path.startsWith('/api/desktop/update/')));
const pendingSignIn = (remote) => {
  const all = bootRequests(remote);
  return all.length > 0 && all.at(-1).path.startsWith('/login') && !all.at(-1).abandonedAt ? all.length : 0;
};

const loginRequests = (remote) => remote.requests.filter((r) => r.method === 'GET' && r.path.startsWith('/login'));

test('a sign-in page that hangs: two stall reloads, the timeout screen, then Retry', { skip, timeout: 150000 },
  () => withProgram({ update: null, login: 'hang', loginHtml: READY_SIGN_IN }, async ({ display, remote }) => {
    await waitFor('the first navigation', () => loginRequests(remote).length >= 1, { timeoutMs: 45000 });
    await waitFor('two stall reloads', () => loginRequests(remote).length >= 3, { timeoutMs: 45000 });
    // Each reload comes a stall period (6 s) after the navigation before it; the requests reach
    // the server a little after their navigations, so allow a second of slack per reload.
    const [first, second, third] = loginRequests(remote).map((r) => r.at);
    assert.ok(second - first >= 5000 && third - second >= 5000, `reloads after ${second - first} and ${third - second} ms`);

    // The error screen comes 30 s after the first navigation, and its first button is Retry; the
    // loading screen before it has nothing to focus, so the keys do nothing until it shows.
    remote.configure({ login: 'normal' });
    let pictured = false;
    await waitFor('the sign-in page after Retry', async () => {
      if (loginRequests(remote).length === 3) {
        if (!pictured && Date.now() - first >= 30000) pictured = Boolean(await screenshot(display, 'boot-timeout-screen'));
        await pressKeys(display, 'Tab', 'Return');
      }
      return probes(remote, 'loaded').length > 0;
    }, { timeoutMs: 80000, intervalMs: 2000 });
    // No request but the three of the boot and the one of Retry.
    assert.equal(loginRequests(remote).length, 4, loginRequests(remote).map((r) => r.path).join(' '));
  }));

// The sign-in service that answers late (or never): the wrapper page's loading screen stays alive
// while the navigation to it is pending. Each stall reload starts the page again, so what is seen
// counts only while a navigation is pending (the spinner's two frames inside one), and the next one
// is tried when a reload cuts it short. The webview does not render the wrapper page while the
// navigation is pending (README, "What the shell does not do on this platform"): the road stays
// here for the day it does, and is skipped until then.
const stillWhilePending = 'the loading screen stands still while its navigation is pending on this platform';
test('a sign-in page on its way: the loading screen turns and About opens over it', { skip: skip || stillWhilePending, timeout: 150000 },
  () => withProgram({ update: null, login: 'hang', loginHtml: READY_SIGN_IN }, async ({ display, remote }) => {
    let shots = 0;
    const shot = () => screenshot(display, `pending-sign-in-${shots += 1}`);
    let seen = null;
    await waitFor('a turning spinner and the About panel during one pending navigation', async () => {
      const pending = pendingSignIn(remote);
      if (!pending) return false;
      const first = await shot();
      const second = await shot();
      if (pendingSignIn(remote) !== pending) return false;
      const spinnerGold = await goldPixels(first);
      const turned = spinnerGold > 0 && await goldPixels(second) > 0 && !(await samePicture(first, second));
      if (!turned) {
        seen = { turned, first, second };
        return true;
      }
      // The keys can take long to reach the window on a busy machine, longer than a stall reload
      // lets one navigation wait: the panel is looked for while any sign-in navigation is pending.
      await pressKeys(display, 'F10', 'Left', 'Down', 'Return');
      let about = null;
      let aboutShown = false;
      while (!aboutShown && pendingSignIn(remote)) {
        about = await shot();
        aboutShown = await goldPixels(about) < spinnerGold / 2 && pendingSignIn(remote) > 0;
      }
      if (about === null) return false;
      seen = { turned, aboutShown, first, second, about };
      return true;
    }, { timeoutMs: 100000, intervalMs: 200 });
    assert.ok(seen.turned, `the spinner stood still: ${seen.first} and ${seen.second} are the same picture`);
    assert.ok(seen.aboutShown, `no About panel over the loading screen in ${seen.about}`);
  }));

test('a remote application that never starts: the watchdog\'s three escalations', { skip, timeout: 150000 },
  () => withProgram({ update: null, loginHtml: NEVER_READY }, async ({ display, remote }) => {
    await waitFor('the failed beacon', () => beaconTypes(remote).includes('desktop_boot_failed'),
      { timeoutMs: 120000, intervalMs: 500 });
    const watchdog = remote.beacons.map((b) => b.json).filter((j) => j?.error_type?.startsWith('desktop_boot_'));
    assert.deepEqual(watchdog.map((j) => j.error_type),
      ['desktop_boot_timeout', 'desktop_boot_retry', 'desktop_boot_failed']);
    assert.deepEqual(watchdog.map((j) => j.request_context.attempt), [1, 2, 3]);
    // The two reloads were cache-busting ones.
    const loads = probes(remote, 'loaded');
    assert.equal(loads.length, 3, loads.join(' | '));
    assert.match(loads[1], /[?&]cb=\d+/);
    assert.match(loads[2], /[?&]cb=\d+/);
    await screenshot(display, 'watchdog-recovery-overlay');
  }));
