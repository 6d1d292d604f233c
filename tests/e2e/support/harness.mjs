// Helpers of the window tests: a loopback test server that serves the probe pages and collects
// their reports, the window manager, the program under test, and X11 tools.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const pagesDir = resolve(here, '..', 'pages');
export const programDir = process.env.TESSORA_PROGRAM_DIR ?? resolve(here, '../../../build/bin');
export const screenshotDir = process.env.TESSORA_SCREENSHOT_DIR ?? resolve(here, '../../../build/screenshots');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Listens on 127.0.0.1, 127.0.0.2 and ::1, port 3000, so "localhost", the IPv4 loopback and a
// second loopback address reach the same pages.
// Every request is logged ({ method, host, path, at }); `answer(path, text)` makes the server
// answer that path with a text of the test's choice; `hold(path)` keeps requests for that path
// waiting until the function it returns is called.
export async function startProbeServer(port = 3000) {
  const reports = [];
  const requests = [];
  const answers = new Map();
  const holds = new Map();
  const waiters = [];
  const handler = async (req, res) => {
    const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
    const path = new URL(req.url, 'http://x').pathname;
    requests.push({ method: req.method, host: req.headers.host, path, at: Date.now() });
    if (holds.has(path)) await holds.get(path);
    if (answers.has(path) && req.method === 'GET') {
      res.writeHead(200, { ...headers, 'Content-Type': 'text/plain' }).end(answers.get(path));
      return;
    }
    if (path === '/report' && req.method === 'POST') {
      let body = '';
      for await (const chunk of req) body += chunk;
      const entry = { ...JSON.parse(body), host: req.headers.host };
      reports.push(entry);
      for (const w of [...waiters]) if (w.test(entry)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(entry); }
      res.writeHead(204, headers).end();
      return;
    }
    if (req.method === 'OPTIONS') { res.writeHead(204, { ...headers, 'Access-Control-Allow-Headers': '*' }).end(); return; }
    try {
      const file = join(pagesDir, path.replace(/^\/+/, '').replace(/\.\./g, ''));
      const data = await readFile(file);
      res.writeHead(200, { ...headers, 'Content-Type': file.endsWith('.html') ? 'text/html; charset=utf-8' : 'text/plain' });
      res.end(data);
    } catch {
      res.writeHead(404, headers).end('not found');
    }
  };
  const servers = [];
  for (const host of ['127.0.0.1', '127.0.0.2', '::1']) {
    const server = createServer(handler);
    await new Promise((ok, fail) => { server.once('error', fail); server.listen(port, host, ok); });
    servers.push(server);
  }
  return {
    reports,
    requests,
    answer: (path, text) => answers.set(path, text),
    hold(path) {
      let release;
      holds.set(path, new Promise((resolve) => { release = resolve; }));
      return () => { release(); holds.delete(path); };
    },
    waitFor(name, timeoutMs = 60000) {
      const found = reports.find((r) => r.name === name);
      if (found) return Promise.resolve(found);
      return new Promise((ok, fail) => {
        const w = { test: (r) => r.name === name, resolve: ok };
        waiters.push(w);
        // A waiter nobody needs any more must not keep the test process alive.
        setTimeout(() => fail(new Error(`no "${name}" report within ${timeoutMs} ms; got ${JSON.stringify(reports.map((r) => r.name))}`)), timeoutMs).unref();
      });
    },
    // The first report named `name` that passes `test`, now or later.
    waitForMatch(name, test, timeoutMs = 20000) {
      const found = reports.find((r) => r.name === name && test(r));
      if (found) return Promise.resolve(found);
      return new Promise((ok, fail) => {
        waiters.push({ test: (r) => r.name === name && test(r), resolve: ok });
        setTimeout(() => fail(new Error(`no matching "${name}" report within ${timeoutMs} ms`)), timeoutMs).unref();
      });
    },
    close: () => Promise.all(servers.map((s) => new Promise((r) => { s.closeAllConnections?.(); s.close(r); }))),
  };
}

// `promise`'s value, or `fallback` when it has not settled within `ms`; no timer outlives it.
export function within(promise, ms, fallback) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(fallback), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Polls `check` until it yields a truthy value, which it returns; fails after `timeoutMs`.
export async function until(what, check, timeoutMs = 60000) {
  const start = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(100);
  }
}

