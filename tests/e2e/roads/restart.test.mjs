// A front desk's restart: what the sign-in rests on outlives the program's run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, chmodSync, mkdtempSync, readFileSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';
import {
  inNamespace, env, startDisplay, startRemote, startProgram, pressKeys, waitFor, copiesIn,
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

// A ready sign-in page that reports the desk's pick it finds in local storage and in a cookie that
// lasts a day, then does what /plan says: keeps a pick of its own, and restarts the program once
// /restart-now answers.
const REMEMBERS_THE_PICK = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  const probe = (what, value) => fetch('/probe/' + what + '/' + encodeURIComponent(value));
  (async () => {
    const cookie = document.cookie.split('; ').find((c) => c.startsWith('desk_pick='));
    await probe('found', JSON.stringify({
      storage: localStorage.getItem('desk_pick'), cookie: cookie ? cookie.slice('desk_pick='.length) : null,
    }));
    const plan = await (await fetch('/plan')).json();
    if (plan.pick) {
      localStorage.setItem('desk_pick', plan.pick);
      document.cookie = 'desk_pick=' + plan.pick + '; path=/; max-age=86400; secure; samesite=lax';
      await probe('kept', plan.pick);
    }
    if (plan.restart) {
      await fetch('/restart-now');
      await window.PageBridge.callCommand('process/restart');
    }
  })().catch((e) => probe('failed', String(e)));
</script></body></html>`;

const plan = (what) => ({ body: JSON.stringify(what), contentType: 'application/json' });
const goAhead = (hold) => ({ body: 'go', contentType: 'text/plain', hold });

// What the pages of the copies that started after `since` requests found.
const foundSince = (remote, since) => probes({ requests: remote.requests.slice(since) }, 'found').map((f) => JSON.parse(f));

async function windowClass(display) {
  const xenv = { ...process.env, DISPLAY: display };
  const run = promisify(execFile);
  const { stdout } = await run('xdotool', ['search', '--name', '^Tessora$'], { env: xenv });
  const { stdout: found } = await run('xprop', ['-id', stdout.trim().split('\n')[0], 'WM_CLASS'], { env: xenv });
  return found.trim();
}

test('process/restart keeps the desk signed in: the new copy finds local storage and the lasting cookie, and so does the next start',
  { skip, timeout: 300000 }, async (t) => {
    const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
    const display = await startDisplay();
    const remote = await startRemote({
      update: null,
      loginHtml: REMEMBERS_THE_PICK,
      pages: { '/plan': plan({ pick: 'before-restart', restart: true }), '/restart-now': goAhead(true) },
    });
    let program = startProgram(display.display, { home });
    t.after(async () => {
      await program.stop();
      // The restarted copy is no child of the test: it is ended by its id.
      for (const copy of copiesIn(home)) process.kill(copy, 'SIGTERM');
      await waitFor('every copy ended', () => copiesIn(home).length === 0, { timeoutMs: 60000 }).catch(() => {});
      await remote.close();
      await display.stop();
    });

    await waitFor('the first copy to keep its pick', () => probes(remote, 'kept').includes('before-restart'),
      { timeoutMs: 90000 });
    assert.deepEqual(foundSince(remote, 0), [{ storage: null, cookie: null }]);
    const classBefore = await windowClass(display.display);
    const argvBefore = readFileSync(`/proc/${program.pid}/cmdline`, 'latin1');
    remote.configure({ pages: { '/plan': plan({ pick: 'after-restart' }), '/restart-now': goAhead(false) } });
    assert.deepEqual(await program.exited, { code: 0, signal: null }, program.stderr());

    const restartedFrom = remote.requests.length;
    const [copy] = await waitFor('the restarted copy', () => copiesIn(home).length && copiesIn(home),
      { timeoutMs: 60000 });
    await waitFor('the restarted copy to keep its pick', () => probes(remote, 'kept').includes('after-restart'),
      { timeoutMs: 90000 });
    assert.deepEqual(foundSince(remote, restartedFrom), [{ storage: 'before-restart', cookie: 'before-restart' }]);
    // The same program under the same name, not one named after /proc/self/exe.
    assert.equal(readFileSync(`/proc/${copy}/cmdline`, 'latin1'), argvBefore);
    assert.equal(await windowClass(display.display), classBefore);

    // Closed as a person closes it; then a start as every morning's.
    await pressKeys(display.display, 'alt+f', 'x');
    await waitFor('the restarted copy to end', () => copiesIn(home).length === 0, { timeoutMs: 60000 });
    remote.configure({ pages: { '/plan': plan({}) } });
    const normalFrom = remote.requests.length;
    program = startProgram(display.display, { home });
    const found = await waitFor('the next start\'s page', () => foundSince(remote, normalFrom).length
      && foundSince(remote, normalFrom), { timeoutMs: 90000 });
    assert.deepEqual(found, [{ storage: 'after-restart', cookie: 'after-restart' }]);
  });

// Another name for the same program: a link that a desk's launcher made, a copy renamed by hand.
const launchedAs = [
  { name: 'its installed name', pick: 'installed', program: () => env.program },
  {
    name: 'a link of another name',
    pick: 'link',
    program: (dir) => {
      symlinkSync(env.program, join(dir, 'front-desk'));
      return join(dir, 'front-desk');
    },
  },
  {
    name: 'a renamed copy',
    pick: 'renamed',
    program: (dir) => {
      copyFileSync(env.program, join(dir, 'desk-shell'));
      chmodSync(join(dir, 'desk-shell'), 0o755);
      symlinkSync(join(dirname(env.program), 'web-extensions'), join(dir, 'web-extensions'));
      return join(dir, 'desk-shell');
    },
  },
];

test('a start under another name finds the website data of the others', { skip, timeout: 400000 }, async (t) => {
  const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
  const launchers = mkdtempSync(join(tmpdir(), 'tessora-e2e-launchers-'));
  const display = await startDisplay();
  const remote = await startRemote({ update: null, loginHtml: REMEMBERS_THE_PICK, pages: { '/plan': plan({}) } });
  let program = null;
  t.after(async () => {
    await program?.stop();
    await remote.close();
    await display.stop();
  });

  let kept = null;
  for (const way of launchedAs) {
    remote.configure({ pages: { '/plan': plan({ pick: way.pick }) } });
    const from = remote.requests.length;
    program = startProgram(display.display, { home, program: way.program(launchers) });
    await waitFor(`${way.name}: the pick kept`, () => probes({ requests: remote.requests.slice(from) }, 'kept').length,
      { timeoutMs: 90000 });
    assert.deepEqual(foundSince(remote, from), [{ storage: kept, cookie: kept }], way.name);
    kept = way.pick;
    await pressKeys(display.display, 'alt+f', 'x');
    assert.deepEqual(await program.exited, { code: 0, signal: null }, `${way.name}: ${program.stderr()}`);
  }
});
