// Loads the wrapper page into jsdom with the page-bridge double, a fake clock shared across page
// loads, recorded network calls (sendBeacon, fetch), navigations and reloads, a controllable
// sessionStorage and navigator.onLine, and captured console lines.
import { createRequire } from 'node:module';
import { JSDOM, VirtualConsole } from 'jsdom';
import { installFakeDate } from '../../support/fake-date.mjs';
import { installBridgeDouble } from '../../support/page-bridge-double.mjs';
import { webFile, deploymentDefaults } from '../../support/web-files.mjs';

const require = createRequire(import.meta.url);
const LocationImpl = require('jsdom/lib/jsdom/living/window/Location-impl.js').implementation;
const whatwgURL = require('whatwg-url');

// jsdom does not navigate; the harness records what the page asked for instead.
const navigationHooks = new WeakMap();
const originalNavigate = LocationImpl.prototype._locationObjectNavigate;
const originalReload = LocationImpl.prototype.reload;
LocationImpl.prototype._locationObjectNavigate = function (url, flags) {
  const hook = navigationHooks.get(this._relevantDocument._defaultView);
  if (hook) return hook.navigate(whatwgURL.serializeURL(url));
  return originalNavigate.call(this, url, flags);
};
LocationImpl.prototype.reload = function () {
  const hook = navigationHooks.get(this._relevantDocument._defaultView);
  if (hook) return hook.reload();
  return originalReload.call(this);
};

const defaults = deploymentDefaults();
export const PRODUCTION_ORIGIN = `https://${defaults.TESSORA_PRODUCTION_HOST}`;
export const PROD_URL = `${PRODUCTION_ORIGIN}/login`;
export const DEV_ORIGIN = 'http://localhost:3000';
export const APP_VERSION = defaults.TESSORA_VERSION;
export const PAGE_URL = 'http://tessora.localhost/index.html';

export const flush = async (turns = 5) => {
  for (let i = 0; i < turns; i += 1) await new Promise((r) => setImmediate(r));
};

// One clock for a whole scenario: page loads share its time, each load has its own timers.
export class FakeClock {
  constructor(start = Date.UTC(2026, 11, 14, 8, 0, 0)) {
    this.now = start;
    this.timers = [];
    this.seq = 0;
  }

  install(win) {
    const clock = this;
    installFakeDate(win, clock);
    const add = (fn, delay, repeat) => {
      const id = ++clock.seq;
      const ms = Math.max(0, Number(delay) || 0);
      clock.timers.push({ id, win, fn, at: clock.now + ms, every: repeat ? Math.max(1, ms) : 0 });
      return id;
    };
    const remove = (id) => {
      clock.timers = clock.timers.filter((t) => t.id !== id);
    };
    win.setTimeout = (fn, delay) => add(fn, delay, false);
    win.setInterval = (fn, delay) => add(fn, delay, true);
    win.clearTimeout = remove;
    win.clearInterval = remove;
  }

  drop(win) {
    this.timers = this.timers.filter((t) => t.win !== win);
  }

  pending(win) {
    return this.timers.filter((t) => !win || t.win === win).map((t) => t.at - this.now);
  }

  // Moves time forward, running due timers in order and letting promise chains settle between.
  async advance(ms) {
    const end = this.now + ms;
    await flush();
    for (;;) {
      const due = this.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.now = Math.max(this.now, due.at);
      if (due.every) due.at += due.every;
      else this.timers = this.timers.filter((t) => t !== due);
      due.fn();
      await flush();
    }
    this.now = end;
    await flush();
  }

  // Moves the wall clock without running timers (a clock that steps).
  step(ms) {
    this.now += ms;
  }
}

// A Storage stand-in whose contents outlive a page load; mode 'throw' makes every call throw.
export function makeSessionStorage(data = new Map(), mode = 'ok') {
  const check = () => {
    if (mode === 'throw') throw new Error('sessionStorage is disabled');
  };
  return {
    data,
    getItem(key) {
      check();
      return data.has(key) ? data.get(key) : null;
    },
    setItem(key, value) {
      check();
      data.set(key, String(value));
    },
    removeItem(key) {
      check();
      data.delete(key);
    },
  };
}

/*
 * loadPage(options) -> page
 *   clock            FakeClock (shared across loads of one scenario)
 *   url              page address (default PAGE_URL; add ?target=...)
 *   bridge           config for the page-bridge double (see tests/support/page-bridge-double.js)
 *   session          sessionStorage stand-in (makeSessionStorage), shared across loads
 *   windowName       initial window.name (carried across reloads like a browser does)
 *   withoutPolicy    skip boot-policy.js (main's inline copy takes over)
 *   sendBeacon       (url, text) => boolean | 'throw' | undefined to leave it out of navigator
 *   fetch            (url, init) => Promise; default answers 200 for every request
 *   noRandomUUID     take crypto.randomUUID away
 *   localStorageThrows
 *   beforeScripts    (window) => void, run once the markup is parsed and before the page's scripts
 */
