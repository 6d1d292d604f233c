// The real program's main window under Xvfb: window facts, menu, page scripts, the local origin,
// the page bridge with its gate and events, and the navigation filter. One program run walks
// through the probe pages; each step is a sub-test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './support/harness.mjs';

const ACL = (key) => `Command ${key} not allowed by ACL`;

test('main window of the probe build', async (t) => {
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const program = h.launch('tessora_probe');
  t.after(async () => { program.kill(); await server.close(); wm.stop(); });
  let windowId;

  await t.test('one window "main" titled Tessora, maximised, with the platform menu', async () => {
    const [, report] = await program.waitForOutput(/WINDOW-REPORT (.*)/);
    const windows = JSON.parse(report);
    assert.equal(windows.length, 1);
    const [main] = windows;
    assert.equal(main.title, 'Tessora');
    assert.equal(main.resizable, true);
    assert.equal(main.decorated, true);
    assert.deepEqual(main.menu.map((m) => m.title), ['File', 'Edit', 'Window', 'Help']);
    assert.deepEqual(main.menu[0].entries, ['Close', 'Exit']);
    assert.deepEqual(main.menu[1].entries, ['Undo', 'Redo', '-', 'Cut', 'Copy', 'Paste', 'Select All']);
    assert.deepEqual(main.menu[2].entries, ['Minimize', 'Maximize', 'Close']);
    assert.deepEqual(main.menu[3].entries, ['About Tessora']);
    windowId = await h.findWindow('Tessora');
    await server.waitFor('remote');
    // The window manager marks the window maximised once it has handled the mapping.
    const maximised = (state) => /_NET_WM_STATE_MAXIMIZED_VERT/.test(state) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(state);
    const props = await h.until('the maximised window', () => {
      const state = h.x('xprop', '-id', windowId, '_NET_WM_STATE');
      return maximised(state) && state;
    }).catch(() => h.x('xprop', '-id', windowId, '_NET_WM_STATE'));
    assert.match(props, /_NET_WM_STATE_MAXIMIZED_VERT/);
    assert.match(props, /_NET_WM_STATE_MAXIMIZED_HORZ/);
    assert.equal(program.out.stderr.includes('[menu]'), false, program.out.stderr);
  });

  await t.test('a remote page without a background of its own shows the webview\'s default white', async () => {
    await server.waitFor('remote');
    // The remote probe page sets no background: what shows there is the webview's own.
    const info = h.x('xwininfo', '-id', windowId);
    const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    const [x, y] = [field('Absolute upper-left X') + 24, field('Absolute upper-left Y') + field('Height') - 24];
    const sample = () => h.x('import', '-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-');
    const white = /\(255,255,255\)/;
    // A loaded machine paints late: wait for the colour, never for a fixed time.
    await h.until('the page area drawn white', () => white.test(sample())).catch(() => {});
    assert.match(sample(), white);
  });

  await t.test('page scripts run in order before the document\'s own scripts, not in frames', async () => {
    const local = (await server.waitFor('local')).value;
    const remote = (await server.waitFor('remote')).value;
    const frame = (await server.waitFor('frame')).value;
    assert.deepEqual(local.order, [1, 2, 3, 4, 5]);
    assert.deepEqual(remote.order, [1, 2, 3, 4, 5]);
    assert.equal(frame.order, null);
  });

  await t.test('the local origin keeps storage, fetches remote origins and serves the page-API module', async () => {
    const local = (await server.waitFor('local')).value;
    assert.equal(local.origin, 'tessora://tessora.localhost');
    assert.deepEqual(local.storage, { local: 'v', session: 's', fetch: 'hello\n' });
    assert.equal(local.module, 'function');
    assert.deepEqual(local.version, { value: '0.4.28' });
  });

  await t.test('the bridge: read-only globals, the gate\'s refusals and the router', async () => {
    const local = (await server.waitFor('local')).value;
    const remote = (await server.waitFor('remote')).value;
    for (const page of [local, remote]) {
      assert.deepEqual(page.capture, { error: ACL('capture_window') });
      // Admitted and routed: the update check answers with the updater's own error (no network).
      assert.ok(page.check.error && !page.check.error.includes('not allowed'), JSON.stringify(page.check));
    }
    // Granted by the table, but the tray group is not served on this platform.
    assert.deepEqual(local.unknownGroup, { error: 'Command tray/set_title not found' });
    assert.deepEqual(remote.bridge, { writable: false, configurable: false });
    assert.deepEqual(remote.api, { writable: false, configurable: false });
    assert.deepEqual(remote.stillNative, { value: 'Tessora' });
    assert.deepEqual(remote.members, []);
    assert.deepEqual(remote.title, { value: 'Tessora' });
    assert.deepEqual(remote.maximized, { value: true });
    assert.deepEqual(remote.notGranted, { error: ACL('window/set_title') });
    assert.deepEqual(remote.staleCall, {
      before: { value: 'Tessora' },
      after: { error: 'the document that made this call has been replaced' },
    });
    // PageApi over the real plugins and the shell's event group.
    assert.deepEqual(remote.storeTrip, { get: { a: 1 }, missing: null, has: true, length: 1 });
    assert.equal(remote.ping.event, 'e2e-ping');
    assert.deepEqual(remote.ping.payload, { n: 1 });
  });

  await t.test('calls made together each get their own answer, whatever the page does to JSON.parse', async () => {
    const { together, afterForgery, cycle } = (await server.waitFor('concurrent')).value;
    const expected = [
      { value: 'Tessora' },
      { value: 'Tessora' },
      { error: ACL('capture_window') },
      { error: 'store commands need a "path"' },
      { value: { a: 1 } },
    ];
    assert.equal(together.length, 50);
    together.forEach((answer, i) => assert.deepEqual(answer, expected[i % expected.length], `call ${i}`));
    assert.deepEqual(afterForgery, { value: true });
    assert.match(cycle.error, /^TypeError: /);
  });

  await t.test('a frame of a non-admitted origin inside an admitted page can call nothing', async () => {
    const frame = (await server.waitFor('frame')).value;
    assert.equal(frame.href, 'http://127.0.0.1:3000/frame.html');
    assert.deepEqual(frame.version, { error: ACL('app/version') });
    assert.equal(frame.listen, ACL('event/listen'));
  });

  await t.test('picking About Tessora publishes show-about-tessora to the page', async () => {
    await server.waitFor('listening');
    h.keys(windowId, 'alt+h', 'Down', 'Return');
    const about = await server.waitFor('about');
    assert.deepEqual(about.value, { event: 'show-about-tessora', payload: null, count: 1 });
  });

  await t.test('restored, the page area is 1280 × 900 and cannot shrink below 1024 × 700', async () => {
    h.keys(windowId, 'alt+w', 'x');
    const lastSize = () => server.reports.filter((r) => r.name === 'size').map((r) => r.value).at(-1);
    await h.until('the restored window', () => !/MAXIMIZED/.test(h.x('xprop', '-id', windowId, '_NET_WM_STATE'))
      && lastSize()?.width === 1280 && lastSize()?.height === 900).catch(() => {});
    assert.deepEqual(lastSize(), { width: 1280, height: 900 });
    assert.doesNotMatch(h.x('xprop', '-id', windowId, '_NET_WM_STATE'), /MAXIMIZED/);
    const hints = h.x('xprop', '-id', windowId, 'WM_NORMAL_HINTS');
    const [, minW, minH] = hints.match(/minimum size: (\d+) by (\d+)/);
    assert.equal(Number(minW), 1024);
    assert.ok(Number(minH) >= 700 && Number(minH) < 760, hints);  // 700 plus the menu bar
    h.screenshot('probe-restored.png');
  });

  await t.test('navigation: a refused target keeps the document and leaves one line', async () => {
    h.keys(windowId, 'alt+h', 'Down', 'Return');  // the second pick sends the page onwards
    const second = await server.waitFor('about');
    assert.ok(second);
    const subframe = (await server.waitFor('subframe')).value;
    assert.deepEqual(subframe, { loaded: true, newWindow: null });
    const after = (await server.waitFor('after-blocked')).value;
    assert.equal(after.href, 'http://localhost:3000/navigate.html');
    const ip = (await server.waitFor('ip')).value;
    assert.equal(ip.href, 'http://127.0.0.1:3000/remote-as-ip.html');
    assert.deepEqual(ip.check, { error: ACL('check_for_update') });
    const lines = program.out.stderr.split('\n').filter((l) => l.startsWith('[nav-policy]'));
    assert.deepEqual(lines, ['[nav-policy] Blocked: http://127.0.0.2']);
  });

  await t.test('closing the window ends the run with status 0', async () => {
    h.keys(windowId, 'alt+f', 'c');
    const { code } = await h.within(program.exited, 60000, { code: 'timeout' });
    assert.equal(code, 0);
  });
});
