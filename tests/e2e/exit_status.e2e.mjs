// Exit statuses of the real program: a normal close ends with 0; every start-up failure ends
// with 101 and its report on standard error, before any window is shown. The failures are
// injected by test-only builds of the same sources, never by arguments or the environment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './support/harness.mjs';

const failures = [
  { program: 'tessora_refused_context_thread',
    stderr: /unable to create thread with 8MiB stack: \S/ },
  { program: 'tessora_failing_context',
    stderr: /thread 'tessora-context' failed: .+\n(.|\n)*the generated application context failed during its creation\n/ },
  { program: 'tessora_failing_plugin',
    stderr: /^error while running the desktop application: injected plugin initialisation failure\n/m },
  { program: 'tessora_failing_hook',
    stderr: /Failed to setup app: error encountered during setup hook: injected start-up failure\n/ },
  { program: 'tessora_unbuildable_window',
    stderr: /^failed to build main window: a window needs a label\n/m },
];

test('start-up failures end with status 101 and their report, without a window', async (t) => {
  const wm = await h.startWindowManager();
  t.after(() => wm.stop());
  for (const failure of failures) {
    await t.test(failure.program, async () => {
      const program = h.launch(failure.program);
      const ended = await h.within(program.exited, 60000, null);
      program.kill();
      assert.ok(ended, 'the program did not end');
      assert.equal(ended.code, 101, program.out.stderr);
      assert.match(program.out.stderr, failure.stderr);
      await assert.rejects(h.findWindow('Tessora', 300));
    });
  }
});

test('the real program shows the wrapper page maximised and ends with 0 when closed', async (t) => {
  const wm = await h.startWindowManager();
  const program = h.launch('tessora');
  t.after(() => { program.kill(); wm.stop(); });
  const windowId = await h.findWindow('Tessora');
  const maximised = /MAXIMIZED_VERT.*MAXIMIZED_HORZ|MAXIMIZED_HORZ.*MAXIMIZED_VERT/;
  await h.until('the maximised window', () => maximised.test(h.x('xprop', '-id', windowId, '_NET_WM_STATE'))).catch(() => {});
  assert.match(h.x('xprop', '-id', windowId, '_NET_WM_STATE'), maximised);
  const file = h.screenshot('main-window-wrapper.png');
  assert.ok(file.endsWith('.png'));
  assert.doesNotMatch(program.out.stderr, /\[nav-policy\]|\[menu\]/);
  h.keys(windowId, 'alt+f', 'c');
  const ended = await h.within(program.exited, 60000, null);
  assert.ok(ended, 'the program did not end');
  assert.equal(ended.code, 0, program.out.stderr);
});

test('a restart that cannot start the program again ends with 101 and says why', async (t) => {
  // A copy of the program that can no longer be executed once it runs: starting it again fails.
  const dir = mkdtempSync(join(tmpdir(), 'restart-probe-'));
  copyFileSync(join(h.programDir, 'tessora_restart_probe'), join(dir, 'tessora_restart_probe'));
  chmodSync(join(dir, 'tessora_restart_probe'), 0o755);
  symlinkSync(join(h.programDir, 'web-extensions'), join(dir, 'web-extensions'));
  const env = {};
  for (const [name, folder] of [['HOME', 'home'], ['XDG_DATA_HOME', 'data'], ['XDG_CACHE_HOME', 'cache'],
    ['XDG_CONFIG_HOME', 'config'], ['XDG_RUNTIME_DIR', 'runtime']]) {
    env[name] = join(dir, folder);
    mkdirSync(env[name], { mode: 0o700 });
  }
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const program = h.launch('tessora_restart_probe', { dir, env });
  t.after(async () => {
    program.kill();
    await program.exited;
    await server.close();
    wm.stop();
    // Its web processes may still be writing there for a while after it has ended.
    await h.until('the restart probe\'s folder removed', () => {
      try {
        rmSync(dir, { recursive: true, force: true });
        return true;
      } catch {
        return false;
      }
    }, 60000);
  });
  await server.waitFor('ready');
  chmodSync(join(dir, 'tessora_restart_probe'), 0o644);
  server.answer('/restart-now', 'go');
  const ended = await h.within(program.exited, 60000, null);
  assert.ok(ended, 'the program did not end');
  assert.equal(ended.code, 101, program.out.stderr);
  assert.match(program.out.stderr, /^failed to restart the program: .*Permission denied/m);
});
