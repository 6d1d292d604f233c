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
    const first = Date.now();
    await waitFor('two stall reloads', () => loginRequests(remote).length >= 3, { timeoutMs: 20000 });
    const reloadsAt = Date.now() - first;
    assert.ok(reloadsAt >= 10000 && reloadsAt <= 16000, `second reload after ${reloadsAt} ms`);
    // The error screen comes about 30 s after the first navigation; no further request is made.
    await new Promise((r) => setTimeout(r, Math.max(0, 32000 - (Date.now() - first))));
    assert.equal(loginRequests(remote).length, 3);
    await screenshot(display, 'boot-timeout-screen');

    remote.configure({ login: 'normal' });
    // Retry is the first button of the error screen.
    await pressKeys(display, 'Tab', 'Return');
    await waitFor('the sign-in page after Retry', () => probes(remote, 'loaded').length, { timeoutMs: 40000 });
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
