// The page-bridge double behaves like the shell's globals where the page code meets them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { installBridgeDouble } from '../../support/page-bridge-double.mjs';

// Values made inside the page's realm are compared by their JSON form.
const plain = (v) => JSON.parse(JSON.stringify(v));

function page(config) {
  let control;
  const dom = new JSDOM('<p>x</p>', {
    runScripts: 'dangerously',
    beforeParse(win) {
      control = installBridgeDouble(win, config);
    },
  });
  return { win: dom.window, control };
}

test('commands resolve with JSON answers and reject with error texts', async () => {
  const { win, control } = page({ responses: { a: { result: { x: 1 } }, b: { error: 'boom' } } });
  assert.deepEqual(plain(await win.PageBridge.callCommand('a')), { x: 1 });
  await assert.rejects(win.PageBridge.callCommand('b'), (e) => e === 'boom');
  await assert.rejects(win.PageBridge.callCommand('c'), (e) => e === 'Command c not found');
  control.handle('d', (args) => {
    throw new Error(`nope ${args.k}`);
  });
  await assert.rejects(win.PageBridge.callCommand('d', { k: 2 }), (e) => e === 'nope 2');
  assert.deepEqual(plain(control.calls), [
    { name: 'a', args: null },
    { name: 'b', args: null },
    { name: 'c', args: null },
    { name: 'd', args: { k: 2 } },
  ]);
});

test('events reach listeners until they unlisten; stores keep values; globals are read-only', async () => {
  const stores = {};
  const { win, control } = page({ stores });
  const seen = [];
  const unlisten = await win.PageApi.listenEvent('e', (ev) => seen.push(ev));
  control.emit('e', { downloaded: 1 });
  unlisten();
  control.emit('e', 2);
  assert.deepEqual(plain(seen), [{ event: 'e', payload: { downloaded: 1 } }]);
  assert.deepEqual(plain(control.unlistens), ['e']);

  const store = await win.PageApi.openStore('x.json', { autoSave: true });
  await store.set('k', 'v');
  assert.equal(await store.get('k'), 'v');
  assert.equal(await store.get('absent'), null);
  assert.deepEqual(plain(stores), { 'x.json': { k: 'v' } });

  assert.throws(() => {
    win.PageBridge = 1;
  }, TypeError);
  assert.equal(await win.PageApi.appVersion(), '0.4.28');
});

test('missing bridge and command call can be simulated', () => {
  assert.equal(page({ bridge: false }).win.PageBridge, undefined);
  assert.equal(typeof page({ callCommand: false }).win.PageBridge.callCommand, 'undefined');
  assert.equal(page({ api: false }).win.PageApi, undefined);
});
