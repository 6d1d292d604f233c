// The shell core's page modules in jsdom over a recording PageBridge: which command each call
// sends with which arguments, how answers come back (resources, pixels, monitors), and what the
// modules refuse before anything reaches the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageWithApi } from './page-with-api.mjs';

const monitor = {
  name: 'HDMI-1', size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 },
  workArea: { position: { x: 0, y: 32 }, size: { width: 1920, height: 1048 } }, scaleFactor: 1,
};

test('each module call sends its command with its arguments and hands back the answer', async () => {
  // [call, command, arguments, answer from the shell, what the page gets (default: the answer)]
  const cases = [
    [(a) => a.app.name(), 'app/name', {}, 'Tessora'],
    [(a) => a.app.version(), 'app/version', {}, '0.4.28'],
    [(a) => a.app.identifier(), 'app/identifier', {}, 'com.tessora.desktop'],
    [(a) => a.app.shellVersion(), 'app/shell_version', {}, '2.0.0'],
    [(a) => a.app.bundleType(), 'app/bundle_type', {}, 'nsis'],
    [(a) => a.app.supportsMultipleWindows(), 'app/supports_multiple_windows', {}, true],
    [(a) => a.events.emit('booked', { n: 1 }), 'event/emit', { event: 'booked', payload: { n: 1 } }, null],
    [(a) => a.events.emit('booked'), 'event/emit', { event: 'booked', payload: null }, null],
    [(a) => a.events.emitTo('main', 'booked', 2), 'event/emit_to', { target: 'main', event: 'booked', payload: 2 }, null],
    [(a) => a.paths.directory('appData'), 'path/resolve_directory', { directory: 'appData' }, '/home/desk/.local/share/x'],
    [(a) => a.paths.directory('appLocalData', 'logs/x'), 'path/resolve_directory', { directory: 'appLocalData', path: 'logs/x' }, '/x/logs/x'],
    [(a) => a.paths.directory('home', 'a/b'), 'path/resolve_directory', { directory: 'home', path: 'a/b' }, '/home/desk/a/b'],
    [(a) => a.paths.join('/a', 'b', 3), 'path/join', { paths: ['/a', 'b', '3'] }, '/a/b/3'],
    [(a) => a.paths.resolve('a', '../b'), 'path/resolve', { paths: ['a', '../b'] }, '/cwd/b'],
    [(a) => a.paths.normalize('/a/./b/..'), 'path/normalize', { path: '/a/./b/..' }, '/a'],
    [(a) => a.paths.dirname('/a/b.txt'), 'path/dirname', { path: '/a/b.txt' }, '/a'],
    [(a) => a.paths.extname('/a/b.txt'), 'path/extname', { path: '/a/b.txt' }, 'txt'],
    [(a) => a.paths.basename('/a/b.txt'), 'path/basename', { path: '/a/b.txt' }, 'b.txt'],
    [(a) => a.paths.basename('/a/b.txt', '.txt'), 'path/basename', { path: '/a/b.txt', ext: '.txt' }, 'b'],
    [(a) => a.paths.isAbsolute('a'), 'path/is_absolute', { path: 'a' }, false],
    [(a) => a.windows.current().title(), 'window/title', {}, 'Tessora'],
    [(a) => a.windows.byLabel('main').isMaximized(), 'window/is_maximized', { label: 'main' }, true],
    [(a) => a.windows.current().toggleMaximize(), 'window/internal_toggle_maximize', {}, null],
    [(a) => a.windows.current().activityName(), 'window/activity_name', {}, null],
    [(a) => a.windows.current().theme(), 'window/theme', {}, 'light'],
    [(a) => a.windows.current().innerSize().then((s) => [s.kind, s.width, s.height]), 'window/inner_size',
      {}, { width: 1280, height: 900 }, ['physical', 1280, 900]],
    [(a) => a.windows.current().outerPosition().then((p) => [p.kind, p.x, p.y]), 'window/outer_position',
      {}, { x: 10, y: 20 }, ['physical', 10, 20]],
    [(a) => a.windows.current().currentMonitor().then((m) => [m.name, m.size.width, m.position.kind, m.scaleFactor]),
      'window/current_monitor', {}, monitor, ['HDMI-1', 1920, 'physical', 1]],
    [(a) => a.windows.primaryMonitor().then((m) => [m.workArea.position.y, m.workArea.size.height, m.workArea.size.kind]),
      'window/primary_monitor', {}, monitor, [32, 1048, 'physical']],
    [(a) => a.windows.primaryMonitor(), 'window/primary_monitor', {}, null],
    [(a) => a.windows.availableMonitors().then((list) => list.map((m) => m.name)), 'window/available_monitors',
      {}, [monitor, { ...monitor, name: 'DP-2' }], ['HDMI-1', 'DP-2']],
    [(a) => a.windows.monitorFromPoint(5000, -3), 'window/monitor_from_point', { x: 5000, y: -3 }, null],
    [(a) => a.windows.cursorPosition().then((p) => [p.x, p.y]), 'window/cursor_position', {}, { x: 3, y: 4 }, [3, 4]],
    [(a) => a.windows.all().then((list) => list.map((w) => w.label)), 'window/get_all_windows', {}, ['main'], ['main']],
    [(a) => a.webviews.current().size().then((s) => [s.width, s.height]), 'webview/webview_size', {}, { width: 1280, height: 876 }, [1280, 876]],
    [(a) => a.webviews.current().position().then((p) => [p.x, p.y]), 'webview/webview_position', {}, { x: 0, y: 24 }, [0, 24]],
    [(a) => a.webviews.current().print(), 'webview/print', {}, false],
    [(a) => new a.webviews.WebviewHandle('main', 'main').size().then((s) => s.width), 'webview/webview_size',
      { label: 'main' }, { width: 1280, height: 876 }, 1280],
    [(a) => a.webviews.current().toggleDevtools(), 'webview/internal_toggle_devtools', {}, null],
    [(a) => a.webviews.all().then((list) => list.map((w) => [w.label, w.windowLabel])), 'webview/get_all_webviews',
      {}, [{ label: 'main', windowLabel: 'main' }], [['main', 'main']]],
    [(a) => a.webviewWindows.current().isFocused(), 'window/is_focused', {}, true],
    [(a) => a.webviewWindows.current().print(), 'webview/print', {}, true],
    [(a) => a.webviewWindows.byLabel('main').webviewSize().then((s) => s.height), 'webview/webview_size',
      { label: 'main' }, { width: 1, height: 2 }, 2],
    [(a) => a.core.call('app/name', { x: 1 }), 'app/name', { x: 1 }, 'Tessora'],
  ];
  for (const [run, command, args, answer, expected] of cases) {
    const { window, calls } = pageWithApi({ [command]: answer });
    const got = await run(window.PageApi);
    assert.deepEqual(calls, [{ name: command, args }], command);
    assert.deepEqual(got, expected === undefined ? answer : expected, command);
  }
});

