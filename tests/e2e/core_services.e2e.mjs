// The shell's core services through the real program: a local page calls every granted command
// once and the argument errors that matter, drives a page-built menu bar and context menu, finds
// its objects gone after it navigates, and opens the print dialog, which the user cancels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, renameSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as h from './support/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const grantedKeys = [...readFileSync(resolve(here, '../../config/granted_commands.hpp'), 'utf8')
  .matchAll(/\{"([a-z_]+(?:\/[a-z_]+)?)", \d+\}/g)].map((m) => m[1]);
const IDENTIFIER = 'com.fernwick.desktop';
const notSupported = (key) => `${key} is not supported on this platform`;

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const isPoint = (v) => isNumber(v?.x) && isNumber(v?.y);
const isSize = (v) => isNumber(v?.width) && v.width > 0 && isNumber(v?.height) && v.height > 0;
const isBool = (v) => typeof v === 'boolean';
const screen = (m) => m && m.size.width === 1920 && m.size.height === 1080 && m.scaleFactor === 1
  && isPoint(m.position) && isSize(m.workArea.size);

// The visible top-level windows that the toolkit marks as popup menus, or null when none is.
function shownPopupMenus() {
  let ids;
  try {
    ids = h.x('xdotool', 'search', '--onlyvisible', '--maxdepth', '1', '--name', '').split('\n').filter(Boolean);
  } catch {
    return null;  // none visible
  }
  const menus = ids.filter((id) => {
    try {
      return /_NET_WM_WINDOW_TYPE_POPUP_MENU/.test(h.x('xprop', '-id', id, '_NET_WM_WINDOW_TYPE'));
    } catch {
      return false;  // gone meanwhile
    }
  });
  return menus.length ? menus : null;
}

