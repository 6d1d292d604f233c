// Remote pages for the road tests. Each reports what it saw back to the fake remote application
// with a request to /probe/<what>/<value>, which the tests read from the request log (it keeps
// paths, not queries).

const probe = `
  function probe(what, value) {
    fetch('/probe/' + what + '/' + encodeURIComponent(value));
  }`;

// A sign-in page that has started: the boot watchdog sees it ready at once. The page notes the
// error_type of every beacon that the page scripts hand to the browser, and reports the list as
// "settled" once the watchdog's first readiness test (250 ms after it armed, before this page's
// own scripts ran) is behind it: page timers fire in the order of their due times.
export const READY_SIGN_IN = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  const handed = [];
  const queue = navigator.sendBeacon.bind(navigator);
  navigator.sendBeacon = (url, data) => {
    handed.push(data && typeof data.text === 'function' ? data.text() : Promise.resolve(String(data)));
    return queue(url, data);
  };
  window.__TESSORA_APP_READY__ = true;
  setTimeout(() => Promise.all(handed).then((bodies) => probe('settled',
    JSON.stringify(bodies.map((b) => { try { return JSON.parse(b).error_type; } catch (e) { return b; } })))), 1000);
  probe('loaded', 'cookie=' + document.cookie + ';bridge=' + typeof window.PageBridge);
  // The About panel, once it shows the version, reports its text.
  new MutationObserver(() => {
    const panel = document.getElementById('__tessora_about_overlay');
    if (panel && /v[0-9]/.test(panel.textContent) && !window.__aboutSeen) {
      window.__aboutSeen = true;
      probe('about', panel.textContent);
    }
  }).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
</script></body></html>`;

// A sign-in page that never finishes its start: no ready flag, a splash that stays.
export const NEVER_READY = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="boot-splash">Loading…</div>
<script>${probe} probe('loaded', location.search);</script></body></html>`;

// A ready sign-in page that moves on to the calendar, where the update notice may act (it stays
// quiet on the sign-in routes).
export const SIGNS_IN = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>window.__TESSORA_APP_READY__ = true; setTimeout(() => { location.href = '/calendar'; }, 300);</script>
</body></html>`;

// A ready page that presses the update notice's "Update Now" as soon as the toast shows.
export const PRESSES_UPDATE_NOW = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  const timer = setInterval(() => {
    const toast = document.getElementById('__tessora_updater_toast');
    if (!toast) return;
    const button = [...toast.querySelectorAll('button')].find((b) => /Update Now/.test(b.textContent));
    if (!button) return;
    clearInterval(timer);
    probe('toast', toast.textContent);
    setTimeout(() => button.click(), 500);
  }, 200);
</script></body></html>`;

// A ready page that tries to leave the allowed hosts.
export const LEAVES_ALLOW_LIST = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  setTimeout(() => { location.href = 'https://elsewhere.tessora.test/phish?x=1'; }, 500);
  setTimeout(() => probe('still-here', location.href), 2500);
</script></body></html>`;

// A ready page that counts its visits in a store file of the store plugin.
export const COUNTS_VISITS = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  (async () => {
    const store = await PageApi.openStore('visits.json', { autoSave: true });
    const visits = ((await store.get('visits')) ?? 0) + 1;
    await store.set('visits', visits);
    probe('visits', String(visits));
  })().catch((e) => probe('visits', 'error ' + e));
</script></body></html>`;

// A ready page that starts many update checks (which the endpoint never answers), then uses the
// store and opens a link in the system browser, and reports how those two calls ended.
export const CHECKS_PILE_UP = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  const settle = (promise) => Promise.resolve(promise).then(
    (value) => 'ok ' + JSON.stringify(value ?? null), (error) => 'error ' + error);
  (async () => {
    for (let i = 0; i < 64; i += 1) window.PageBridge.callCommand('check_for_update').catch(() => {});
    probe('checks', 'started');
    const stored = await settle((async () => {
      const store = await PageApi.openStore('desk.json', { autoSave: true });
      await store.set('chair', 3);
      return store.get('chair');
    })());
    probe('store', stored);
    probe('open', await settle(PageApi.openExternal('https://help.tessora.test/desk')));
  })().catch((e) => probe('store', 'threw ' + e));
</script></body></html>`;

// Leaves the program while its update checks wait on a silent endpoint: the exit must not race
// the threads that still hold those transfers.
export const EXIT_WHILE_CHECKS_HANG = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  for (let i = 0; i < 16; i += 1) window.PageBridge.callCommand('check_for_update').catch(() => {});
  probe('checks', 'started');
  fetch('/leave-now').then(() => window.PageBridge.callCommand('process/exit', { code: 9 }));
</script></body></html>`;

// A ready page that rewrites a large store file without end, reporting its first write.
export const WRITES_WITHOUT_END = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  (async () => {
    const store = await PageApi.openStore('bulk.json', { autoSave: true });
    const large = 'x'.repeat(4 << 20);
    for (let n = 1; ; n += 1) {
      await store.set('n', n);
      await store.set('large', large + n);
      if (n === 1) probe('writing', 'yes');
    }
  })().catch((e) => probe('writing', 'error ' + e));
</script></body></html>`;

export function probes(remote, what) {
  return remote.requests
    .map((r) => /^\/probe\/([^/]+)\/(.*)$/.exec(r.path))
    .filter((m) => m && (!what || m[1] === what))
    .map((m) => decodeURIComponent(m[2]));
}

export function beaconTypes(remote) {
  return remote.beacons.map((b) => b.json?.error_type).filter(Boolean);
}

// A ready page that updates through the updater plugin's page API: it checks until a release is
// found, reports what an install before the download says, downloads with progress, then installs.
export const UPDATES_THROUGH_PAGE_API = `<!DOCTYPE html><html><head><title>Calendar</title></head><body>
<div id="__next"><h1>Calendar</h1></div>
<script>${probe}
  window.__TESSORA_APP_READY__ = true;
  (async () => {
    let progress = 0;
    await PageApi.listenEvent('update-download-progress', () => { progress += 1; });
    let update = null;
    while (!update) {
      update = await PageApi.updater.check();
      if (!update) await new Promise((r) => setTimeout(r, 300));
    }
    probe('found', JSON.stringify(update));
    probe('early-install', await PageApi.updater.install(update.rid).then(() => 'answered', (e) => e));
    probe('unknown-id', await PageApi.updater.download(update.rid + 1000).then(() => 'answered', (e) => e));
    await PageApi.updater.download(update.rid);
    for (let i = 0; i < 50 && progress === 0; i += 1) await new Promise((r) => setTimeout(r, 100));
    // Reported before the hand-over ends the program.
    await fetch('/probe/downloaded/' + progress);
    await PageApi.updater.install(update.rid);
  })().catch((e) => probe('failed', String(e)));
</script></body></html>`;

// A ready sign-in page that, on each of its first `times` visits in this window, reports the
// visit and then sends the window back to the first entry of its session history, as a page
// without any command rights can. Later visits only report.
export function goesBackToFirstEntry(times) {
  return `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  const visit = Number(sessionStorage.getItem('visits') || 0) + 1;
  sessionStorage.setItem('visits', String(visit));
  fetch('/probe/visit/' + visit + '.' + history.length).then(() => {
    if (visit <= ${times}) history.go(-(history.length - 1));
  });
</script></body></html>`;
}