test('a refusal of the shell reaches the page as its text', async () => {
  const refusal = 'Command path/resolve_directory not allowed by ACL';
  const { window } = pageWithApi({ 'path/resolve_directory': new Error(refusal), 'image/size': new Error('unknown resource id 7') });
  await assert.rejects(window.PageApi.paths.directory('home'), (e) => e === refusal);
  const image = new window.PageApi.images.Image(7);
  await assert.rejects(image.size(), (e) => e === 'unknown resource id 7');
});

test('images are resources: made from pixels, bytes or a path, read back, and closed by id', async () => {
  const { window, calls } = pageWithApi({
    'image/new': 11, 'image/from_bytes': 12, 'image/from_path': 13,
    'image/rgba': [255, 0, 0, 255], 'image/size': { width: 1, height: 1 },
  });
  const { images } = window.PageApi;
  const fromPixels = await images.fromRgba(new window.Uint8Array([255, 0, 0, 255]), 1, 1);
  const fromBytes = await images.fromBytes(new Uint8Array([0x89, 0x50]).buffer);
  const fromPath = await images.fromPath('/usr/share/icons/x.png');
  assert.deepEqual([fromPixels.rid, fromBytes.rid, fromPath.rid], [11, 12, 13]);
  assert.ok(fromPixels instanceof window.PageApi.core.Resource);
  assert.deepEqual(Array.from(await fromPixels.rgba()), [255, 0, 0, 255]);
  assert.deepEqual(await fromPixels.size(), { width: 1, height: 1 });
  await fromPath.close();
  assert.deepEqual(calls, [
    { name: 'image/new', args: { rgba: [255, 0, 0, 255], width: 1, height: 1 } },
    { name: 'image/from_bytes', args: { bytes: [0x89, 0x50] } },
    { name: 'image/from_path', args: { path: '/usr/share/icons/x.png' } },
    { name: 'image/rgba', args: { rid: 11 } },
    { name: 'image/size', args: { rid: 11 } },
    { name: 'resources/close', args: { rid: 13 } },
  ]);
});

