// A web-font service that a firewall black-holes: the start goes on in the fallback faces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  inNamespace, withProgram, startSilentFontHost, screenshot, waitFor,
} from './harness.mjs';
import { READY_SIGN_IN, probes, beaconTypes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const run = promisify(execFile);

// How many pixels of the screen's middle are near white: the loading screen's wordmark is "#fff"
// on the page's near-black, and nothing else there is that light.
async function whitePixelsInTheMiddle(file) {
  const { stdout } = await run('convert', [file, '-gravity', 'center', '-crop', '700x500+0+0', '+repage',
    '-fuzz', '12%', '-fill', 'black', '+opaque', '#ffffff', '-fill', 'white', '-opaque', '#ffffff',
    '-format', '%[fx:round(mean*w*h)]', 'info:']);
  return Number(stdout.trim());
}

test('a font host that accepts and never answers: the loading screen, the update check, then the sign-in page',
  { skip, timeout: 300000 }, async (t) => {
    const fonts = await startSilentFontHost();
    t.after(() => fonts.close());
    // The sign-in page is held back until the loading screen has been pictured.
    await withProgram({ update: null, pages: { '/login': { body: READY_SIGN_IN, hold: true } } },
      async ({ display, remote }) => {
        await waitFor('the wrapper page\'s update check', () => beaconTypes(remote).includes('desktop_update_check_result'),
          { timeoutMs: 120000 });
        assert.ok(fonts.accepted() > 0, 'the page never reached for the font host');
        const file = await waitFor('the loading screen\'s wordmark in a fallback face', async () => {
          const shot = await screenshot(display, 'web-fonts-black-holed-loading');
          return (await whitePixelsInTheMiddle(shot)) > 50 && shot;
        }, { timeoutMs: 30000, intervalMs: 500 });
        assert.ok(file);
        remote.configure({ pages: { '/login': { body: READY_SIGN_IN } } });
        await waitFor('the sign-in page', () => probes(remote, 'loaded').length > 0, { timeoutMs: 120000 });
      });
  });
