import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness, newShellPage, PRODUCTION_ORIGIN, LEGACY_ORIGIN } from './support/harness.mjs';

const FORM_PAGE = `<!doctype html><html><head><title>form</title></head>
<body style="margin:0"><input id="field" style="position:absolute;left:20px;top:20px;width:200px">
<div id="own-menu" style="position:absolute;left:20px;top:100px;width:200px;height:100px"></div>
<script>
  window.seen = [];
  document.getElementById('own-menu').addEventListener('contextmenu', (e) => seen.push(['own-menu', e.defaultPrevented]));
  document.getElementById('field').addEventListener('contextmenu', (e) => seen.push(['field', e.defaultPrevented]));
</script></body></html>`;

let harness;

before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});
beforeEach(() => {
  harness.reset();
  harness.servePage('/form', FORM_PAGE);
  harness.servePage('/calendar');
});

describe('context-menu blocker in Chromium', () => {
  for (const origin of [PRODUCTION_ORIGIN, 'DEV']) {
    test(`a right click, or the menu key, is refused on ${origin === 'DEV' ? 'a loopback origin' : origin} while the page still sees it`, async () => {
      const { context, page } = await newShellPage(harness);
      await page.goto((origin === 'DEV' ? harness.development.origin : origin) + '/form');
      await page.mouse.click(40, 30, { button: 'right' });
      await page.mouse.click(60, 150, { button: 'right' });
      await page.focus('#field');
      await page.keyboard.press('ContextMenu');
      const seen = await page.evaluate(() => window.seen);
      assert.deepEqual(seen.slice(0, 2), [
        ['field', true],
        ['own-menu', true],
      ]);
      assert.ok(seen.length === 2 || (seen.length === 3 && seen[2][0] === 'field' && seen[2][1] === true));
      await context.close();
    });
  }
});

describe('desktop marker cookie in Chromium', () => {
  test('is set on the production origin with its exact attributes and sent from then on', async () => {
    const { context, page } = await newShellPage(harness);
    const cookieHeaders = [];
    page.on('request', async (request) => {
      if (request.isNavigationRequest()) cookieHeaders.push((await request.allHeaders()).cookie ?? null);
    });
    const before = Date.now() / 1000;
    await page.goto(PRODUCTION_ORIGIN + '/calendar');
    const cookies = await context.cookies(PRODUCTION_ORIGIN);
    assert.equal(cookies.length, 1);
    const [cookie] = cookies;
    // A domain without a leading dot: the cookie belongs to the production host alone.
    const { name, value, domain, path, httpOnly, secure, sameSite } = cookie;
    assert.deepEqual(
      { name, value, domain, path, httpOnly, secure, sameSite },
      {
        name: 'tessora_app',
        value: 'desktop/0.4.28',
        domain: 'app.tessora.example',
        path: '/',
        httpOnly: false,
        secure: true,
        sameSite: 'Lax',
      },
    );
    assert.ok(Math.abs(cookie.expires - (before + 31536000)) < 60, 'expires 365 days from now');
    assert.equal(await page.evaluate(() => document.cookie), 'tessora_app=desktop/0.4.28');
    await page.goto(PRODUCTION_ORIGIN + '/form');
    assert.deepEqual(cookieHeaders, [null, 'tessora_app=desktop/0.4.28']);
    await context.close();
  });

  test('is not set on the legacy origin or on a loopback origin', async () => {
    const { context, page } = await newShellPage(harness);
    await page.goto(LEGACY_ORIGIN + '/calendar');
    await page.goto(harness.development.origin + '/calendar');
    assert.deepEqual(await context.cookies(), []);
    await context.close();
  });
});
