// image/from_path while another process of the same account swaps a folder of the path for a
// link out of the application's folders and back, as fast as it can: the program reads the
// image inside, refuses the link's target as outside, or fails to find the folder, and never
// reads the image outside.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inNamespace, withProgram, waitFor, storeFolder } from './harness.mjs';
import { uniformPng } from './png.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

// Each outcome must be seen this often before the road ends, within at most CALLS calls.
const SEEN = 300;
const CALLS = 40000;

// Inside: "<appData>/swing/picture.png", one pixel. Outside: "<home>/outside/picture.png", two by
// two, which "<appData>/away" links to.
function prepareHome() {
  const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-swap-'));
  const appData = storeFolder(home);
  mkdirSync(join(appData, 'swing'), { recursive: true });
  mkdirSync(join(home, 'outside'));
  writeFileSync(join(appData, 'swing', 'picture.png'), uniformPng(1, 1));
  writeFileSync(join(home, 'outside', 'picture.png'), uniformPng(2, 2));
  symlinkSync(join(home, 'outside'), join(appData, 'away'));
  return { home, appData };
}

// Puts the link in the folder's place and the folder back, over and over, until it is ended.
const SWAPPER = `
  const { renameSync } = require('node:fs');
  const [folder, link, parked] = process.argv.slice(1);
  for (;;) {
    renameSync(folder, parked);
    renameSync(link, folder);
    renameSync(folder, link);
    renameSync(parked, folder);
  }`;

const PAGE = `<!DOCTYPE html><html><head><title>Sign in</title></head><body><h1>Sign in</h1><script>
  window.__TESSORA_APP_READY__ = true;
  const report = (body) => fetch('/api/monitoring/ingest', { method: 'POST',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  async function readOnce(path) {
    try {
      const rid = await PageBridge.callCommand('image/from_path', { path });
      const size = await PageBridge.callCommand('image/size', { rid });
      await PageBridge.callCommand('resources/close', { rid });
      return size.width + ' x ' + size.height;
    } catch (error) {
      return String(error);
    }
  }
  window.addEventListener('load', async () => {
    try {
      const appData = await PageBridge.callCommand('path/resolve_directory', { directory: 'appData' });
      const path = appData + '/swing/picture.png';
      await report({ kind: 'ready' });
      await fetch('/go');
      const seen = {};
      let calls = 0;
      const count = (answer) => { seen[answer] = (seen[answer] ?? 0) + 1; };
      const outside = '"' + path + '" is outside the application\\'s folders; images are read only from there';
      while (calls < ${CALLS} && !((seen['1 x 1'] ?? 0) >= ${SEEN} && (seen[outside] ?? 0) >= ${SEEN})) {
        (await Promise.all(Array.from({ length: 8 }, () => readOnce(path)))).forEach(count);
        calls += 8;
      }
      await report({ kind: 'done', calls, seen, path });
    } catch (error) {
      await report({ kind: 'failed', error: String(error) });
    }
  });
</script></body></html>`;

test('a folder swapped for a link out of the application\'s folders never leads image/from_path outside',
  { skip, timeout: 900000 }, async () => {
    const { home, appData } = prepareHome();
    const pages = { '/go': { body: 'go', contentType: 'text/plain', hold: true } };
    await withProgram({ update: null, loginHtml: PAGE, pages }, async ({ remote }) => {
      const beacon = (kind) => remote.beacons.map((b) => b.json).find((b) => b?.kind === kind || b?.kind === 'failed');
      await waitFor('the page', () => beacon('ready'), { timeoutMs: 120000 });
      const swapper = spawn(process.execPath, ['-e', SWAPPER, join(appData, 'swing'), join(appData, 'away'),
        join(appData, 'parked')], { stdio: ['ignore', 'ignore', 'pipe'] });
      let swapperSaid = '';
      swapper.stderr.on('data', (d) => { swapperSaid += d; });
      try {
        remote.configure({ pages: { '/go': { body: 'go', contentType: 'text/plain' } } });
        const report = await waitFor('the calls', () => {
          if (swapper.exitCode !== null) throw new Error(`the swapper ended: ${swapperSaid}`);
          return beacon('done');
        }, { timeoutMs: 800000, intervalMs: 500 });
        assert.notEqual(report.kind, 'failed', report.error);
        console.log(`# ${report.calls} calls: ${JSON.stringify(report.seen)}`);
        assert.equal(report.seen['2 x 2'], undefined, 'the image outside was read');
        const outside = `"${report.path}" is outside the application's folders; images are read only from there`;
        // Both places were seen, so the swaps raced the calls.
        assert.ok(report.seen['1 x 1'] >= SEEN && report.seen[outside] >= SEEN, JSON.stringify(report.seen));
        // Otherwise only a folder missing, or a link met where the folder was, between the swaps.
        const cannotRead = `cannot read "${report.path}": `;
        for (const answer of Object.keys(report.seen)) {
          assert.ok(['1 x 1', outside, `${cannotRead}No such file or directory`, `${cannotRead}Not a directory`]
            .includes(answer), answer);
        }
      } finally {
        swapper.kill();
      }
    }, { home });
  });