// Whether two pictures of the same size have the same pixels.
function samePixels(a, b) {
  try {
    execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// A screenshot for a person once `windowId` has been drawn: two pictures of it in a row agree.
async function settledScreenshot(windowId, name) {
  h.screenshot(name);  // makes the folder
  const last = join(h.screenshotDir, `${name}.window.png`);
  const next = join(h.screenshotDir, `${name}.next.png`);
  execFileSync('import', ['-window', windowId, last]);
  await h.until(`${name}: the window drawn`, () => {
    execFileSync('import', ['-window', windowId, next]);
    const settled = samePixels(last, next);
    renameSync(next, last);
    return settled;
  });
  h.screenshot(name);
}

// What each key answers: a value to compare, a test of the value, or an error (text or test).
function expectations({ appData, bar, maximizedBefore }) {
  const value = (v) => ({ value: v });
  const check = (fn) => ({ check: fn });
  const error = (e) => ({ error: e });
  const admittedError = error((e) => !/not allowed|not supported|not found/.test(e));
  const table = {
    check_for_update: admittedError,
    install_update_and_restart: admittedError,
    'app/version': value('0.4.28'),
    'app/name': value('Tessora'),
    'app/identifier': value(IDENTIFIER),
    'app/shell_version': check((v) => /^\d+\.\d+\.\d+/.test(v)),
    'app/bundle_type': value('nsis'),
    'app/supports_multiple_windows': value(true),
    'app/register_listener': check(isNumber),
    'app/remove_listener': value(null),
    'event/listen': check(isNumber),
    'event/emit': value(null),
    'event/emit_to': value(null),
    'event/unlisten': value(null),
    'path/resolve_directory': value(appData),
    'path/resolve': value(join(process.cwd(), 'b')),
    'path/normalize': value('/a/c'),
    'path/join': value('/x/y/z.txt'),
    'path/dirname': value('/x'),
    'path/extname': value('txt'),
    'path/basename': value('y.txt'),
    'path/is_absolute': value(true),
    'image/from_bytes': check(isNumber),
    'image/new': check(isNumber),
    'image/from_path': check(isNumber),
    'image/rgba': value([255, 0, 0, 255, 0, 255, 0, 255]),
    'image/size': value({ width: 3, height: 2 }),
    'menu/new': value(bar),
    'menu/append': value(null),
    'menu/prepend': value(null),
    'menu/insert': value(null),
    'menu/items': check((v) => v.map((i) => i.kind).join() === 'Icon,Predefined,MenuItem,Check'),
    'menu/remove': value(null),
    'menu/remove_at': check((v) => v.kind === 'Icon' && v.id === 'probe-icon'),
    'menu/get': check((v) => v.kind === 'Check' && v.id === 'probe-check'),
    'menu/text': value('Probe item'),
    'menu/set_text': value(null),
    'menu/is_enabled': value(true),
    'menu/set_enabled': value(null),
    'menu/set_accelerator': value(null),
    'menu/is_checked': value(true),
    'menu/set_checked': value(null),
    'menu/set_icon': value(null),
    'menu/create_default': check((v) => isNumber(v.rid) && typeof v.id === 'string'),
    'menu/set_as_app_menu': value(null),
    'menu/set_as_window_menu': value({ rid: bar.rid, kind: 'Menu', id: 'probe-bar' }),
    'resources/close': value(null),
    'webview/get_all_webviews': value([{ label: 'main', windowLabel: 'main' }]),
    'webview/webview_position': check((v) => v.x === 0 && v.y > 0),  // below the menu bar
    'webview/webview_size': check(isSize),
    'webview/internal_toggle_devtools': value(null),
    'window/available_monitors': check((v) => v.length === 1 && screen(v[0])),
    'window/current_monitor': check(screen),
    'window/primary_monitor': check(screen),
    'window/monitor_from_point': check(screen),
    'window/cursor_position': check(isPoint),
    'window/get_all_windows': value(['main']),
    'window/inner_position': check(isPoint),
    'window/outer_position': check(isPoint),
    'window/inner_size': check(isSize),
    'window/outer_size': check(isSize),
    'window/scale_factor': value(1),
    'window/theme': value('light'),
    'window/title': value('Tessora'),
    'window/is_maximized': value(maximizedBefore),
    'window/internal_toggle_maximize': value(null),
    'shell/open': error('opening "file:" addresses is not allowed: only http, https, mailto and tel links open'),
  };
  for (const key of ['window/activity_name', 'window/scene_identifier',
    'menu/set_as_windows_menu_for_nsapp', 'menu/set_as_help_menu_for_nsapp']) {
    table[key] = error(notSupported(key));
  }
  for (const key of grantedKeys) {
    if (key in table) continue;
    if (key.startsWith('window/is_')) table[key] = check(isBool);
    else if (key.startsWith('tray/')) table[key] = error(`Command ${key} not found`);
    else if (key.startsWith('store/')) table[key] = check(() => true);
    // Served by other parts of the shell: a real answer or, where not yet served, "not supported".
    else if (key.startsWith('notification/') || key.startsWith('updater/')) {
      table[key] = { any: (o) => !('error' in o) || !/not allowed/.test(o.error) };
    }
  }
  return table;
}

test('core services of the shell through a local page', async (t) => {
  const profile = h.newProfile('core-probe-');
  const { home, data } = profile;
  mkdirSync(join(data, IDENTIFIER), { recursive: true });
  execFileSync('convert', ['-size', '5x4', 'xc:red', join(data, IDENTIFIER, 'probe-icon.png')]);
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const program = h.launch('tessora_core_probe', { profile });
  t.after(async () => { program.kill(); await program.exited; await server.close(); wm.stop(); profile.remove(); });
  const failed = server.waitFor('failure', 120000).then((f) => { throw new Error(f.value); });
  const next = (name) => Promise.race([server.waitFor(name, 60000), failed]);

  const probe = (await next('core-keys')).value;
  const windowId = await h.findWindow('Tessora');

  await t.test('every granted key is called once and answers', () => {
    // Called later, each by a step of its own below.
    const later = ['menu/popup', 'webview/print', 'process/exit', 'process/restart'];
    const uncalled = grantedKeys.filter((k) => !(k in probe.results) && !later.includes(k));
    assert.deepEqual(uncalled, []);
    const table = expectations(probe);
    for (const [key, expected] of Object.entries(table)) {
      const got = probe.results[key];
      const seen = `${key}: ${JSON.stringify(got)}`;
      assert.ok(got, `${key} was not called`);
      if (expected.any) assert.ok(expected.any(got), seen);
      else if ('error' in expected) {
        assert.ok('error' in got, seen);
        if (typeof expected.error === 'function') assert.ok(expected.error(got.error), seen);
        else assert.equal(got.error, expected.error, seen);
      } else {
        assert.ok(!('error' in got), seen);
        if ('check' in expected) assert.ok(expected.check(got.value), seen);
        else assert.deepEqual(got.value, expected.value, seen);
      }
    }
    // The page area starts inside the window's frame and below its menu bar.
    const [inner, outer, page] = ['window/inner_position', 'window/outer_position', 'webview/webview_position']
      .map((key) => probe.results[key].value);
    assert.ok(inner.x - outer.x >= page.x && inner.y - outer.y >= page.y,
      `page area at ${JSON.stringify(inner)}, window at ${JSON.stringify(outer)}, page in the window at ${JSON.stringify(page)}`);
    assert.equal(probe.pinged, 2, 'emit and emit_to both reach the page');
    assert.equal(probe.toggled, !probe.maximizedBefore, 'internal_toggle_maximize toggles');
  });

  await t.test('bad arguments get clear errors', () => {
    const { errors } = probe;
    const expected = {
      escape: '"../../../.ssh/id_ed25519" leads out of the appData folder',
      absolute: '"/etc/passwd" is absolute; give a path inside the folder',
      joinText: 'path/join needs "paths" as a list of texts',
      noExtension: '"/home/.bashrc" has no extension',
      outside: '"/etc/hostname" is outside the application\'s folders; images are read only from there',
      closed: `unknown resource id ${probe.results['image/new'].value}`,
      ridText: 'image/size needs "rid" as a resource id',
      wrongKind: `resource ${probe.bar.rid} is not an image`,
      shortPixels: 'a 1 × 1 image needs 4 bytes of RGBA pixels, not 3',
      menuInMenu: `resource ${probe.bar.rid} is a Menu; put a Submenu inside a menu`,
      unknownKind: 'unknown menu kind "Tray"; expected Menu, MenuItem, Predefined, Submenu, Check or Icon',
      badAccelerator: 'invalid accelerator "Ctrl+Nope"',
      pointText: 'window/monitor_from_point needs "x" as a number',
      noListener: 'no listener with id 999999',
      closeText: 'resources/close needs "rid" as a resource id',
    };
    for (const [label, text] of Object.entries(expected)) assert.deepEqual(errors[label], { error: text }, label);
    assert.match(errors.unknownFolder.error, /^unknown folder "nowhere"; expected one of home, /);
    assert.match(errors.notAnImage.error, /^the bytes are not an image this shell can read/);
    assert.match(errors.noCheckMark.error, /is a MenuItem, which has no check mark$/);
  });

  await t.test('each PageApi module gets real answers from the shell', async () => {
    const got = (await next('modules')).value;
    const { appData } = probe;
    const folders = got.paths.value?.folders ?? {};
    const expected = {
      app: { value: { version: '0.4.28', name: 'Tessora' } },
      core: { value: IDENTIFIER },
      events: { value: [['module-ping', { n: 1 }], ['module-ping', { n: 2 }]] },
      paths: {
        value: {
          join: '/x/z.txt', resolve: '/x/w', appData: `${appData}/cache/one.json`, extname: 'gz',
          basename: 'y', folders,
        },
      },
      windows: {
        value: {
          title: 'Tessora', byLabel: true, all: ['main'], inner: ['physical', true, true],
          logical: ['logical', true], monitor: [1920, 'physical', 'physical', 1], primary: 1080,
          cursor: 'physical',
        },
      },
      otherWindow: { error: 'no window with label "settings"' },
      webviews: {
        value: {
          size: ['physical', true, true], all: [['main', 'main']], byLabel: true,
          position: ['physical', 0, true],
        },
      },
      images: { value: { size: { width: 3, height: 2 }, rgba: [1, 2, 3, 4], closed: true } },
      menus: {
        value: {
          items: [['Predefined', 'copy'], ['MenuItem', 'module-item'], ['Check', 'module-check']],
          removed: 'Predefined',
          found: ['Check', 'Module check 2', true],
        },
      },
      mocks: { value: ['mocked', 'Tessora'] },
    };
    for (const [module, answer] of Object.entries(expected)) assert.deepEqual(got[module], answer, module);
    // The module offers exactly the folder names the shell knows, and each resolves.
    const known = probe.errors.unknownFolder.error.replace(/^.*; expected one of /, '').split(', ');
    assert.deepEqual(Object.keys(folders), known);
    for (const [name, found] of Object.entries(folders)) {
      assert.ok(found === 'found' || / folder is not set up on this system$/.test(found), `${name}: ${found}`);
    }
  });

  await t.test('the page\'s context menu and menu bar send their picks to the page', async () => {
    assert.deepEqual((await next('popup')).value, { value: null });
    const [menu] = await h.until('the context menu shown', () => shownPopupMenus(), 30000);
    await settledScreenshot(menu, 'core-probe-context-menu.png');
    h.keys(windowId, 'Escape');
    h.keys(windowId, 'F6');  // the item's accelerator
    const first = (await next('menu-event')).value;
    assert.deepEqual(first, { payload: { id: 'probe-item' }, count: 1 });
    h.screenshot('core-probe-menu-bar.png');
    h.keys(windowId, 'alt+p', 'Down', 'Return');
    await server.waitForMatch('menu-event', (r) => r.value.count === 2, 30000);
  });

  await t.test('a menu bar built through PageApi.menus runs its item\'s action when picked', async () => {
    assert.deepEqual((await next('module-menu-bar')).value, { value: 'probe-bar' });
    h.keys(windowId, 'F7');
    assert.deepEqual((await next('module-pick')).value, { id: 'module-bar-item' });
  });

  await t.test('a page\'s objects go with it', async () => {
    const released = (await next('released')).value;
    assert.match(released.image.error, /^unknown resource id \d+$/);
    assert.match(released.menu.error, /^unknown resource id \d+$/);
  });

  await t.test('print shows the print dialog; cancelled, nothing is printed', async () => {
    await next('printing');
    const dialog = await h.findWindow('Print', 30000);
    await settledScreenshot(dialog, 'core-probe-print-dialog.png');
    h.keys(dialog, 'Escape');
    assert.deepEqual((await next('print')).value, { value: false });
    const written = readdirSync(profile.root, { recursive: true }).filter((f) => /\.(pdf|ps|svg)$/.test(f));
    assert.deepEqual(written, []);
  });

  await t.test('process/exit ends the run with the page\'s status', async () => {
    const { code } = await h.within(program.exited, 60000, { code: 'timeout' });
    assert.equal(code, 7);
  });
});
