// The bridge works in every admitted document, including the two that keep a window object the
// bridge has seen before: a page restored from the back/forward cache, and a same-origin frame
// whose window its parent touched before the frame's first document arrived (that document takes
// the window over from the frame's initial empty one). Their calls are judged by their own URL.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, withProgram, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

const probe = `
  function probe(what, value) {
    return fetch('/probe/' + what + '/' + encodeURIComponent(value), { cache: 'no-store' });
  }
  const outcome = (p) => p.then((v) => JSON.stringify(v), (e) => 'error ' + e);
  const calls = () => Promise.all([outcome(PageBridge.callCommand('app/version')),
    outcome(PageBridge.callCommand('check_for_update'))]).then((seen) => seen.join('|'));`;
// A page the back/forward cache may keep: the fake remote application answers "no-store" unless
// told otherwise, and a page that may not be stored is never restored.
const cacheable = (body) => ({
  body, contentType: 'text/html; charset=utf-8', headers: { 'Cache-Control': 'private, max-age=0' },
});
const page = (script) => `<!DOCTYPE html><html><head><title>Page</title></head><body><h1>Page</h1>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  ${script}
</script></body></html>`;

test('a page restored from the back/forward cache calls a granted command', { skip, timeout: 120000 },
  () => withProgram({
    update: null,
    loginHtml: page(`location.href = '/login/first';`),
    pages: {
      '/login/first': cacheable(page(`
        addEventListener('pageshow', (event) => {
          if (!event.persisted) {
            calls().then((seen) => probe('first', seen)).then(() => { location.href = '/login/second'; });
            return;
          }
          calls().then((seen) => probe('restored', seen));
        });`)),
      '/login/second': cacheable(page(`calls().then((seen) => probe('second', seen)).then(() => history.back());`)),
    },
  }, async ({ remote }) => {
    const [restored] = await waitFor('the restored page\'s calls', () => probes(remote, 'restored').length && probes(remote, 'restored'),
      { timeoutMs: 60000 });
    assert.deepEqual([probes(remote, 'first')[0], probes(remote, 'second')[0]], ['"0.4.28"|null', '"0.4.28"|null']);
    assert.equal(restored, '"0.4.28"|null');
    // Restored, not loaded again.
    assert.equal(remote.requests.filter((r) => r.path === '/login/first').length, 1);
  }));

test('a same-origin frame whose window was touched before its first load calls a granted command', { skip, timeout: 120000 },
  () => withProgram({
    update: null,
    loginHtml: page(`
      const frame = document.createElement('iframe');
      frame.src = '/login/framed';
      document.body.append(frame);
      // Touched while the frame still shows its initial empty document.
      frame.contentWindow.touchedBeforeLoad = true;`),
    pages: {
      '/login/framed': { body: page(`calls().then((seen) => probe('framed', seen + '|' + window.touchedBeforeLoad));`),
        contentType: 'text/html; charset=utf-8' },
    },
  }, async ({ remote }) => {
    const [framed] = await waitFor('the frame\'s calls', () => probes(remote, 'framed').length && probes(remote, 'framed'),
      { timeoutMs: 60000 });
    // The frame's document took over the window its parent touched.
    assert.equal(framed, '"0.4.28"|null|true');
  }));
