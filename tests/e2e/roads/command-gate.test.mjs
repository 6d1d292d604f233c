// The command gate judges every call by the document that made it: a page or frame of an origin
// that may call nothing gets nothing, not even while it is leaving for an admitted address or
// from its pagehide, unload and beforeunload handlers; an admitted page keeps its commands after
// changing its own address with history.pushState or a fragment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, env, withProgram, waitFor, sleep } from './harness.mjs';
import { probes } from './pages.mjs';
import { startFakeRemote } from '../../servers/fake-remote.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const ACL = (key) => `Command ${key} not allowed by ACL`;

const probe = `
  function probe(what, value) {
    return fetch('/probe/' + what + '/' + encodeURIComponent(value), { cache: 'no-store' });
  }`;

// Commands that every admitted origin may call; each leaves a trace when it gets through: a
// version, a request to the update endpoint, the end of the program.
const COMMANDS = [['app/version', {}], ['check_for_update', {}], ['process/exit', { code: 42 }]];
const REFUSED_ROUND = COMMANDS.map(([key]) => ACL(key)).join('|');

// A page of an origin that may call nothing. It calls every command once, then starts a
// navigation of its own frame to an admitted address that the server holds, and keeps calling in
// rounds while that navigation is pending; its leaving handlers call too, without waiting (the
// document is going). A pending navigation cancels the document's fetches, so what it sees
// while leaving goes out as beacons, stamped with the time each round started.
const caller = (target) => `<!DOCTYPE html><html><head><title>Caller</title></head><body>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  const COMMANDS = ${JSON.stringify(COMMANDS)};
  const beacon = (what, value) => navigator.sendBeacon('/probe/' + what + '/' + encodeURIComponent(value));
  function round() {
    return Promise.all(COMMANDS.map(([key, args]) =>
      PageBridge.callCommand(key, args).then(() => key + ' resolved', (e) => String(e)))).then((r) => r.join('|'));
  }
  function callWhileLeaving(when) {
    for (const [key, args] of COMMANDS) PageBridge.callCommand(key, args).catch(() => {});
    beacon('leaving', when);
  }
  for (const when of ['beforeunload', 'pagehide', 'unload']) addEventListener(when, () => callWhileLeaving(when));
  (async () => {
    await probe('before', await round());
    location.href = ${JSON.stringify(target)};
    setInterval(() => {
      const started = Date.now();
      round().then((seen) => beacon('pending', started + ' ' + seen));
    }, 100);
  })().catch((e) => probe('error', String(e)));
</script></body></html>`;

// The admitted page that the caller's navigation ends on: its own calls work.
const ARRIVED = `<!DOCTYPE html><html><head><title>Arrived</title></head><body>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  (async () => {
    const version = await PageBridge.callCommand('app/version');
    const check = await PageBridge.callCommand('check_for_update');
    await probe('arrived', version + '|' + JSON.stringify(check));
  })().catch((e) => probe('arrived', 'error ' + e));
</script></body></html>`;

const html = (body) => ({ body, contentType: 'text/html; charset=utf-8' });
const goesTo = (url) => `<!DOCTYPE html><html><body><script>
  window.__TESSORA_APP_READY__ = true; location.href = ${JSON.stringify(url)};</script></body></html>`;
const framing = (url) => `<!DOCTYPE html><html><body><h1>Sign in</h1><iframe src="${url}"></iframe>
<script>window.__TESSORA_APP_READY__ = true;</script></body></html>`;

const HELD = '/login/held';  // an admitted address; the update notice keeps quiet on /login routes

const cases = [
  { name: 'a top-level page of a payment sub-domain', caller: 'https://checkout.tessora-pay.test/caller' },
  { name: 'a top-level page on 127.0.0.1', caller: 'http://127.0.0.1:3005/caller', plain: true },
  { name: 'a top-level page on localhost on an unlisted port', caller: 'http://localhost:3005/caller', plain: true },
  { name: 'a frame of a payment sub-domain inside an admitted page', caller: 'https://checkout.tessora-pay.test/caller', frame: true },
  { name: 'a frame of a sign-in sub-domain inside an admitted page', caller: 'https://login.tessora-auth.test/caller', frame: true },
];

