// An admitted page that opens store after store and fills each with large values: the stores
// together stay within their bound on disk and in the program's memory, the write past it is
// refused with its error, and what was stored before stays whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inNamespace, withProgram, waitFor, storeFolder } from './harness.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

// What the stores hold together at most, on disk and in memory; the README states it.
const STORES_TOGETHER_MIB = 64;
// What a page that fills store after store leaves the program larger by, at most.
const LEFT_LOADED_MIB = 256;
const STORES = 24;
const VALUES_PER_STORE = 3;
// Each value goes in one call, below the 8 MiB of argument text a call may carry.
const VALUE_BYTES = 7000000;

const PAGE = `<!DOCTYPE html><html><head><title>Sign in</title></head><body><h1>Sign in</h1><script>
  window.__TESSORA_APP_READY__ = true;
  const report = (body) => fetch('/api/monitoring/ingest', { method: 'POST',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  const settle = (promise) => promise.then(() => 'kept', (e) => String(e));
  window.addEventListener('load', async () => {
    try {
      await report({ kind: 'ready' });
      // The test notes the program's memory before it lets the page go on.
      await fetch('/go');
      const answers = [];
      for (let store = 0; store < ${STORES}; store += 1) {
        for (let value = 0; value < ${VALUES_PER_STORE}; value += 1) {
          const letter = String.fromCharCode(97 + store);
          answers.push(await settle(PageBridge.callCommand('store/set', { path: 'filled/' + store + '.json',
            key: 'v' + value, value: letter.repeat(${VALUE_BYTES}) })));
        }
      }
      // What the first store answers once the rest were refused.
      const first = await PageBridge.callCommand('store/get', { path: 'filled/0.json', key: 'v0' });
      const kept = await PageBridge.callCommand('store/length', { path: 'filled/0.json' });
      await report({ kind: 'filled', answers, first: [first.length, first[0], first.at(-1)], kept });
    } catch (error) {
      await report({ kind: 'failed', error: String(error) });
    }
  });
</script></body></html>`;

const memory = (pid, field) => Number(new RegExp(`${field}:\\s+(\\d+) kB`)
  .exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

test('a page that fills store after store is refused past the stores\' bound, keeps what it stored and '
  + 'keeps the program\'s memory bounded', { skip, timeout: 600000 }, async () => {
  const pages = { '/go': { body: 'go', contentType: 'text/plain', hold: true } };
  await withProgram({ update: null, loginHtml: PAGE, pages }, async ({ remote, program }) => {
    const beacon = (kind) => remote.beacons.map((b) => b.json).find((b) => b?.kind === kind || b?.kind === 'failed');
    await waitFor('the page', () => beacon('ready'), { timeoutMs: 120000 });
    const before = memory(program.pid, 'VmRSS');
    // The peak from here on.
    writeFileSync(`/proc/${program.pid}/clear_refs`, '5');
    remote.configure({ pages: { '/go': { body: 'go', contentType: 'text/plain' } } });
    const report = await waitFor('the filled stores', () => beacon('filled'), { timeoutMs: 500000, intervalMs: 250 });
    assert.notEqual(report.kind, 'failed', report.error);
    const peak = memory(program.pid, 'VmHWM') - before;
    const growth = memory(program.pid, 'VmRSS') - before;
    console.log(`# the program grew by ${growth.toFixed(0)} MiB (${peak.toFixed(0)} MiB at its peak)`);
    // What the stores leave loaded: their texts, the one store in use parsed, and what the
    // allocator keeps of the calls' large blocks; the README states it.
    assert.ok(growth < LEFT_LOADED_MIB, `the program grew by ${growth} MiB`);

    // Every change is kept until the bound, and every one after it is refused with its error.
    const refusal = (i) => `cannot write store "filled/${Math.floor(i / VALUES_PER_STORE)}.json": the stores `
      + `together would hold more than ${STORES_TOGETHER_MIB} MiB; the change is not kept`;
    const kept = report.answers.findIndex((answer) => answer !== 'kept');
    assert.ok(kept > 0, `the first refusal came at ${kept}`);
    assert.ok(kept * VALUE_BYTES <= STORES_TOGETHER_MIB * 1024 * 1024, `${kept} values kept`);
    assert.ok((kept + 1) * VALUE_BYTES > STORES_TOGETHER_MIB * 1024 * 1024 - STORES * 4096, `${kept} values kept`);
    assert.deepEqual(report.answers.slice(kept), report.answers.slice(kept).map((_, i) => refusal(kept + i)));

    // What was kept is whole, in the program and on disk; nothing refused reached a file.
    assert.deepEqual(report.first, [VALUE_BYTES, 'a', 'a']);
    assert.equal(report.kept, VALUES_PER_STORE);
    const folder = join(storeFolder(program.home), 'filled');
    const files = readdirSync(folder).sort();
    let onDisk = 0;
    for (const file of files) {
      const text = readFileSync(join(folder, file), 'utf8');
      onDisk += text.length;
      const store = Number(file.split('.')[0]);
      const values = Object.entries(JSON.parse(text));
      const expected = Math.min(VALUES_PER_STORE, kept - store * VALUES_PER_STORE);
      assert.equal(values.length, expected, file);
      for (const [, value] of values) assert.ok(value === String.fromCharCode(97 + store).repeat(VALUE_BYTES), file);
    }
    assert.equal(files.length, Math.ceil(kept / VALUES_PER_STORE));
    assert.ok(onDisk <= STORES_TOGETHER_MIB * 1024 * 1024, `${onDisk} bytes on disk`);
  });
});
