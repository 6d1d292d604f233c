// The road harness itself: the private namespaces keep what is mounted below the folders they
// carry over from the real /tmp, and key presses reach the program's visible window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { inNamespace, env, repo, withProgram, pressKeys, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const run = promisify(execFile);

// Each way a test enters namespaces of its own, started again from inside this one. The folder it
// is started in lies under /tmp, and so is carried over into the new namespace's /tmp.
const entries = [
  {
    name: 'the roads\' namespace',
    command: (folder) => [join(repo, 'tests/e2e/hermetic/in-namespace.sh'), join(folder, 'hosts'),
      join(env.pki, 'ca.pem'), '--'],
  },
  { name: 'the window tests\' namespace', command: () => [join(repo, 'tests/e2e/support/loopback-only.sh')] },
];

test('a small file system mounted below a folder carried into a namespace is there inside it', { skip }, async () => {
  for (const entry of entries) {
    const folder = mkdtempSync(join(tmpdir(), 'tessora-e2e-mounts-'));
    writeFileSync(join(folder, 'hosts'), '127.0.0.1 localhost\n');
    const small = join(folder, 'small');
    mkdirSync(small);
    await run('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', small]);
    try {
      const marker = `written outside, ${entry.name}`;
      writeFileSync(join(small, 'marker'), marker);
      const [program, ...args] = entry.command(folder);
      // The new namespace is entered afresh, not taken for the one this test runs in.
      const fresh = { ...process.env };
      delete fresh.TESSORA_IN_NAMESPACE;
      delete fresh.TESSORA_LOOPBACK_ONLY;
      // The file system that the folder's path reaches inside: its type and size, and the marker.
      const { stdout } = await run(program, [...args, 'sh', '-c',
        'stat -f -c "%T %b %S" "$1" && cat "$1/marker"', 'sh', small],
      { cwd: folder, env: fresh }).catch((error) => assert.fail(`${entry.name}: ${error.stderr || error.message}`));
      const [filesystem, seen] = stdout.split('\n');
      const [type, blocks, blockSize] = filesystem.split(' ');
      assert.deepEqual({ type, bytes: blocks * blockSize, seen },
        { type: 'tmpfs', bytes: 64 * 1024, seen: marker }, `${entry.name}: ${stdout}`);
    } finally {
      await run('umount', [small]);
      rmSync(folder, { recursive: true, force: true });
    }
  }
});

// A ready sign-in page that reports each key it is given.
const REPORTS_KEYS = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<input id="name" autofocus>
<script>
  window.__TESSORA_APP_READY__ = true;
  addEventListener('keydown', (e) => fetch('/probe/key/' + encodeURIComponent(e.key)));
  fetch('/probe/loaded/yes');
</script></body></html>`;

test('key presses go to the program\'s visible window and reach the page', { skip, timeout: 120000 },
  () => withProgram({ update: null, loginHtml: REPORTS_KEYS }, async ({ display, remote }) => {
    await waitFor('the sign-in page', () => probes(remote, 'loaded').length, { timeoutMs: 45000 });
    const xenv = { ...process.env, DISPLAY: display };
    const windowId = await pressKeys(display, 'a', 'b');
    const { stdout: info } = await run('xwininfo', ['-id', windowId], { env: xenv });
    assert.match(info, /Map State: IsViewable/);
    const [, width, height] = /Width: (\d+)[\s\S]*Height: (\d+)/.exec(info).map(Number);
    assert.ok(width > 100 && height > 100, `the keys went to a ${width} × ${height} window`);
    const { stdout: active } = await run('xdotool', ['getactivewindow'], { env: xenv });
    assert.equal(active.trim(), windowId);
    await waitFor('both keys on the page', () => probes(remote, 'key').join('') === 'ab', { timeoutMs: 20000 });
  }));