test('what cannot be sent is refused in the page, before any call', async () => {
  const { window, calls } = pageWithApi();
  const { images, menus, core } = window.PageApi;
  await assert.rejects(images.fromBytes(42), /TypeError: image bytes/);
  await assert.rejects(images.fromRgba(null, 1, 1), /TypeError: image bytes/);
  await assert.rejects(menus.menu({ items: [{ id: 'not an entry' }] }), /TypeError: menu items are menu entries/);
  assert.throws(() => new core.Resource('7'), /resource id is a number/);
  assert.deepEqual(calls, []);
});

test('menus: entries are built, filled and changed by resource id; a picked item calls its action', async () => {
  let rid = 20;
  const { window, calls, handlers } = pageWithApi({
    'event/listen': 5,
    'menu/new': (args) => ({ rid: rid++, id: args.options.id ?? String(rid - 1) }),
    'menu/items': [{ rid: 21, id: 'print', kind: 'MenuItem' }],
    'menu/remove_at': null,
    'menu/set_as_window_menu': { rid: 1, id: 'app', kind: 'Menu' },
  });
  const { menus, images } = window.PageApi;
  const picked = [];
  const print = await menus.item({ id: 'print', text: 'Print…', accelerator: 'Ctrl+P', action: (p) => picked.push(p) });
  const dark = await menus.checkItem({ id: 'dark', text: 'Dark', checked: 0, accelerator: null });
  const menu = await menus.menu({ id: 'ctx', items: [print] });
  await menu.append(dark);
  await menu.insert([dark, print], 1);
  await dark.setChecked('yes');
  await print.setEnabled(false);
  await print.setAccelerator(null);
  const items = await menu.items();
  const gone = await menu.removeAt(9);
  const previous = await menu.setAsWindowMenu();
  await menu.popup({ x: 10, y: 20 });
  await menu.popup();
  assert.deepEqual([items[0].id, items[0].rid, items[0].kind], ['print', 21, 'MenuItem']);
  assert.equal(gone, null);
  assert.deepEqual([previous.id, previous.kind], ['app', 'Menu']);
  assert.deepEqual([print.kind, dark.kind, menu.kind], ['MenuItem', 'Check', 'Menu']);
  // The shell's pick event carries { id }; picks of items without an action are ignored.
  handlers.get(5)({ event: 'menu-event', id: 5, payload: { id: 'print' } });
  handlers.get(5)({ event: 'menu-event', id: 5, payload: { id: 'dark' } });
  assert.deepEqual(picked, [{ id: 'print' }]);
  assert.deepEqual(calls, [
    { name: 'event/listen', args: { event: 'menu-event' } },
    { name: 'menu/new', args: { kind: 'MenuItem', options: { id: 'print', text: 'Print…', accelerator: 'Ctrl+P' } } },
    { name: 'menu/new', args: { kind: 'Check', options: { id: 'dark', text: 'Dark', checked: false } } },
    { name: 'menu/new', args: { kind: 'Menu', options: { id: 'ctx', items: [20] } } },
    { name: 'menu/append', args: { rid: 22, items: [21] } },
    { name: 'menu/insert', args: { rid: 22, items: [21, 20], position: 1 } },
    { name: 'menu/set_checked', args: { rid: 21, checked: true } },
    { name: 'menu/set_enabled', args: { rid: 20, enabled: false } },
    { name: 'menu/set_accelerator', args: { rid: 20, accelerator: null } },
    { name: 'menu/items', args: { rid: 22 } },
    { name: 'menu/remove_at', args: { rid: 22, position: 9 } },
    { name: 'menu/set_as_window_menu', args: { rid: 22 } },
    { name: 'menu/popup', args: { rid: 22, at: { x: 10, y: 20 } } },
    { name: 'menu/popup', args: { rid: 22, at: null } },
  ]);
});