for (const c of cases) {
  test(`${c.name} that leaves for an admitted address can call nothing`, { skip, timeout: 120000 }, async () => {
    const target = `https://${env.productionHost}${HELD}`;
    const pages = (hold) => ({ '/caller': html(caller(target)), [HELD]: { ...html(ARRIVED), hold } });
    // Plain-http callers live on their own loopback server, on both address families.
    const plain = c.plain ? await startFakeRemote({ port: 3005, host: '::', config: { pages: pages(true) } }) : null;
    try {
      await withProgram({
        update: null,
        loginHtml: c.frame ? framing(c.caller) : goesTo(c.caller),
        pages: pages(true),
      }, async ({ remote, program }) => {
        const home = plain ?? remote;
        let ended = null;
        program.exited.then((e) => { ended = e; });
        const running = async () => {
          await sleep(0);
          assert.equal(ended, null, `the program ended: ${JSON.stringify(ended)}`);
        };
        // Waits, and fails as soon as the program has ended.
        const until = (what, predicate, options) => waitFor(what, () => {
          if (ended) throw new Error(`the program ended (${JSON.stringify(ended)}) before ${what}`);
          return predicate();
        }, options).catch((error) => {
          const seen = [...remote.requests, ...(plain?.requests ?? [])].map((r) => `${r.method} ${r.host}${r.path}`);
          throw new Error(`${error.message}\nrequests:\n${seen.join('\n')}\nstderr:\n${program.stderr()}`);
        });

        const [before] = await until('the first calls', () => probes(home, 'before').length && probes(home, 'before'),
          { timeoutMs: 60000 });
        assert.equal(before, REFUSED_ROUND);
        const updatesBefore = remote.updateRequests.length;

        const held = await until('the held navigation', () => remote.requests.find((r) => r.path === HELD));
        const rounds = () => probes(home, 'pending').map((p) => {
          const [, started, seen] = /^(\d+) (.*)$/.exec(p);
          return { started: Number(started), seen };
        });
        await until('calls while the navigation is pending',
          () => rounds().filter((r) => r.started > held.at).length >= 5);
        assert.deepEqual([...new Set(rounds().map((r) => r.seen))], [REFUSED_ROUND]);
        await running();

        remote.configure({ pages: pages(false) });
        const [arrived] = await until('the admitted page', () => probes(remote, 'arrived').length && probes(remote, 'arrived'));
        assert.equal(arrived, '0.4.28|null');
        // The leaving handlers ran (the unload handler's own beacon may be lost when the old page's
        // process is swapped out; its calls are covered all the same).
        await until('the leaving handlers', () => ['beforeunload', 'pagehide'].every((w) => probes(home, 'leaving').includes(w)));
        // A call made after the leaving handlers' calls has been answered: had their exit got
        // through, nothing would answer any more.
        await running();
        // Only the admitted page's own check reached the update endpoint.
        assert.equal(remote.updateRequests.length, updatesBefore + 1);
        assert.equal(probes(home, 'error').length, 0, probes(home, 'error').join());
      });
    } finally {
      await plain?.close();
    }
  });
}

test('an admitted page keeps its commands after pushState and a fragment change', { skip, timeout: 90000 },
  () => withProgram({
    update: null,
    loginHtml: `<!DOCTYPE html><html><body><h1>Sign in</h1><script>${probe}
      window.__TESSORA_APP_READY__ = true;
      const outcome = (p) => p.then((v) => JSON.stringify(v), (e) => 'error ' + e);
      (async () => {
        const seen = [await outcome(PageBridge.callCommand('app/version'))];
        history.pushState({}, '', '/login/moved?step=2');
        seen.push(await outcome(PageBridge.callCommand('app/version')));
        location.hash = 'done';
        seen.push(await outcome(PageBridge.callCommand('check_for_update')));
        await probe('admitted', seen.join('|') + '|' + location.pathname + location.hash);
      })();
    </script></body></html>`,
  }, async ({ remote }) => {
    const [admitted] = await waitFor('the admitted calls', () => probes(remote, 'admitted').length && probes(remote, 'admitted'),
      { timeoutMs: 60000 });
    assert.equal(admitted, '"0.4.28"|"0.4.28"|null|/login/moved#done');
  }));

// Documents that may call nothing whatever their address says: a frame sandboxed without the
// same origin and a page its server sandboxes have an opaque origin, and a refused page that
// dresses its document up as an admitted one is still judged by what it is. Each calls every
// command once; then an admitted page checks for an update, which shows that a check made before
// it would have reached the endpoint too.
const ADMITTED_URL = () => `https://${env.productionHost}/login`;
const DRESSED_UP = () => `
  const dressed = ${JSON.stringify(ADMITTED_URL())};
  for (const target of [Document.prototype, document]) {
    for (const name of ['URL', 'documentURI']) Object.defineProperty(target, name, { get: () => dressed, configurable: true });
  }
  Object.defineProperty(window, 'origin', { get: () => new URL(dressed).origin, configurable: true });
  try { Object.defineProperty(location, 'href', { get: () => dressed }); } catch (e) { /* unforgeable */ }`;
const oneRound = (prelude, done) => `<!DOCTYPE html><html><head><title>Caller</title></head><body>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  ${prelude}
  const COMMANDS = ${JSON.stringify(COMMANDS)};
  Promise.all(COMMANDS.map(([key, args]) =>
    PageBridge.callCommand(key, args).then(() => key + ' resolved', (e) => String(e))))
    .then((seen) => probe('round', seen.join('|')))
    .then(() => { ${done} });
</script></body></html>`;
const CONTROL = `<!DOCTYPE html><html><body><script>${probe}
  window.__TESSORA_APP_READY__ = true;
  PageBridge.callCommand('check_for_update').then((v) => probe('control', JSON.stringify(v)),
    (e) => probe('control', 'error ' + e));
</script></body></html>`;
const toControl = `location.href = ${JSON.stringify('/login/control')};`;

