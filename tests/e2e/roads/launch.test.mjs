// The road of a launch: wrapper page, update check, the sign-in page, the page scripts there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  inNamespace, env, startDisplay, startRemote, startProgram, screenshot, waitFor, sleep,
} from './harness.mjs';

// A sign-in page that reports its own state back to the fake remote application: the cookie the
// page scripts set, and whether the watchdog armed (it shows nothing on a clean start).
const SIGN_IN_PAGE = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  fetch('/probe?cookie=' + encodeURIComponent(document.cookie) +
        '&bridge=' + (typeof window.PageBridge));
</script></body></html>`;

test('launch with no update reaches the sign-in page with the page scripts acting', {
  skip: !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)',
  timeout: 90000,
}, async () => {
  const display = await startDisplay();
  const remote = await startRemote({ update: null, loginHtml: SIGN_IN_PAGE });
  const program = startProgram(display.display);
  try {
    const probe = await waitFor('the sign-in page to load', () =>
      remote.requests.find((r) => r.path.startsWith('/probe')), { timeoutMs: 45000 });
    const query = new URL(probe.path, 'https://x').searchParams;
    assert.match(query.get("cookie"), /tessora_app=desktop\/0\.4\.28/);
    assert.equal(query.get('bridge'), 'object');

    const paths = remote.requests.map((r) => `${r.method} ${r.path.split('?')[0]}`);
    assert.ok(paths.includes('GET /api/desktop/update/windows/x86_64/0.4.28'), paths.join('\n'));
    assert.ok(paths.includes('GET /login'), paths.join('\n'));
    // The watchdog stays silent on a clean start (its first stall would come after 25 s).
    await sleep(1000);
    const types = remote.beacons.map((b) => b.json?.error_type);
    assert.ok(!types.some((t) => /watchdog|stall/.test(t ?? '')), types.join(', '));
    await screenshot(display.display, 'launch-sign-in');
  } finally {
    await program.stop();
    await remote.close();
    await display.stop();
  }
});