export async function loadPage(options = {}) {
  const clock = options.clock || new FakeClock();
  const session = options.session || makeSessionStorage();
  const consoleLines = [];
  const virtualConsole = new VirtualConsole();
  for (const level of ['log', 'warn', 'error', 'info']) {
    virtualConsole.on(level, (...args) => consoleLines.push({ level, text: args.map(String).join(' '), args }));
  }
  const page = {
    clock,
    session,
    console: consoleLines,
    navigations: [],
    reloads: 0,
    beacons: [],
    fetches: [],
    opened: [],
    online: true,
  };
  const html = webFile('src/index.html');
  const dom = new JSDOM(html, {
    url: options.url || PAGE_URL,
    runScripts: 'dangerously',
    pretendToBeVisual: false,
    virtualConsole,
    beforeParse(win) {
      clock.install(win);
      page.bridge = installBridgeDouble(win, options.bridge || {});
      Object.defineProperty(win, 'sessionStorage', { configurable: true, get: () => session });
      if (options.localStorageThrows) {
        Object.defineProperty(win, 'localStorage', {
          configurable: true,
          get: () => {
            throw new Error('localStorage is disabled');
          },
        });
      }
      Object.defineProperty(win.navigator, 'onLine', { configurable: true, get: () => page.online });
      if (options.sendBeacon !== undefined) {
        win.navigator.sendBeacon = (url, blob) => {
          const entry = { url, blob, type: blob && blob.type };
          page.beacons.push(entry);
          const answer = options.sendBeacon(url, blob);
          if (answer === 'throw') throw new Error('beacon queue refused');
          return answer;
        };
      }
      const answer = options.fetch || (() => Promise.resolve({ status: 200, ok: true }));
      win.fetch = (url, init) => {
        page.fetches.push({ url: String(url), init: init || {} });
        return answer(String(url), init || {});
      };
      win.open = (...args) => {
        page.opened.push(args);
        return null;
      };
      if (options.noRandomUUID) {
        Object.defineProperty(win, 'crypto', { configurable: true, value: {} });
      }
      if (options.windowName !== undefined) win.name = options.windowName;
      navigationHooks.set(win, {
        navigate: (url) => page.navigations.push(url),
        reload: () => {
          page.reloads += 1;
        },
      });
    },
  });
  const win = dom.window;
  page.window = win;
  page.document = win.document;
  page.dom = dom;
  if (options.beforeScripts) options.beforeScripts(win);
  // The page's two scripts, run in order as the markup lists them.
  for (const script of win.document.querySelectorAll('script[src]')) {
    const src = script.getAttribute('src');
    if (options.withoutPolicy && src === 'boot-policy.js') continue;
    win.eval(webFile(`src/${src}`));
  }
  page.text = (id) => win.document.getElementById(id).textContent;
  page.activeScreen = () => [...win.document.querySelectorAll('.screen.active')].map((el) => el.id).join(',');
  page.fire = (type) => win.dispatchEvent(new win.Event(type));
  page.click = (id) => win.document.getElementById(id).click();
  // The target replacing the document.
  page.leave = () => {
    win.dispatchEvent(new win.Event('pagehide'));
    clock.drop(win);
  };
  // The same document shown again from the back/forward cache, its timers long gone.
  page.restore = () => {
    win.dispatchEvent(new win.PageTransitionEvent('pageshow', { persisted: true }));
    return flush();
  };
  // What a browser does on location.reload(): the document goes, a fresh one loads.
  page.reload = async (more = {}) => {
    win.dispatchEvent(new win.Event('pagehide'));
    clock.drop(win);
    const name = win.name;
    win.close();
    return loadPage({ ...options, clock, session, windowName: name, ...more });
  };
  page.close = () => {
    clock.drop(win);
    win.close();
  };
  await flush();
  return page;
}

// Parsed beacon records sent by a page through either transport, in order of sending.
export async function beaconRecords(page) {
  const records = [];
  for (const b of page.beacons) {
    records.push({ url: b.url, via: 'sendBeacon', type: b.type, record: JSON.parse(await b.blob.text()) });
  }
  for (const f of page.fetches) {
    if (f.url.endsWith('/api/monitoring/ingest')) {
      records.push({ url: f.url, via: 'fetch', init: f.init, record: JSON.parse(f.init.body) });
    }
  }
  return records;
}