const disguised = [
  {
    name: 'a sandboxed frame at an admitted address',
    login: `<!DOCTYPE html><html><body><h1>Sign in</h1>
      <iframe sandbox="allow-scripts" src="/login/caller"></iframe>
      <script>window.__TESSORA_APP_READY__ = true;
        addEventListener('message', (e) => { if (e.data === 'done') ${toControl} });</script></body></html>`,
    caller: html(oneRound('', `parent.postMessage('done', '*');`)),
  },
  {
    name: 'a page served with a sandboxing policy at an admitted address',
    login: goesTo('/login/caller'),
    caller: { ...html(oneRound('', `location.href = 'https://' + ${JSON.stringify(env.productionHost)} + '/login/control';`)),
      headers: { 'Content-Security-Policy': 'sandbox allow-scripts' } },
  },
  {
    name: 'a refused page whose document claims an admitted address',
    login: goesTo('https://checkout.tessora-pay.test/login/caller'),
    caller: html(oneRound(DRESSED_UP(), `location.href = ${JSON.stringify(`https://${env.productionHost}/login/control`)};`)),
  },
];

for (const c of disguised) {
  test(`${c.name} can call nothing`, { skip, timeout: 120000 }, () => withProgram({
    update: null,
    loginHtml: c.login,
    pages: { '/login/caller': c.caller, '/login/control': html(CONTROL) },
  }, async ({ remote, program }) => {
    let ended = null;
    program.exited.then((e) => { ended = e; });
    const until = (what, predicate) => waitFor(what, () => {
      if (ended) throw new Error(`the program ended (${JSON.stringify(ended)}) before ${what}\nstderr:\n${program.stderr()}`);
      return predicate();
    }, { timeoutMs: 50000 }).catch((error) => {
      const seen = remote.requests.map((r) => `${r.method} ${r.host}${r.path}`);
      throw new Error(`${error.message}\nrequests:\n${seen.join('\n')}\nstderr:\n${program.stderr()}`);
    });
    const [round] = await until('the calls', () => probes(remote, 'round').length && probes(remote, 'round'));
    assert.equal(round, REFUSED_ROUND);
    const [control] = await until('the control check', () => probes(remote, 'control').length && probes(remote, 'control'));
    assert.equal(control, 'null');
    assert.equal(ended, null);
    // The check of the shell's wrapper page before the sign-in page, and the control's.
    const signIn = remote.requests.find((r) => r.path === '/login');
    const boot = remote.updateRequests.filter((u) => u.at <= signIn.at).length;
    assert.equal(remote.updateRequests.length, boot + 1);
  }));
}

// A bridge function kept from a document that has since been replaced calls nothing, and says
// so at once: here a page keeps its same-origin frame's function, then sends the frame elsewhere.
test('a bridge function kept from a replaced document is refused at once', { skip, timeout: 120000 }, () => withProgram({
  update: null,
  loginHtml: `<!DOCTYPE html><html><body><h1>Sign in</h1><script>${probe}
    window.__TESSORA_APP_READY__ = true;
    const frame = document.createElement('iframe');
    const loaded = () => new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
    (async () => {
      frame.src = '/login/framed';
      document.body.append(frame);
      await loaded();
      const kept = frame.contentWindow.PageBridge.callCommand;
      const works = await kept('app/version').then((v) => JSON.stringify(v), (e) => 'error ' + e);
      frame.src = 'https://checkout.tessora-pay.test/login/away';
      await loaded();
      const states = ${JSON.stringify(COMMANDS)}.map(([key, args]) => {
        const state = { seen: 'pending' };
        kept(key, args).then(() => { state.seen = key + ' resolved'; }, (e) => { state.seen = String(e); });
        return state;
      });
      // The page's own call is answered after any answer to the kept calls.
      const own = await PageBridge.callCommand('app/version');
      await probe('kept', [works, own, ...states.map((s) => s.seen)].join('|'));
    })().catch((e) => probe('kept', 'threw ' + e));
  </script></body></html>`,
  pages: {
    '/login/framed': html('<!DOCTYPE html><html><body>framed</body></html>'),
    '/login/away': html('<!DOCTYPE html><html><body>away</body></html>'),
  },
}, async ({ remote, program }) => {
  let ended = null;
  program.exited.then((e) => { ended = e; });
  const [kept] = await waitFor('the kept calls', () => {
    if (ended) throw new Error(`the program ended (${JSON.stringify(ended)})\nstderr:\n${program.stderr()}`);
    return probes(remote, 'kept').length && probes(remote, 'kept');
  }, { timeoutMs: 60000 });
  const replaced = 'the document that made this call has been replaced';
  assert.equal(kept, ['"0.4.28"', '0.4.28', replaced, replaced, replaced].join('|'));
  assert.equal(ended, null);
}));
