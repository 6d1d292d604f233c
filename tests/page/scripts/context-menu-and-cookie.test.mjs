import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, loaded, PRODUCTION_ORIGIN, LEGACY_ORIGIN, LOCAL_ORIGIN } from './support/page.mjs';

const COOKIE = 'tessora_app=desktop/0.4.28; path=/; max-age=31536000; secure; samesite=lax';

describe('context-menu blocker', () => {
  for (const url of [LOCAL_ORIGIN + '/index.html', PRODUCTION_ORIGIN + '/calendar', 'https://login.tessora-auth.example/']) {
    test(`stops the menu on ${url} and lets the page still see the event`, async () => {
      const page = openPage({
        url,
        html: '<body><input id="field"><div id="menu-owner"></div></body>',
        scripts: ['context-menu-block.js'],
      });
      await loaded(page);
      const { document, window } = page;
      const seen = [];
      document.getElementById('menu-owner').addEventListener('contextmenu', (e) => seen.push(['owner', e.defaultPrevented]));
      document.addEventListener('contextmenu', (e) => seen.push(['document', e.defaultPrevented]));
      for (const id of ['field', 'menu-owner']) {
        const event = new window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
        assert.equal(document.getElementById(id).dispatchEvent(event), false, 'the default is prevented');
      }
      assert.deepEqual(seen, [
        ['document', true],
        ['owner', true],
        ['document', true],
      ]);
    });
  }
});

describe('desktop marker cookie', () => {
  const origins = [
    [PRODUCTION_ORIGIN + '/login', true],
    ['https://app.tessora.example:443/login', true],
    ['https://app.tessora.example:8443/login', false],
    ['http://app.tessora.example/login', false],
    [LEGACY_ORIGIN + '/login', false],
    ['http://localhost:3000/login', false],
    ['https://sub.app.tessora.example/', false],
    [LOCAL_ORIGIN + '/index.html', false],
  ];
  for (const [url, sets] of origins) {
    test(`${sets ? 'sets' : 'sets no'} cookie on ${url}`, async () => {
      const written = [];
      const page = openPage({
        url,
        scripts: ['desktop-cookie.js'],
        setup(window) {
          Object.defineProperty(window.document, 'cookie', {
            configurable: true,
            get: () => '',
            set: (value) => written.push(value),
          });
        },
      });
      await loaded(page);
      assert.deepEqual(written, sets ? [COOKIE] : []);
    });
  }

  test('the cookie lands in the jar of the production host', async () => {
    const page = openPage({ url: PRODUCTION_ORIGIN + '/login', scripts: ['desktop-cookie.js'] });
    await loaded(page);
    assert.equal(page.document.cookie, 'tessora_app=desktop/0.4.28');
  });

  test('a refused cookie is swallowed without a trace', async () => {
    const page = openPage({
      url: PRODUCTION_ORIGIN + '/login',
      scripts: ['desktop-cookie.js'],
      setup(window) {
        Object.defineProperty(window.document, 'cookie', {
          set() {
            throw new window.DOMException('cookies are off', 'SecurityError');
          },
        });
      },
    });
    await loaded(page);
    assert.deepEqual([page.warnings, page.errors, page.logs], [[], [], []]);
  });
});
