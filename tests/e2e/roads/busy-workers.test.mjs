// What still answers when pages keep the shell's workers busy: drawings that take minutes to render
// handed over as images are refused at once (the store keeps answering), and a page's process/exit
// ends the program even while every worker is held by a call that never ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { inNamespace, env, withProgram, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

// 2048 × 2048 (inside every size bound), about 1.2 KB, eight levels of four nested references:
// its drawing grows fourfold with each level (seven levels take more than a minute), yet it stays
// under the drawing library's own limit on references, which refuses deeper ones at once.
function nestedDrawing(levels = 8) {
  // Each copy of the innermost shape covers the whole picture, half transparent.
  let defs = '<rect id="l0" width="2048" height="2048" fill-opacity="0.5"/>';
  for (let i = 1; i <= levels; i += 1) defs += `<g id="l${i}">${`<use xlink:href="#l${i - 1}"/>`.repeat(4)}</g>`;
  return '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
    + `width="2048" height="2048"><defs>${defs}</defs><use xlink:href="#l${levels}"/></svg>`;
}

const probe = `function probe(what, value) { fetch('/probe/' + what + '/' + encodeURIComponent(value)); }
  const settle = (promise) => Promise.resolve(promise).then(
    (value) => 'ok ' + JSON.stringify(value ?? null), (error) => 'error ' + error);`;

// Keeps a value in a store, hands eight drawings over at once, then reads the value back; once
// /leave-now answers, ends the program with status 7.
const DRAWINGS_THEN_EXIT = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  (async () => {
    const store = await PageApi.openStore('desk.json', { autoSave: true });
    await store.set('chair', 3);
    const bytes = [...new TextEncoder().encode(await (await fetch('/drawing.svg')).text())];
    for (let i = 0; i < 8; i += 1) {
      settle(PageBridge.callCommand('image/from_bytes', { bytes })).then((seen) => probe('drawing', seen));
    }
    probe('store', await settle(store.get('chair')));
    await fetch('/leave-now');
    PageBridge.callCommand('process/exit', { code: 7 });
  })().catch((e) => probe('failed', String(e)));
</script></body></html>`;

// Sends many calls of the program variant's command that never ends, so that every worker is
// held; once /leave-now answers, ends the program with status 7.
const HOLD_WORKERS_THEN_EXIT = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  for (let i = 0; i < 64; i += 1) PageBridge.callCommand('install_update_and_restart').catch(() => {});
  fetch('/leave-now').then(() => PageBridge.callCommand('process/exit', { code: 7 }));
</script></body></html>`;

const heldLeave = { '/leave-now': { status: 200, body: 'go', contentType: 'text/plain', hold: true } };

async function leaveAndEnd(remote, program) {
  let ended = null;
  program.exited.then((e) => { ended = e; });
  remote.configure({ pages: { '/leave-now': { status: 200, body: 'go', contentType: 'text/plain' } } });
  await waitFor('the program to end after process/exit', () => ended, { timeoutMs: 60000 });
  assert.deepEqual(ended, { code: 7, signal: null }, `stderr:\n${program.stderr().slice(-4000)}`);
}

test('eight drawings that take minutes to render are refused at once, the store answers, and exit ends the program',
  { skip, timeout: 240000 },
  () => withProgram({
    update: null,
    loginHtml: DRAWINGS_THEN_EXIT,
    pages: { ...heldLeave, '/drawing.svg': { status: 200, body: nestedDrawing(), contentType: 'text/plain' } },
  }, async ({ remote, program }) => {
    const drawings = await waitFor('an answer to each of the eight drawings', () => {
      assert.deepEqual(probes(remote, 'failed'), []);
      const seen = probes(remote, 'drawing');
      return seen.length === 8 && seen;
    }, { timeoutMs: 120000 });
    assert.deepEqual([...new Set(drawings)],
      ['error the bytes are not an image this shell can read: only PNG and ICO images are read']);
    const [stored] = await waitFor('the store to answer', () => probes(remote, 'store').length && probes(remote, 'store'),
      { timeoutMs: 30000 });
    assert.equal(stored, 'ok 3');
    await leaveAndEnd(remote, program);
  }));

test('process/exit ends the program while every worker is held by a call that never ends',
  { skip, timeout: 240000 },
  () => withProgram({ update: null, loginHtml: HOLD_WORKERS_THEN_EXIT, pages: heldLeave },
    async ({ remote, program }) => {
      // The variant says how many workers the shell has as each call takes one.
      await waitFor('every worker to be held', () => {
        const held = [...program.stderr().matchAll(/\[long command\] holds a worker of (\d+)/g)];
        return held.length > 0 && held.length >= Number(held[0][1]);
      }, { timeoutMs: 120000 });
      await leaveAndEnd(remote, program);
    }, { program: join(dirname(env.program), 'tessora_long_command') }));
