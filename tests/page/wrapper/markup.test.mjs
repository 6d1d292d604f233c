// The wrapper page's markup: head order, the two screens, the badge and the scripts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { webFile, deploymentDefaults } from '../../support/web-files.mjs';

const { document } = new JSDOM(webFile('src/index.html')).window;
const { TESSORA_FONT_CSS_HOST: cssHost, TESSORA_FONT_FILE_HOST: fileHost } = deploymentDefaults();

const describe = (el) =>
  [el.tagName.toLowerCase(), el.id && `#${el.id}`, ...[...el.classList].map((c) => `.${c}`)].filter(Boolean).join('');

test('head, in order', () => {
  assert.equal(document.doctype.name, 'html');
  assert.equal(document.documentElement.lang, 'en');
  const head = [...document.head.children].map((el) => {
    if (el.tagName === 'META') {
      return el.getAttribute('charset')
        ? `charset ${el.getAttribute('charset')}`
        : `${el.getAttribute('name') || el.getAttribute('http-equiv')} ${el.getAttribute('content')}`;
    }
    if (el.tagName === 'TITLE') return `title ${el.textContent}`;
    const cors = el.hasAttribute('crossorigin') ? ' crossorigin' : '';
    return `${el.getAttribute('rel')} ${el.getAttribute('href')}${cors}`;
  });
  assert.deepEqual(head, [
    'charset UTF-8',
    'viewport width=device-width, initial-scale=1.0',
    'X-UA-Compatible IE=edge',
    'title Tessora',
    `preconnect https://${cssHost}`,
    `preconnect https://${fileHost} crossorigin`,
    `stylesheet https://${cssHost}/css2?family=Inter:wght@400;500;600&family=Josefin+Sans:wght@300;400;600&family=Montserrat:wght@200;300;400&display=swap`,
    'stylesheet styles.css',
  ]);
});

test('body: loading screen, error screen, badge, then the two plain scripts', () => {
  assert.deepEqual([...document.body.children].map(describe), [
    'div#loading.screen.active',
    'div#error.screen',
    'div.version-badge',
    'script',
    'script',
  ]);
  assert.deepEqual(
    [...document.querySelectorAll('#loading > *')].map(describe),
    ['div.brand-lockup', 'div.spinner', 'p#loading-status.status-text'],
  );
  assert.equal(document.getElementById('loading-status').textContent, 'Connecting…');
  assert.equal(document.querySelector('.spinner').childNodes.length, 0);

  assert.deepEqual([...document.querySelectorAll('#error > *')].map(describe), [
    'div.brand-lockup',
    'div.error-icon',
    'h1#error-title.error-title',
    'p#error-message.error-message',
    'p#error-detail.error-detail',
    'div.button-group',
  ]);
  assert.equal(document.querySelector('.error-icon').getAttribute('aria-hidden'), 'true');
  assert.equal(document.getElementById('error-title').textContent, 'Unable to connect');
  assert.equal(
    document.getElementById('error-message').textContent,
    'The app server could not be reached. Please check your connection and try again.',
  );
  assert.equal(document.getElementById('error-detail').textContent, '');
  const buttons = [...document.querySelectorAll('.button-group > *')].map((b) => [describe(b), b.type, b.textContent]);
  assert.deepEqual(buttons, [
    ['button#retry-btn.btn.btn-primary', 'button', 'Retry'],
    ['button#open-browser-btn.btn.btn-secondary', 'button', 'Open in Browser'],
  ]);

  const scripts = [...document.querySelectorAll('script')];
  assert.deepEqual(scripts.map((s) => s.getAttribute('src')), ['boot-policy.js', 'main.js']);
  for (const s of scripts) {
    assert.equal(s.textContent, '');
    assert.ok(!s.hasAttribute('type') && !s.defer && !s.async);
  }
});

test('brand lockup: monogram drawing, wordmark, subtitle — the same on both screens', () => {
  const lockups = [...document.querySelectorAll('.brand-lockup')];
  assert.equal(lockups.length, 2);
  assert.equal(lockups[0].outerHTML, lockups[1].outerHTML);
  assert.deepEqual([...lockups[0].children].map((el) => [el.getAttribute('class'), el.textContent.trim()]), [
    ['brand-monogram', ''],
    ['brand-wordmark', 'TESSORA'],
    ['brand-subtitle', 'BOOKING SYSTEM'],
  ]);
  const svg = lockups[0].querySelector('svg');
  assert.deepEqual(
    ['width', 'height', 'viewBox', 'fill'].map((a) => svg.getAttribute(a)),
    ['56', '56', '0 0 68 68', 'none'],
  );
  const path = svg.querySelector('path');
  assert.equal(path.getAttribute('fill'), '#b84e2c');
  assert.equal(path.getAttribute('fill-rule'), 'evenodd');
  // The D from (9, 9) to (59, 59) and the hole centred on (32.25, 34), half-diagonal 12.25.
  assert.equal(path.getAttribute('d'), 'M9 9H34A25 25 0 0 1 34 59H9Z M32.25 21.75L44.5 34L32.25 46.25L20 34Z');

  const icon = document.querySelector('.error-icon svg');
  assert.deepEqual(
    ['width', 'height', 'viewBox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin'].map((a) =>
      icon.getAttribute(a),
    ),
    ['48', '48', '0 0 24 24', 'none', 'currentColor', '1.5', 'round', 'round'],
  );
  assert.deepEqual(
    [...icon.children].map((el) => [el.tagName, ...['cx', 'cy', 'r', 'x1', 'y1', 'x2', 'y2'].map((a) => el.getAttribute(a))].filter((v) => v !== null)),
    [
      ['circle', '12', '12', '10'],
      ['line', '12', '8', '12', '12'],
      ['line', '12', '16', '12.01', '16'],
    ],
  );
});

test('version badge carries its whole look inline', () => {
  const badge = document.querySelector('.version-badge');
  assert.equal(badge.getAttribute('aria-label'), 'App version');
  assert.equal(badge.textContent, 'v0.0.0');
  const s = badge.style;
  assert.deepEqual(
    {
      position: s.position,
      bottom: s.bottom,
      right: s.right,
      fontFamily: s.fontFamily,
      fontSize: s.fontSize,
      fontWeight: s.fontWeight,
      letterSpacing: s.letterSpacing,
      color: s.color,
      background: s.background,
      padding: s.padding,
      borderRadius: s.borderRadius,
      border: s.border,
      pointerEvents: s.pointerEvents,
      userSelect: s.getPropertyValue('user-select'),
      zIndex: s.zIndex,
    },
    {
      position: 'fixed',
      bottom: '14px',
      right: '16px',
      fontFamily: '-apple-system, BlinkMacSystemFont, "Segoe UI", Inter, sans-serif',
      fontSize: '11px',
      fontWeight: '500',
      letterSpacing: '0.04em',
      color: 'rgba(201, 169, 110, 0.55)',
      background: 'rgba(0, 0, 0, 0.35)',
      padding: '4px 10px',
      borderRadius: '6px',
      border: '1px solid rgba(201, 169, 110, 0.18)',
      pointerEvents: 'none',
      userSelect: 'none',
      zIndex: '9999',
    },
  );
});
