// The first page does not wait for the navigation filter's content rules: it loads while they are
// read from the cache folder. A top-level navigation that it asks for in that time waits until the
// rules are in, and is then filtered by them: a refused target is never contacted, an allowed one
// loads. The rules are read back from the cache folder, which a first start fills; the program
// variant holds them back once they are in until the test sends it SIGUSR2, so that the test can
// see nothing of the navigation happen before then.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, existsSync, rmSync } from 'node:fs';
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

const HELD = '[rules-hold] content rules in; navigations held until SIGUSR2';
const navLines = (run) => run.out.stderr.split('\n').filter((l) => l.startsWith('[nav-policy]'));
const heres = (server) => server.reports.filter((r) => r.name === 'here').length;

test('a navigation asked for before the content rules are in waits for them', async (t) => {
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const cache = mkdtempSync(join(tmpdir(), 'tessora-rules-cache-'));
  const env = { XDG_CACHE_HOME: cache };
  const folder = join(cache, 'com.fernwick.desktop', 'content-rules');
  // The compiled rules with the digest that lets a later start trust them.
  const cachedRules = () => {
    const names = existsSync(folder) ? readdirSync(folder) : [];
    return names.some((name) => name.startsWith('ContentRuleList-top-level-hosts-')) &&
      names.some((name) => name.startsWith('top-level-hosts-') && name.endsWith('.digest'));
  };
  let current = null;
  t.after(async () => {
    current?.kill();
    await server.close();
    wm.stop();
    rmSync(cache, { recursive: true, force: true });
  });

  // A first start compiles the rules into the cache folder, where the later ones read them back.
  server.answer('/plan', 'about:blank');
  current = h.launch(program, { env });
  await h.until('the compiled rules', cachedRules, 60000);
  current.kill();
  await current.exited;

  for (const c of cases) {
    await t.test(c.name, async () => {
      server.reports.splice(0);
      server.requests.splice(0);
      server.answer('/plan', c.target);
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
        // The rules are in, read back from the cache, and held there: the signal lets them go.
        await h.until('the rules held', () => run.out.stderr.includes(HELD), 30000);
        const released = Date.now();
        run.child.kill('SIGUSR2');
        await c.check({ server, run, released });
        assert.doesNotMatch(run.out.stderr, /content rules not installed/);
      } finally {
        run.kill();
        await run.exited;
      }
    });
  }
});
