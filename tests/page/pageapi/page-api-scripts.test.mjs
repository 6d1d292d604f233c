// The page-API scripts in jsdom, with a recording PageBridge: PageApi's shape and calls, and the
// shell plugin's hand-over of new-window links to the system browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { pageWithApi, scripts } from './page-with-api.mjs';

test('PageApi is a read-only global with the core and plugin members', () => {
  const { window } = pageWithApi();
  const d = Object.getOwnPropertyDescriptor(window, 'PageApi');
  assert.equal(d.writable, false);
  assert.equal(d.configurable, false);
  for (const m of ['listenEvent', 'openStore', 'appVersion', 'openExternal', 'shell', 'store', 'process', 'notification', 'updater']) {
    assert.ok(m in window.PageApi, m);
  }
});

test('calls reach the commands the plugins and core groups serve', async () => {
  const { window, calls } = pageWithApi({ 'app/version': '0.4.28', 'event/listen': 3 });
  assert.equal(await window.PageApi.appVersion(), '0.4.28');
  await window.PageApi.openExternal('https://example.com/a');
  await window.PageApi.shell.open('mailto:x@example.com');
  await window.PageApi.process.exit(2);
  await window.PageApi.notification.notify('Hello');
  const store = await window.PageApi.openStore('device.json', { autoSave: true });
  await store.set('uuid', 'u-1');
  await store.get('uuid');
  assert.deepEqual(calls, [
    { name: 'app/version', args: {} },
    { name: 'shell/open', args: { path: 'https://example.com/a' } },
    { name: 'shell/open', args: { path: 'mailto:x@example.com' } },
    { name: 'process/exit', args: { code: 2 } },
    { name: 'notification/notify', args: { title: 'Hello' } },
    { name: 'store/load', args: { path: 'device.json', options: { autoSave: true } } },
    { name: 'store/set', args: { path: 'device.json', key: 'uuid', value: 'u-1' } },
    { name: 'store/get', args: { path: 'device.json', key: 'uuid' } },
  ]);
});

test('listenEvent registers after the shell admits it, and unlisten removes the handler once', async () => {
  const { window, calls, handlers } = pageWithApi({ 'event/listen': 9 });
  const seen = [];
  const unlisten = await window.PageApi.listenEvent('show-about-tessora', (e) => seen.push(e));
  assert.deepEqual(calls[0], { name: 'event/listen', args: { event: 'show-about-tessora' } });
  handlers.get(9)({ event: 'show-about-tessora', payload: null });
  assert.deepEqual(seen, [{ event: 'show-about-tessora', payload: null }]);
  await unlisten();
  await unlisten();
  assert.equal(handlers.size, 0);
  assert.deepEqual(calls.slice(1), [{ name: 'event/unlisten', args: { event: 'show-about-tessora', eventId: 9 } }]);
});

test('a refused listen rejects with the shell\'s text and registers nothing', async () => {
  const { window, handlers } = pageWithApi({ 'event/listen': new Error('Command event/listen not allowed by ACL') });
  await assert.rejects(window.PageApi.listenEvent('x', () => {}), (e) => e === 'Command event/listen not allowed by ACL');
  assert.equal(handlers.size, 0);
});

test('links to a new window go to the system browser only for web, mail and phone addresses', () => {
  const cases = [
    { href: 'https://example.com/x', target: '_blank', opened: true },
    { href: 'http://example.com/x', target: '_BLANK', opened: true },
    { href: 'mailto:a@example.com', target: '_blank', opened: true },
    { href: 'tel:+123', target: '_blank', opened: true },
    { href: 'ftp://example.com/x', target: '_blank', opened: false },
    { href: 'javascript:void(0)', target: '_blank', opened: false },
    { href: 'https://example.com/x', target: '', opened: false },
    { href: 'https://example.com/x', target: '_self', opened: false },
  ];
  for (const c of cases) {
    const { window, calls } = pageWithApi();
    const a = window.document.createElement('a');
    a.href = c.href;
    if (c.target) a.setAttribute('target', c.target);
    const inner = window.document.createElement('span');
    a.appendChild(inner);
    window.document.body.appendChild(a);
    a.addEventListener('click', (e) => { if (!c.opened) e.preventDefault(); });  // keep jsdom from navigating
    const click = new window.MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    inner.dispatchEvent(click);
    const opens = calls.filter((call) => call.name === 'shell/open');
    assert.deepEqual(opens, c.opened ? [{ name: 'shell/open', args: { path: a.href } }] : [], c.href + ' ' + c.target);
    if (c.opened) assert.equal(click.defaultPrevented, true);
  }
});

