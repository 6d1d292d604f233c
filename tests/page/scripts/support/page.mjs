// Runs a configured page script in a jsdom document the way the webview does: at the start of the
// document, before the markup is parsed. Records what the script does that leaves the page:
// beacons, navigations and console lines.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { JSDOM, VirtualConsole } from 'jsdom';
import { FakeClock } from './fake-clock.mjs';

const require = createRequire(import.meta.url);
const idlUtils = require('jsdom/lib/generated/idl/utils.js');

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
export const webDir = process.env.TESSORA_WEB_DIR || path.join(repoRoot, 'build/web');

export const PRODUCTION_ORIGIN = 'https://app.tessora.example';
export const LEGACY_ORIGIN = 'https://legacy.tessora.example';
export const LOCAL_ORIGIN = 'tessora://tessora.localhost';

export function scriptText(name) {
  return readFileSync(path.join(webDir, 'shell/scripts', name), 'utf8');
}

export const DEFAULT_HTML = '<!doctype html><html><head><title>page</title></head><body><main>page</main></body></html>';

/**
 * Opens a document at `url` and runs the named scripts at its start.
 * `session` and `local` seed the origin's storage; `setup(window, page)` then puts globals or
 * doubles in place; `afterScripts(window, page)` runs right after the scripts, still before the
 * markup is parsed.
 * `sendBeacon`: what the page's navigator.sendBeacon answers (true, false, 'throw', or null for
 * a page without it). `fetch`: 'resolve' (recorded), 'reject' or null for a page without it.
 */
export function openPage({
  url = PRODUCTION_ORIGIN + '/calendar',
  html = DEFAULT_HTML,
  scripts = [],
  setup = null,
  afterScripts = null,
  session = {},
  local = {},
  sendBeacon = true,
  fetch = 'resolve',
  clock = new FakeClock(),
} = {}) {
  const page = {
    clock,
    requests: [],
    navigations: [],
    logs: [],
    warnings: [],
    errors: [],
  };
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('log', (...args) => page.logs.push(args));
  virtualConsole.on('warn', (...args) => page.warnings.push(args));
  virtualConsole.on('error', (...args) => page.errors.push(args));
  virtualConsole.on('jsdomError', (error) => page.errors.push([error.message]));

  const dom = new JSDOM(html, {
    url,
    runScripts: 'outside-only',
    virtualConsole,
    beforeParse(window) {
      page.window = window;
      page.load = new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
      clock.install(window);
      if (sendBeacon !== null) {
        window.navigator.sendBeacon = (target, data) => {
          page.requests.push({ transport: 'beacon', target, data, accepted: sendBeacon === true });
          if (sendBeacon === 'throw') throw new Error('beacon queue refused');
          return sendBeacon;
        };
      }
      if (fetch !== null) {
        window.fetch = (target, init) => {
          page.requests.push({ transport: 'fetch', target, init, accepted: true });
          return fetch === 'reject' ? Promise.reject(new TypeError('Failed to fetch')) : Promise.resolve({ ok: true });
        };
      }
      // location.replace and location.reload are unforgeable on the page side; the test watches
      // them on jsdom's implementation object instead of leaving the document.
      const location = idlUtils.implForWrapper(window.location);
      location.replace = (target) => page.navigations.push({ kind: 'replace', url: String(target) });
      location.reload = () => page.navigations.push({ kind: 'reload', url: window.location.href });
      for (const [key, value] of Object.entries(session)) window.sessionStorage.setItem(key, value);
      for (const [key, value] of Object.entries(local)) window.localStorage.setItem(key, value);
      if (setup) setup(window, page);
      for (const name of scripts) window.eval(scriptText(name));
      if (afterScripts) afterScripts(window, page);
    },
  });
  page.dom = dom;
  page.document = dom.window.document;
  return page;
}

/** Lets pending promise callbacks and jsdom's own tasks run. */
export function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Waits until jsdom has finished loading the document (its "load" event). */
export async function loaded(page) {
  await page.load;
  await settle();
}

/** Decodes every beacon that a transport accepted, in the order the page sent them. */
export async function sentRecords(page) {
  const records = [];
  for (const request of page.requests) {
    if (!request.accepted) continue;
    if (request.transport === 'beacon') {
      records.push({
        transport: 'beacon',
        target: request.target,
        type: request.data.type,
        record: JSON.parse(await request.data.text()),
      });
    } else {
      records.push({ transport: 'fetch', target: request.target, init: request.init, record: JSON.parse(request.init.body) });
    }
  }
  return records;
}

/** Makes every access to the named storage throw, as a page with storage switched off sees it. */
export function breakStorage(window, name) {
  Object.defineProperty(window, name, {
    configurable: true,
    get() {
      throw new window.DOMException('The operation is insecure.', 'SecurityError');
    },
  });
}

/** Counts every access to the window's localStorage and sessionStorage. */
export function countStorageAccess(window) {
  const counter = { count: 0 };
  for (const name of ['localStorage', 'sessionStorage']) {
    const original = Object.getOwnPropertyDescriptor(window, name);
    Object.defineProperty(window, name, {
      configurable: true,
      get() {
        counter.count += 1;
        return original.get.call(window);
      },
    });
  }
  return counter;
}

/** The storage entries of a window, to carry them into the next document of the same origin. */
export function storageSnapshot(window) {
  const take = (storage) => Object.fromEntries(Array.from({ length: storage.length }, (_, i) => storage.key(i)).map((k) => [k, storage.getItem(k)]));
  return { session: take(window.sessionStorage), local: take(window.localStorage) };
}