test('menus: each kind of entry is made with the shell\'s kind name and its options', async () => {
  const icon = new (pageWithApi().window.PageApi.images.Image)(9);
  // [make the entry, the arguments of menu/new, the entry's kind]
  const cases = [
    [(m) => m.menu(), { kind: 'Menu', options: {} }, 'Menu'],
    [(m) => m.submenu({ text: '&File', enabled: false }), { kind: 'Submenu', options: { text: '&File', enabled: false } }, 'Submenu'],
    [(m) => m.item({ text: 'Open', accelerator: 'CmdOrCtrl+O' }), { kind: 'MenuItem', options: { text: 'Open', accelerator: 'CmdOrCtrl+O' } }, 'MenuItem'],
    [(m) => m.checkItem({ id: 'wrap', checked: true }), { kind: 'Check', options: { id: 'wrap', checked: true } }, 'Check'],
    [(m) => m.iconItem({ text: 'Logo', icon }), { kind: 'Icon', options: { text: 'Logo', icon: 9 } }, 'Icon'],
    [(m) => m.iconItem({ text: 'Bare', icon: null }), { kind: 'Icon', options: { text: 'Bare' } }, 'Icon'],
    [(m) => m.separator(), { kind: 'Predefined', options: { item: 'Separator' } }, 'Predefined'],
    [(m) => m.predefined('SelectAll', { text: 'All', item: 'Quit' }), { kind: 'Predefined', options: { text: 'All', item: 'SelectAll' } }, 'Predefined'],
  ];
  for (const [make, args, kind] of cases) {
    const { window, calls } = pageWithApi({ 'menu/new': { rid: 4, id: '4' } });
    const entry = await make(window.PageApi.menus);
    assert.deepEqual(calls, [{ name: 'menu/new', args }], args.kind);
    assert.deepEqual([entry.rid, entry.id, entry.kind], [4, '4', kind]);
  }
  const { window, calls } = pageWithApi({ 'menu/create_default': { rid: 1, id: '1' }, 'menu/set_icon': null });
  const bar = await window.PageApi.menus.defaultMenu();
  assert.equal(bar.kind, 'Menu');
  await bar.setIcon(null);
  await assert.rejects(bar.setIcon({ id: 'not an image' }), /TypeError: a menu icon is an image/);
  await assert.rejects(window.PageApi.menus.iconItem({ icon: 'logo.png' }), /TypeError: a menu icon is an image/);
  assert.deepEqual(calls, [
    { name: 'menu/create_default', args: {} },
    { name: 'menu/set_icon', args: { rid: 1, icon: null } },
  ]);
});

