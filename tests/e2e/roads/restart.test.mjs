// A front desk's restart: what the sign-in rests on outlives the program's run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  inNamespace, startDisplay, startRemote, startProgram, pressKeys, waitFor,
} from './harness.mjs';
import { READY_SIGN_IN, probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

const documentRequests = (requests) => requests.filter((r) => r.method === 'GET' && r.path.startsWith('/login'));
const cookieNames = (header) => (header ?? '').split(';').map((c) => c.trim().split('=')[0]).filter(Boolean).sort();

test('File → Exit and a new start on the same home: the persistent cookies come back, the session cookie does not',
  { skip, timeout: 180000 }, async (t) => {
    const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
    const display = await startDisplay();
    // The application's sign-in answer sets a cookie that lasts a day and one for the session.
    const remote = await startRemote({
      update: null,
      pages: {
        '/login': {
          body: READY_SIGN_IN,
          headers: {
            'Set-Cookie': ['desk_session=kept; Max-Age=86400; Path=/; Secure', 'desk_tab=gone; Path=/; Secure'],
          },
        },
      },
    });
    let program = startProgram(display.display, { home });
    t.after(async () => {
      await program.stop();
      await remote.close();
      await display.stop();
    });

    await waitFor('the sign-in page with the marker cookie and the application\'s two',
      () => probes(remote, 'loaded').some((p) => /tessora_app=desktop\/0\.4\.28/.test(p)
        && /desk_session=kept/.test(p) && /desk_tab=gone/.test(p)),
      { timeoutMs: 60000 });
    // Closed as a person closes it, from its menu.
    await pressKeys(display.display, 'alt+f', 'x');
    const ended = await Promise.race([program.exited, new Promise((resolve) => setTimeout(resolve, 60000, null))]);
    assert.deepEqual(ended, { code: 0, signal: null }, program.stderr());

    const firstRun = remote.requests.length;
    remote.configure({ pages: { '/login': { body: READY_SIGN_IN } } });
    program = startProgram(display.display, { home });
    // The first request of the new run that may carry them: the application's document (the
    // wrapper page's own requests are cross-site, where a same-site cookie stays behind).
    const [first] = await waitFor('the new run\'s first request for the application\'s document', () => {
      const found = documentRequests(remote.requests.slice(firstRun));
      return found.length > 0 && found;
    }, { timeoutMs: 60000 });
    assert.deepEqual(cookieNames(first.cookie), ['desk_session', 'tessora_app'], `Cookie: ${first.cookie}`);
    assert.match(first.cookie, /tessora_app=desktop\/0\.4\.28/);
    assert.match(first.cookie, /desk_session=kept/);
  });
