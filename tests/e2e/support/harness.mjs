// Helpers of the window tests: a loopback test server that serves the probe pages and collects
// their reports, the window manager, the program under test, and X11 tools.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { existsSync, mkdirSync } from 'node:fs';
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
// answer that path with a text of the test's choice.
export async function startProbeServer(port = 3000) {
  const reports = [];
  const requests = [];
  const answers = new Map();
  const waiters = [];
  const handler = async (req, res) => {
    const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
    const path = new URL(req.url, 'http://x').pathname;
    requests.push({ method: req.method, host: req.headers.host, path, at: Date.now() });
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

export async function startWindowManager() {
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await until('the window manager', windowManagerRunning);
  return { stop: () => wm.kill() };
}

// Starts a program variant (from `dir`, the build's program folder by default); collects its
// output and its exit status.
export function launch(name, { env, dir = programDir } = {}) {
  const child = spawn(join(dir, name), [], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => { out.stdout += d; });
  child.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
  return {
    child, out, exited,
    async waitForOutput(pattern, timeoutMs = 60000) {
      const start = Date.now();
      while (Date.now() - start < timeoutMs) {
        const m = out.stdout.match(pattern) ?? out.stderr.match(pattern);
        if (m) return m;
        await sleep(100);
      }
      throw new Error(`no output matching ${pattern}; stdout: ${out.stdout}\nstderr: ${out.stderr}`);
    },
    kill: () => { if (child.exitCode === null) child.kill('SIGKILL'); },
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