test('plugin scripts do nothing where PageApi is absent', () => {
  const dom = new JSDOM('<!doctype html><body></body>', { runScripts: 'outside-only' });
  for (const text of scripts.slice(1)) dom.window.eval(text);
  assert.equal(dom.window.PageApi, undefined);
});

test('every new-window target goes to the system browser: named targets and <base target>', () => {
  // [document head, link target attribute (null: none), opened in the system browser]
  const cases = [
    ['', 'help', true],
    ['', 'Help-Window', true],
    ['', '_BLANK', true],
    ['', '_new', true],
    ['', '_self', false],
    ['', '_Top', false],
    ['', '_parent', false],
    ['', '', false],
    ['', null, false],
    ['<base target="_blank">', null, true],
    ['<base target="help">', null, true],
    ['<base target="_blank">', '_self', false],
    ['<base target="_blank">', '', false],
    ['<base href="/x/"><base target="_top"><base target="_blank">', null, false],
    ['<base target="_self">', 'help', true],
    ['', 'side', false],  // names the page's own frame below
    ['<base target="side">', null, false],
    ['', 'Side', true],  // frame names are matched exactly
  ];
  for (const [head, target, opened] of cases) {
    const html = `<!doctype html><head>${head}</head><body><iframe name="side"></iframe></body>`;
    const { window, calls } = pageWithApi({}, { html });
    const a = window.document.createElement('a');
    a.href = 'https://example.com/help';
    if (target !== null) a.setAttribute('target', target);
    a.textContent = 'help';
    window.document.body.appendChild(a);
    a.addEventListener('click', (e) => { if (!opened) e.preventDefault(); });  // keep jsdom from navigating
    const click = new window.MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    a.dispatchEvent(click);
    const label = `${head} target=${target}`;
    const opens = calls.filter((call) => call.name === 'shell/open');
    assert.deepEqual(opens, opened ? [{ name: 'shell/open', args: { path: 'https://example.com/help' } }] : [], label);
    if (opened) assert.equal(click.defaultPrevented, true, label);
  }
});

test('a named target is still refused for addresses the browser must not open', () => {
  for (const href of ['javascript:alert(1)', 'file:///etc/passwd', 'ftp://example.com/']) {
    const { window, calls } = pageWithApi({}, { html: '<!doctype html><head><base target="help"></head><body></body>' });
    const a = window.document.createElement('a');
    a.href = href;
    window.document.body.appendChild(a);
    a.addEventListener('click', (e) => e.preventDefault());
    a.dispatchEvent(new window.MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
    assert.deepEqual(calls, [], href);
  }
});

test('the updater module checks, then names the found update by its resource id', async () => {
  const found = { rid: 4, available: true, version: '0.5.0', current_version: '0.4.28', body: null, date: null };
  const { window, calls } = pageWithApi({
    'updater/check': found,
    'updater/install': new Error('update 4 has not been downloaded'),
  });
  const update = await window.PageApi.updater.check({ headers: { ignored: true } });
  assert.deepEqual(update, found);
  await window.PageApi.updater.download(update.rid);
  await assert.rejects(window.PageApi.updater.install(update.rid), (e) => e === 'update 4 has not been downloaded');
  await window.PageApi.updater.downloadAndInstall(update.rid);
  assert.deepEqual(calls, [
    { name: 'updater/check', args: {} },
    { name: 'updater/download', args: { rid: 4 } },
    { name: 'updater/install', args: { rid: 4 } },
    { name: 'updater/download_and_install', args: { rid: 4 } },
  ]);
});