// A window manager announces itself on the root window once it manages windows.
export function windowManagerRunning() {
  try {
    return /window id #/.test(x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'));
  } catch {
    return false;
  }
}

// The window manager keeps its log and sessions in a profile of its own, not in the account's home.
// On a loaded machine it can find the display not yet ready and end at once: it is started again
// until it manages the display, within an overall deadline.
export async function startWindowManager(timeoutMs = 60000) {
  const profile = newProfile('tessora-wm-');
  let wm = null;
  let said = '';
  let exited = Promise.resolve();
  const start = () => {
    wm = spawn('openbox', ['--sm-disable'], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...profile.env } });
    wm.stdout.on('data', (d) => { said += d; });
    wm.stderr.on('data', (d) => { said += d; });
    exited = new Promise((r) => wm.once('exit', (code, signal) => { said += `[openbox ended: ${code ?? signal}]`; r(); }));
  };
  start();
  await until('the window manager', () => {
    if (windowManagerRunning()) return true;
    if (wm.exitCode !== null || wm.signalCode !== null) start();
    return false;
  }, timeoutMs).catch((error) => {
    throw new Error(`${error.message}; openbox: ${said}`);
  });
  return {
    async stop() {
      if (wm.exitCode === null && wm.signalCode === null) wm.kill();
      await exited;
      profile.remove();
    },
  };
}

// A fresh profile for the program: home, data, cache, config, runtime and temporary folders, all
// inside one new folder, so that a launch finds nothing of another run (no instance lock, no
// cached content rules, no store files) and writes nothing outside it.
export function newProfile(prefix = 'tessora-window-') {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const folders = {
    home: join(root, 'home'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    config: join(root, 'config'),
    runtime: join(root, 'runtime'),
    tmp: join(root, 'tmp'),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { mode: 0o700 });
  return {
    root,
    ...folders,
    env: {
      HOME: folders.home,
      XDG_DATA_HOME: folders.data,
      XDG_CACHE_HOME: folders.cache,
      XDG_CONFIG_HOME: folders.config,
      XDG_RUNTIME_DIR: folders.runtime,
      TMPDIR: folders.tmp,
    },
    // The web processes may still be writing while they notice that the program has gone.
    remove: () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

// Starts a program variant (from `dir`, the build's program folder by default) on a profile of its
// own (or on `profile`, from newProfile, which the caller then removes); collects its output and
// its exit status. `env` is applied last.
export function launch(name, { env, profile, dir = programDir } = {}) {
  const own = profile === undefined;
  const folders = profile ?? newProfile();
  const child = spawn(join(dir, name), [], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...folders.env, ...env },
  });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((r) => child.on('exit', (code, signal) => {
    if (own) {
      try { folders.remove(); } catch { /* left for the system's clean-up of its temporary folder */ }
    }
    r({ code, signal });
  }));
  return {
    child, out, exited, profile: folders,
    async waitForOutput(pattern, timeoutMs = 60000) {
      const start = Date.now();
      while (Date.now() - start < timeoutMs) {
        const m = out.stdout.match(pattern) ?? out.stderr.match(pattern);
        if (m) return m;
        await sleep(100);
      }
      throw new Error(`no output matching ${pattern}; stdout: ${out.stdout}\nstderr: ${out.stderr}`);
    },
    kill: () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); },
  };
}

export function x(tool, ...args) {
  return execFileSync(tool, args, { encoding: 'utf8' }).trim();
}

export async function findWindow(title, timeoutMs = 60000) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    try {
      const ids = x('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).split('\n').filter(Boolean);
      if (ids.length) return ids[0];
    } catch { /* not yet */ }
    await sleep(200);
  }
  throw new Error(`no window titled ${title}`);
}

export function keys(windowId, ...sequence) {
  x('xdotool', 'windowactivate', '--sync', windowId);
  for (const k of sequence) {
    x('xdotool', 'key', '--clearmodifiers', k);
    execFileSync('sleep', ['0.3']);
  }
}

export function screenshot(name) {
  if (!existsSync(screenshotDir)) mkdirSync(screenshotDir, { recursive: true });
  const file = join(screenshotDir, name);
  x('import', '-window', 'root', file);
  return file;
}
