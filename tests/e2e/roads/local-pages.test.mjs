// The local pages are the shell's own: a remote document, admitted or refused, can neither frame
// the local wrapper page nor navigate to it. Loaded there with a target of the remote page's
// choosing, the wrapper would check for an update with the local origin's rights and then go
// wherever the remote page told it to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, env, withProgram, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

const LOCAL_ORIGIN = 'tessora://tessora.localhost';
const REFUSED = 'https://checkout.tessora-pay.test';

const probe = `
  function probe(what, value) {
    return fetch('/probe/' + what + '/' + encodeURIComponent(value), { cache: 'no-store' });
  }`;
const html = (body) => ({ body, contentType: 'text/html; charset=utf-8' });
const page = (script, body = '') => html(`<!DOCTYPE html><html><head><title>Page</title></head><body>${body}
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  ${script}
</script></body></html>`);

// Where the wrapper page would be sent: an admitted address, so that its arrival would show.
const stolen = () => `https://${env.productionHost}/login/stolen`;
const wrapperWithTarget = () => `${LOCAL_ORIGIN}/index.html?target=${encodeURIComponent(stolen())}`;

// An admitted page's own update check: once it has been answered, a check that the wrapper page
// made before it has reached the update endpoint too.
const CONTROL = page(`
  PageBridge.callCommand('check_for_update').then((v) => probe('control', JSON.stringify(v)),
    (e) => probe('control', 'error ' + e));`);

const STOLEN = page(`probe('stolen', location.href);`);

async function expectNothingReached(remote) {
  // The shell's own wrapper page checks before it sends the window to the sign-in page.
  const signIn = remote.requests.find((r) => r.path === '/login');
  const boot = remote.updateRequests.filter((u) => u.at <= signIn.at).length;
  const [answer] = await waitFor('the control check', () => probes(remote, 'control').length && probes(remote, 'control'));
  assert.equal(answer, 'null');
  // The boot's own check of the shell's wrapper page and the control's, nothing else.
  assert.equal(remote.updateRequests.length, boot + 1);
  assert.deepEqual(probes(remote, 'stolen'), []);
  assert.equal(remote.requests.filter((r) => r.path === '/login/stolen').length, 0);
}

test('a refused frame that frames the local wrapper page gets no frame', { skip, timeout: 120000 },
  () => withProgram({
    update: null,
    loginHtml: `<!DOCTYPE html><html><body><h1>Sign in</h1>
      <iframe src="${REFUSED}/login/framer"></iframe>
      <script>window.__TESSORA_APP_READY__ = true;
        addEventListener('message', (e) => { if (e.data === 'framed') location.href = '/login/control'; });
      </script></body></html>`,
    pages: {
      '/login/framer': page(`
        const frame = document.createElement('iframe');
        frame.src = ${JSON.stringify(wrapperWithTarget())};
        const report = (seen) => probe('framed', seen).finally(() => parent.postMessage('framed', '*'));
        // What the frame shows: nothing at all, an empty document of this origin, or a document of
        // another origin (the wrapper page).
        const shown = () => {
          if (!frame.contentWindow) return 'no frame';
          try { return frame.contentWindow.location.href; } catch (e) { return 'a document of another origin'; }
        };
        frame.addEventListener('load', () => report(shown()));
        document.body.append(frame);
        if (!frame.contentWindow) report('no frame');`),
      '/login/control': CONTROL,
      '/login/stolen': STOLEN,
    },
  }, async ({ remote }) => {
    const [framed] = await waitFor('the framing page\'s report', () => probes(remote, 'framed').length && probes(remote, 'framed'),
      { timeoutMs: 60000 });
    assert.equal(framed, 'no frame');
    await expectNothingReached(remote);
  }));

test('a refused top-level page that navigates to the local wrapper page stays where it is', { skip, timeout: 120000 },
  () => withProgram({
    update: null,
    loginHtml: `<!DOCTYPE html><html><body><script>window.__TESSORA_APP_READY__ = true;
      location.href = '${REFUSED}/login/leaver';</script></body></html>`,
    pages: {
      // A pending navigation cancels the page's fetches: a page that goes on fetching after its
      // navigation had its turn has not left. It reports each round, then moves on by itself once
      // every report has been answered (its own navigation would cancel those still on their way).
      '/login/leaver': page(`
        location.href = ${JSON.stringify(wrapperWithTarget())};
        let round = 0;
        const reports = [];
        const timer = setInterval(() => {
          round += 1;
          reports.push(probe('stayed', String(round)));
          if (round === 10) {
            clearInterval(timer);
            Promise.allSettled(reports).then(() => {
              location.href = 'https://${env.productionHost}/login/control';
            });
          }
        }, 100);`),
      '/login/control': CONTROL,
      '/login/stolen': STOLEN,
    },
  }, async ({ remote }) => {
    const settled = () => remote.requests.find((r) => r.path === '/login/control' || r.path === '/login/stolen');
    const first = await waitFor('the control page or the stolen target', settled, { timeoutMs: 60000 });
    assert.equal(first.path, '/login/control');
    assert.equal(probes(remote, 'stayed').length, 10);
    await expectNothingReached(remote);
  }));
