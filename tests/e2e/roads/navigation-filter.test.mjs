// A refused top-level navigation sends nothing to the refused host, whatever starts it (a link, a
// form post, a script, a meta refresh, a redirect), and leaves one line; sub-frames stay
// unfiltered. A later start in the same home, which finds the content rules already compiled, refuses
// the same.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, env, withProgram, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';
import { startFakeRemote } from '../../servers/fake-remote.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const REFUSED = 'elsewhere.tessora.test';

const attempts = [
  {
    name: 'a link click',
    js: `const a = document.createElement('a'); a.href = 'https://${REFUSED}/link?secret=1';
         document.body.append(a); a.click();`,
    line: `https://${REFUSED}`,
  },
  {
    name: 'a form post',
    js: `const f = document.createElement('form'); f.method = 'post'; f.action = 'https://${REFUSED}/form';
         const i = document.createElement('input'); i.name = 'password'; i.value = 'secret'; f.append(i);
         document.body.append(f); f.submit();`,
    line: `https://${REFUSED}`,
  },
  { name: 'a script', js: `location.href = 'https://${REFUSED}/script?secret=1';`, line: `https://${REFUSED}` },
  {
    name: 'a meta refresh',
    js: `const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=https://${REFUSED}/meta';
         document.head.append(m);`,
    line: `https://${REFUSED}`,
  },
  { name: 'a redirect', js: `location.href = 'https://PRODUCTION/bounce';`, line: `https://${REFUSED}` },
  { name: 'a redirect to plain http', js: `location.href = '/bounce-plain';`, line: `http://${REFUSED}` },
  // The webview drops this one on its own before it is decided, without any trace that tells a
  // top-level navigation from a frame's or a resource's: nothing leaves, and no line is written.
  { name: 'the address 0.0.0.0', js: `location.href = 'http://0.0.0.0/zero?secret=1';`, line: null },
];

// The page that tries each way out in turn, when the test says so through /next.
const tries = () => `<!DOCTYPE html><html><head><title>Tries</title></head><body><h1>Tries</h1>
<script>
  window.__TESSORA_APP_READY__ = true;
  const attempts = [${attempts.map((a) => `() => { ${a.js.replace('PRODUCTION', env.productionHost)} }`).join(',\n')}];
  const frames = () => {
    for (const src of ['https://${REFUSED}/frame', 'http://${REFUSED}/frame-plain']) {
      const f = document.createElement('iframe'); f.src = src; document.body.append(f);
    }
  };
  let done = -1;
  setInterval(async () => {
    const answer = await fetch('/next', { cache: 'no-store' }).catch(() => null);
    if (!answer) return;
    const next = Number(await answer.text());
    if (next === done) return;
    done = next;
    // A beacon, sent first: a starting navigation cancels the page's fetches.
    navigator.sendBeacon('/probe/tried/' + next);
    if (next === attempts.length) frames(); else attempts[next]();
  }, 100);
</script></body></html>`;

const html = (body) => ({ body, contentType: 'text/html; charset=utf-8' });
const text = (body) => ({ body, contentType: 'text/plain' });

// One home for both starts: the second loads what the first compiled.
const home = skip ? null : mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
for (const start of ['the first start', 'a later start, its content rules compiled before']) test(`no refused top-level target is contacted, and each leaves one line: ${start}`, { skip, timeout: 180000 }, async () => {
  const plain = await startFakeRemote({
    port: 80,
    host: '::',
    config: {
      pages: {
        '/tries': html(tries()),
        '/next': text('-1'),
        '/bounce-plain': { status: 302, headers: { Location: `http://${REFUSED}/redirected` }, body: '' },
      },
    },
  });
  const next = (n) => plain.configure({ pages: { ...plain.config.pages, '/next': text(String(n)) } });
  try {
    await withProgram({
      update: null,
      loginHtml: `<!DOCTYPE html><html><body><script>window.__TESSORA_APP_READY__ = true;
        location.href = 'http://127.0.0.1/tries';</script></body></html>`,
      pages: { '/bounce': { status: 302, headers: { Location: `https://${REFUSED}/redirected` }, body: '' } },
    }, async ({ remote, program }) => {
      const lines = () => program.stderr().split('\n').filter((l) => l.startsWith('[nav-policy]'));
      await waitFor('the page of tries', () => plain.requests.some((r) => r.path === '/tries'), { timeoutMs: 60000 });
      for (const [n, attempt] of attempts.entries()) {
        next(n);
        await waitFor(`${attempt.name} tried`, () => probes(plain, 'tried').includes(String(n)));
        // The line may never come (that is checked below); the next try waits for this one.
        const expected = attempts.slice(0, n + 1).filter((a) => a.line).length;
        if (attempt.line) {
          await waitFor(`the line for ${attempt.name}`, () => lines().length >= expected, { timeoutMs: 10000 }).catch(() => {});
        }
      }
      const reached = (server) => server.requests.filter((r) => /^(elsewhere\.tessora\.test|0\.0\.0\.0)(:|$)/.test(r.host ?? ''));
      const contacts = () => [...reached(remote), ...reached(plain)].map((r) => `${r.method} ${r.host}${r.path}`);
      assert.deepEqual(contacts(), []);
      assert.deepEqual(remote.tlsNames.filter((name) => name === REFUSED), []);
      assert.deepEqual(lines(), attempts.filter((a) => a.line).map((a) => `[nav-policy] Blocked: ${a.line}`));

      // Sub-frames are not filtered: the same host loads in a frame, over https and plain http.
      next(attempts.length);
      await waitFor('the frames', () => reached(remote).length >= 1 && reached(plain).length >= 1);
      assert.deepEqual(contacts().sort(), [`GET ${REFUSED}/frame`, `GET ${REFUSED}/frame-plain`]);
      // The page that tried stayed, and no line was added.
      assert.equal(lines().length, attempts.filter((a) => a.line).length);
      assert.ok(probes(plain, 'tried').includes(String(attempts.length)));
    }, { home });
  } finally {
    await plain.close();
  }
});

// A host that an allowed host's name matches only where its first dot stands for any character.
test('a look-alike of an allowed host is refused before anything is sent to it', { skip, timeout: 120000 }, async () => {
  const lookAlike = env.productionHost.replace('.', '-');
  await withProgram({
    update: null,
    loginHtml: `<!DOCTYPE html><html><body><script>window.__TESSORA_APP_READY__ = true;
      fetch('/probe/loaded/1').finally(() => { location.href = 'https://${lookAlike}/secret?password=1'; });
      </script></body></html>`,
  }, async ({ remote, program }) => {
    // The refusal, or the request it should have kept from leaving.
    await waitFor('the refusal line', () => program.stderr().includes(`[nav-policy] Blocked: https://${lookAlike}`)
      || remote.tlsNames.includes(lookAlike), { timeoutMs: 60000 });
    assert.deepEqual(remote.tlsNames.filter((name) => name === lookAlike), []);
    assert.deepEqual(remote.requests.filter((r) => (r.host ?? '').startsWith(lookAlike)), []);
  });
});