test('device pixels convert between logical and physical at a scale factor', () => {
  const { window } = pageWithApi();
  const { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition } = window.PageApi.pixels;
  const cases = [
    [new LogicalSize(1280, 900).toPhysical(1.5), 'physical', [1920, 1350]],
    [new LogicalSize(101, 33).toPhysical(1.25), 'physical', [126, 41]],
    [new PhysicalSize(1920, 1350).toLogical(1.5), 'logical', [1280, 900]],
    [new LogicalPosition(-10, 7).toPhysical(2), 'physical', [-20, 14]],
    [new PhysicalPosition(15, 5).toLogical(2), 'logical', [7.5, 2.5]],
    [new PhysicalSize(3, 4).toPhysical(), 'physical', [3, 4]],
  ];
  for (const [value, kind, numbers] of cases) {
    assert.equal(value.kind, kind);
    assert.deepEqual('width' in value ? [value.width, value.height] : [value.x, value.y], numbers);
  }
  assert.throws(() => new LogicalSize(1, 1).toPhysical(0), /scale factor/);
  assert.throws(() => new PhysicalSize(1, 1).toLogical(-2), /scale factor/);
  assert.throws(() => new LogicalSize('1', 1), /width must be a finite number/);
  assert.throws(() => new PhysicalPosition(1, NaN), /y must be a finite number/);
});

test('events: listen, once and the application listeners register with the id the shell gives', async () => {
  let next = 30;
  const { window, calls, handlers } = pageWithApi({ 'event/listen': () => next++, 'app/register_listener': () => next++ });
  const seen = [];
  await window.PageApi.events.once('booked', (e) => seen.push(['once', e.payload]));
  const removeApp = await window.PageApi.app.listen('resumed', (e) => seen.push(['app', e.payload]));
  handlers.get(30)({ event: 'booked', id: 30, payload: 1 });
  handlers.get(31)({ event: 'resumed', id: 31, payload: 2 });
  await removeApp();
  await removeApp();
  assert.deepEqual(seen, [['once', 1], ['app', 2]]);
  assert.equal(handlers.size, 0);
  assert.deepEqual(calls, [
    { name: 'event/listen', args: { event: 'booked' } },
    { name: 'app/register_listener', args: { event: 'resumed' } },
    { name: 'event/unlisten', args: { event: 'booked', eventId: 30 } },
    { name: 'app/remove_listener', args: { id: 31 } },
  ]);
  await assert.rejects(window.PageApi.events.listen('x', 'not a function'), /handler function/);
});

test('test mocks answer the core modules\' calls until cleared; the bridge itself is never mocked', async () => {
  const { window, calls } = pageWithApi({ 'app/name': 'from the shell' });
  const { mocks, app, windows } = window.PageApi;
  const mocked = [];
  mocks.mockCalls((key, args) => {
    mocked.push([key, args]);
    if (key === 'window/title') throw new Error('no title in tests');
    return key === 'app/name' ? 'from the mock' : Promise.resolve({ width: 2, height: 3 });
  });
  assert.equal(await app.name(), 'from the mock');
  assert.equal((await windows.current().innerSize()).height, 3);
  await assert.rejects(windows.current().title(), /no title in tests/);
  assert.equal(await window.PageBridge.callCommand('app/name'), 'from the shell');
  mocks.clearMocks();
  assert.equal(await app.name(), 'from the shell');
  assert.deepEqual(mocked.map(([key]) => key), ['app/name', 'window/inner_size', 'window/title']);
  assert.deepEqual(calls.map((c) => c.name), ['app/name', 'app/name']);
  assert.throws(() => mocks.mockCalls('x'), /handler function/);
});

test('PageApi\'s modules are frozen: a page cannot swap a module or a member', () => {
  const { window } = pageWithApi();
  for (const name of ['app', 'core', 'pixels', 'events', 'images', 'menus', 'mocks', 'paths', 'webviews', 'webviewWindows', 'windows']) {
    assert.ok(Object.isFrozen(window.PageApi[name]), name);
  }
  window.eval("try { PageApi.paths.join = function () { return 'forged'; }; } catch (e) {}");
  assert.notEqual(window.PageApi.paths.join.toString().includes('forged'), true);
});
