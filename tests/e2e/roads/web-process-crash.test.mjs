// A web process that ends under the page brings back the page that was shown, not the program's
// first page (which would check for updates and sign in again), and waits longer before each
// reload while the page keeps ending without having loaded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { inNamespace, withProgram, waitFor } from './harness.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const run = promisify(execFile);

// A ready sign-in page that moves on to the desk page.
const SIGN_IN = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>window.__TESSORA_APP_READY__ = true; setTimeout(() => { location.href = '/desk'; }, 300);</script>
</body></html>`;

// The desk page never finishes loading while its picture is held back.
const DESK = `<!DOCTYPE html><html><head><title>Desk</title></head><body>
<div id="__next"><h1>Desk</h1><img src="/held.png" alt=""></div>
<script>window.__TESSORA_APP_READY__ = true;</script></body></html>`;

const pages = (held) => ({
  '/desk': { body: DESK },
  '/held.png': { hold: held, contentType: 'image/png', body: '' },
});

// The program's web processes: its children whose command is the webview's web process.
async function webProcessesOf(pid) {
  const { stdout } = await run('pgrep', ['-P', String(pid)]).catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess');
    } catch {
      return false;  // ended meanwhile
    }
  }).map(Number);
}

const visits = (remote, path) => remote.requests.filter((r) => r.method === 'GET'
  && r.path.split('?')[0] === path);

// Ends every web process of the program (a cached one besides the page's own does no harm) and
// waits for the desk page to be asked for once more; answers how long after the end that was.
async function endWebProcessAndWaitForReload(program, remote) {
  const before = visits(remote, '/desk').length;
  const webs = await waitFor('a web process', async () => {
    const found = await webProcessesOf(program.pid);
    return found.length > 0 && found;
  });
  const ended = Date.now();
  for (const web of webs) process.kill(web, 'SIGKILL');
  const [again] = await waitFor('the desk page again', () => {
    const seen = visits(remote, '/desk');
    return seen.length > before && seen.slice(before);
  }, { timeoutMs: 90000 });
  return again.at - ended;
}

test('the page shown comes back after each web process ends, a little later each time',
  { skip, timeout: 300000 },
  () => withProgram({ update: null, loginHtml: SIGN_IN, pages: pages(true) }, async ({ remote, program }) => {
    await waitFor('the desk page', () => visits(remote, '/held.png').length, { timeoutMs: 60000 });
    const first = (path) => visits(remote, path).length;
    const started = { login: first('/login'), checks: remote.requests.filter((r) => r.path.startsWith('/api/desktop/update/')).length };

    // The page never loaded in between: the waits grow (half a second, doubled each time, the
    // first reload at once). Each is a lower bound: a busy machine only makes them longer.
    const waits = [];
    for (const least of [0, 1000, 2000, 4000]) {
      const waited = await endWebProcessAndWaitForReload(program, remote);
      waits.push(waited);
      assert.ok(waited >= least, `waits before the reloads: ${waits.join(', ')} ms`);
    }
    // Every reload was of the desk page: the sign-in page and the update check were not asked
    // for again, as loading the program's first page would.
    assert.equal(first('/login'), started.login);
    assert.equal(remote.requests.filter((r) => r.path.startsWith('/api/desktop/update/')).length,
      started.checks);
  }));
