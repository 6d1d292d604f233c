// The first page does not wait for the navigation filter's content rules: it loads while they are
// read from the cache folder. A top-level navigation that it asks for in that time waits until the
// rules are in, and is then filtered by them: a refused target is never contacted, an allowed one
// loads. The test holds the rules back itself: the compiled rule file in the cache folder is
// replaced by a named pipe, which the program's check of the cached file waits on until the test
// opens it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { constants, mkdtempSync, openSync, closeSync, readdirSync, existsSync, unlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './support/harness.mjs';

const program = 'tessora_early_navigation';

const cases = [
  {
    name: 'a refused target is refused by the rules, and nothing reaches it',
    target: 'http://127.0.0.2:3000/blocked.html?secret=1',
    async check({ server, run }) {
      await h.until('the refusal line', () => navLines(run).length > 0, 30000);
      // The page stays; by its next report the refused load has long been decided.
      const ticks = heres(server);
      await h.until('the page still there', () => heres(server) > ticks + 2, 30000);
      assert.deepEqual(navLines(run), ['[nav-policy] Blocked: http://127.0.0.2']);
      assert.deepEqual(server.requests.filter((r) => r.host?.startsWith('127.0.0.2')), []);
    },
  },
  {
    name: 'an allowed target loads once the rules are in, not before',
    target: 'http://localhost:3000/blank.html?early=1',
    async check({ server, run, released }) {
      const loaded = await h.until('the allowed page', () => server.requests.find((r) => r.path === '/blank.html'), 30000);
      assert.ok(loaded.at >= released, `requested ${released - loaded.at} ms before the rules were let in`);
      assert.deepEqual(navLines(run), []);
    },
  },
  {
    // The refused navigation is dropped for the later one before either is decided.
    name: 'of two navigations asked for in turn, the later one goes on; the refused earlier one never leaves',
    target: 'http://127.0.0.2:3000/blocked.html?secret=1 http://localhost:3000/blank.html?second=1',
    async check({ server, run, released }) {
      const loaded = await h.until('the allowed page', () => server.requests.find((r) => r.path === '/blank.html'), 30000);
      assert.ok(loaded.at >= released, `requested ${released - loaded.at} ms before the rules were let in`);
      assert.deepEqual(server.requests.filter((r) => r.host?.startsWith('127.0.0.2')), []);
      assert.deepEqual(navLines(run), []);
    },
  },
];

const RECOMPILED = '[nav-policy] cached content rules did not check out and were compiled again';
const navLines = (run) => run.out.stderr.split('\n').filter((l) => l.startsWith('[nav-policy]') && l !== RECOMPILED);
const heres = (server) => server.reports.filter((r) => r.name === 'here').length;

// The cached rules are read only as regular files, never waiting, so a named pipe no longer holds
// them back; until the program offers another way to hold them, this test cannot run.
const held =
  'the cached content rules can no longer be held back from outside the program (a named pipe is refused, not waited on)';

test('a navigation asked for before the content rules are in waits for them', { skip: held }, async (t) => {
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const cache = mkdtempSync(join(tmpdir(), 'tessora-rules-cache-'));
  const env = { XDG_CACHE_HOME: cache };
  const folder = join(cache, 'com.fernwick.desktop', 'content-rules');
  const ruleFile = () => (existsSync(folder) ? readdirSync(folder) : [])
    .filter((name) => name.startsWith('ContentRuleList-top-level-hosts-')).map((name) => join(folder, name))[0];
  let current = null;
  t.after(async () => {
    current?.kill();
    await server.close();
    wm.stop();
    rmSync(cache, { recursive: true, force: true });
  });

  // A first start compiles the rules into the cache folder: their file name is known from then on.
  server.answer('/plan', 'about:blank');
  current = h.launch(program, { env });
  const file = await h.until('the compiled rules', ruleFile, 60000);
  current.kill();
  await current.exited;

  for (const c of cases) {
    await t.test(c.name, async () => {
      server.reports.splice(0);
      server.requests.splice(0);
      server.answer('/plan', c.target);
      unlinkSync(file);
      h.x('mkfifo', file);
      const run = h.launch(program, { env });
      current = run;
      try {
        // The first page is up, has asked for its navigations and is still there a while later.
        const targets = c.target.split(' ');
        const asked = await server.waitFor(targets.length > 1 ? 'asked again' : 'asked');
        assert.equal(asked.value, targets.at(-1));
        const paths = targets.map((t) => new URL(t).pathname);
        const targetRequests = () => server.requests.filter((r) => paths.includes(r.path));
        const waited = heres(server) + 3;
        await h.until('the page waiting', () => heres(server) >= waited || targetRequests().length > 0, 30000);
        // Nothing of the navigation has happened yet: no request, no decision of the filter.
        assert.deepEqual(targetRequests(), []);
        assert.deepEqual(navLines(run), []);
        // Opening the pipe lets the check go on; it finds nothing there, and the rules are
        // compiled again.
        const released = Date.now();
        const pipe = await h.until('the webview reading the rules', () => {
          try {
            return openSync(file, constants.O_WRONLY | constants.O_NONBLOCK);
          } catch {
            return null;
          }
        }, 30000);
        closeSync(pipe);
        await c.check({ server, run, released });
        assert.doesNotMatch(run.out.stderr, /content rules not installed/);
        assert.ok(run.out.stderr.includes(RECOMPILED), run.out.stderr);
      } finally {
        run.kill();
        await run.exited;
      }
    });
  }
});
