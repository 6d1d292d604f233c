// Ending the program while the updater is still at work: the answers of held update checks, or
// the chunks of a package download, arrive while the run ends. The program must end with the
// status it was asked for, never with a signal, and nothing may report a fault on its way out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  inNamespace, env, withProgram, waitFor, pressKeys, signPackage, copiesIn,
} from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const VERSION = '0.5.0';
// The race is between the exit and threads that are still busy; one run proves little.
const ROUNDS = 3;

function release(signature, hold) {
  return {
    hold,
    status: 200,
    record: {
      version: VERSION,
      notes: 'Faster calendar',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: {
        'windows-x86_64': { url: `https://${env.productionHost}/downloads/setup.exe`, signature },
      },
    },
  };
}

async function signedPackage() {
  const dir = mkdtempSync(join(tmpdir(), 'tessora-e2e-pkg-'));
  const file = join(dir, 'Tessora_0.5.0_x64-setup.exe');
  const bytes = randomBytes(2 * 1024 * 1024);
  bytes.write('MZ', 0, 'latin1');
  writeFileSync(file, bytes);
  const signature = await signPackage(file, `timestamp:1764583200\tfile:Tessora_0.5.0_x64-setup.exe\tversion:${VERSION}`);
  return { file, signature };
}

// An admitted page that starts update checks (held by the endpoint), then, once /leave-now
// answers, does what `leave` says.
const checksThen = (leave) => `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  // Each check that answers starts the next, so checks are always in flight.
  const check = () => window.PageBridge.callCommand('check_for_update').then(check, check);
  for (let i = 0; i < 16; i += 1) check();
  fetch('/probe/checks/started');
  fetch('/leave-now').then(() => { ${leave} });
</script></body></html>`;

// An admitted page that starts installing the update, then, once /leave-now answers, exits.
const INSTALLS_THEN_EXITS = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  window.PageBridge.callCommand('install_update_and_restart').catch((e) => fetch('/probe/install/' + encodeURIComponent(e)));
  fetch('/leave-now').then(() => window.PageBridge.callCommand('process/exit', { code: 42 }));
</script></body></html>`;

const heldLeave = (hold) => ({ '/leave-now': { status: 200, body: 'go', contentType: 'text/plain', hold } });

function assertCleanEnd(ended, program, expected) {
  const { code, signal } = ended;
  assert.deepEqual({ code, signal }, { code: expected, signal: null }, `stderr:\n${program.stderr()}`);
  assert.doesNotMatch(program.stderr(), /AddressSanitizer|runtime error:|terminate called/);
}

// Each way out, with the held answers let go at the moment the page is told to leave: the answers
// are read, parsed and resumed on the task runtime while the run ends.
const byHand = 'fetch("/probe/leaving/now");';
const whileChecking = [
  { name: 'process/exit', leave: `window.PageBridge.callCommand('process/exit', { code: 42 });`, status: 42 },
  { name: 'a window close', leave: byHand, keys: ['alt+F4'], status: 0 },
  { name: 'File → Exit', leave: byHand, keys: ['alt+f', 'x'], status: 0 },
  { name: 'process/restart', leave: `window.PageBridge.callCommand('process/restart');`, status: 0, restarts: true },
];

for (const way of whileChecking) {
  test(`${way.name} while update checks are in flight ends the program with its status`,
    { skip, timeout: 60000 * ROUNDS }, async () => {
      const { signature } = await signedPackage();
      for (let round = 0; round < ROUNDS; round += 1) {
        await withProgram({
          update: release(signature, true),
          loginHtml: checksThen(way.leave),
          pages: heldLeave(true),
        }, async ({ display, remote, program }) => {
          // The launch check of the first page and the page's sixteen.
          await waitFor('the checks to reach the endpoint', () => remote.updateRequests.length >= 17,
            { timeoutMs: 60000 });
          remote.configure({ update: release(signature, false), pages: heldLeave(false) });
          if (way.keys) {
            await waitFor('the page to leave', () => probes(remote, 'leaving').length);
            await pressKeys(display, ...way.keys);
          }
          const ended = await program.exited;
          // The new copy of a restart starts from the sign-in road again; it is ended here, by
          // its id, whatever the old one's end was.
          const copies = way.restarts
            ? await waitFor('the restarted copy', () => copiesIn(program.home).length && copiesIn(program.home))
              .catch(() => [])
            : [];
          for (const copy of copies) process.kill(copy, 'SIGTERM');
          await waitFor('the restarted copy to end', () => copies.every((c) => !copiesIn(program.home).includes(c)));
          assertCleanEnd(ended, program, way.status);
          if (way.restarts) assert.equal(copies.length, 1, 'the restart started one new copy');
        });
      }
    });
}

test('process/exit during a package download ends the program with its status',
  { skip, timeout: 60000 * ROUNDS }, async () => {
    const { file, signature } = await signedPackage();
    for (let round = 0; round < ROUNDS; round += 1) {
      await withProgram({
        update: release(signature, true),
        loginHtml: INSTALLS_THEN_EXITS,
        pages: heldLeave(true),
        downloads: { 'setup.exe': { path: file, chunkSize: 16384, chunkDelayMs: 20 } },
      }, async ({ remote, program }) => {
        // The launch check waits; the page's install asks again and finds the release.
        await waitFor('the install to ask for the release', () => remote.updateRequests.length >= 2,
          { timeoutMs: 60000 });
        remote.configure({ update: release(signature, false) });
        await waitFor('the package on its way', () => remote.downloads.some((d) => d.sent > 0),
          { timeoutMs: 30000 });
        remote.configure({ pages: heldLeave(false) });
        assertCleanEnd(await program.exited, program, 42);
        assert.deepEqual(probes(remote, 'install'), []);
      });
    }
  });
