// Boots that go wrong: a sign-in page that hangs, and a remote application that never starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  inNamespace, withProgram, pressKeys, screenshot, waitFor,
} from './harness.mjs';
import { READY_SIGN_IN, NEVER_READY, probes, beaconTypes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';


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
