#!/usr/bin/env node
/*
 * Fake remote application: what the shell and its pages meet of the real salon web application,
 * on loopback, switchable at run time.
 *
 * As a module:
 *   import { startFakeRemote } from './fake-remote.mjs';
 *   const remote = await startFakeRemote({ port: 0, host: '127.0.0.1', tls: { cert, key }, config });
 *   remote.origin          'http://127.0.0.1:<port>' (https with tls)
 *   remote.beacons         recorded beacons (below), oldest first
 *   remote.downloads       every download answered: { name, sent (bytes so far), lastWriteAt,
 *                          faultedAt (when the fault took effect, or null) }
 *   remote.requests        every request seen: { method, host, path, origin, cookie, at } (host:
 *                          the Host header; cookie: the Cookie header, or null)
 *   remote.tlsNames        the server name of every TLS connection, in order
 *   remote.configure(p)    merge p into the configuration (same as POST /__control/config)
 *   remote.reset()         forget beacons and requests, restore the default configuration
 *   await remote.close()
 *
 * As a program:
 *   node tests/servers/fake-remote.mjs --port N [--host 127.0.0.1] [--tls-cert F --tls-key F]
 *                                      [--config file.json]
 *   prints "fake-remote listening on <origin>" once it listens; SIGINT/SIGTERM stop it.
 *
 * Routes:
 *   GET  /login                     sign-in page; config.login: "normal" | "hang" (never answers)
 *                                   | "refuse" (closes the socket); config.loginHtml replaces the page;
 *                                   config.loginDelayMs answers that much later;
 *                                   config.loginAfterBeacons: [error_type, ...] answers only once
 *                                   beacons of all these types have arrived
 *   GET  /api/health                {"status":"ok"}; config.health: "normal" | "hang" | "refuse"
 *   POST /api/monitoring/ingest     records the body as a beacon, answers 202 {"ok":true}
 *   GET  /api/desktop/update/:target/:arch/:version
 *                                   config.update: null -> 204; { status, record } or
 *                                   { status, body } -> that answer (status defaults to 200);
 *                                   { hang: true } never answers; hold: true keeps the request
 *                                   waiting until the answer's hold is switched off. Requests land
 *                                   in updateRequests.
 *   GET  /downloads/:name           config.downloads[name] = {
 *                                     status: 200,             answer status
 *                                     path: '/file' | body: 'text' | base64: '...' | size: n
 *                                                              content (size: n pattern bytes)
 *                                     contentLength: true | false | n   header: right, none, or n
 *                                     chunkSize: 65536, chunkDelayMs: 0   pace of the body
 *                                     fault: 'stall' | 'cut', faultAfter: bytes
 *                                                              stop sending (socket kept open) or
 *                                                              destroy the socket after that many
 *                                   }
 *   any path in config.pages        { status, contentType, body, headers, hold } served as given
 *                                   (headers: extra answer headers, such as a redirect's Location,
 *                                   or a Cache-Control that replaces the default "no-store";
 *                                   hold: true keeps the request waiting until the entry's hold
 *                                   is switched off)
 *   OPTIONS (any path)              CORS preflight, as a real deployment answers it
 *   GET  /__control/beacons         recorded beacons as JSON; DELETE clears them
 *   GET  /__control/requests        the request log as JSON (a request whose client left before its
 *                                   answer carries abandonedAt)
 *   POST /__control/config          merge the JSON body into the configuration, answer it
 *   POST /__control/reset           as remote.reset()
 *
 * A beacon record: { at, contentType, origin, referer, body (text), json (parsed, or null when not
 *   JSON) }.
 * Answers of the application's own routes carry CORS headers that echo the request's Origin with
 * credentials allowed, so cross-origin posts (sendBeacon with application/json, keepalive fetch)
 * from the local asset origin are delivered and their preflight passes.
 */
import http from 'node:http';
import https from 'node:https';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const INGEST_PATH = '/api/monitoring/ingest';
const UPDATE_PATH = /^\/api\/desktop\/update\/([^/]+)\/([^/]+)\/([^/]+)$/;

export function defaultConfig() {
  return {
    login: 'normal',
    loginHtml: null,
    loginDelayMs: 0,
    loginAfterBeacons: [],
    health: 'normal',
    update: null,
    downloads: {},
    pages: {},
  };
}

const LOGIN_HTML = `<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Sign in · Tessora</title></head>
<body>
<main id="root"><h1 id="fake-remote-login">Sign in</h1>
<form><label>Email <input name="email" type="email"></label>
<label>Password <input name="password" type="password"></label>
<button type="button">Sign in</button></form></main>
</body>
</html>
`;

function corsHeaders(req) {
  const origin = req.headers.origin;
  if (!origin) return {};
  return {
    'Access-Control-Allow-Origin': origin,
    'Access-Control-Allow-Credentials': 'true',
    Vary: 'Origin',
  };
}

// `extra` headers come last, so a page's own answer headers replace the defaults.
function send(req, res, status, body, type, extra = {}) {
  const headers = { ...corsHeaders(req), 'Cache-Control': 'no-store', ...extra };
  if (body === undefined || body === null) {
    res.writeHead(status, headers);
    res.end();
    return;
  }
  const buf = Buffer.isBuffer(body) ? body : Buffer.from(String(body));
  headers['Content-Type'] = type || 'text/plain; charset=utf-8';
  headers['Content-Length'] = String(buf.length);
  res.writeHead(status, headers);
  res.end(buf);
}

function sendJson(req, res, status, value) {
  send(req, res, status, JSON.stringify(value), 'application/json');
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Applies a "normal" | "hang" | "refuse" switch; true when the request has been dealt with.
function misbehave(mode, req) {
  if (mode === 'hang') return true;
  if (mode === 'refuse') {
    req.socket.destroy();
    return true;
  }
  return false;
}

function downloadContent(download) {
  if (download.path) return readFileSync(download.path);
  if (typeof download.base64 === 'string') return Buffer.from(download.base64, 'base64');
  if (typeof download.body === 'string') return Buffer.from(download.body);
  const size = Number(download.size) || 0;
  const buf = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) buf[i] = (i * 31 + 7) & 0xff;
  return buf;
}

function serveDownload(req, res, download, timers, progress) {
  const status = download.status ?? 200;
  const content = downloadContent(download);
  const headers = { 'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-store' };
  if (download.contentLength === undefined || download.contentLength === true) {
    headers['Content-Length'] = String(content.length);
  } else if (typeof download.contentLength === 'number') {
    headers['Content-Length'] = String(download.contentLength);
  }
  res.writeHead(status, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  const chunkSize = Math.max(1, Number(download.chunkSize) || 65536);
  const delay = Math.max(0, Number(download.chunkDelayMs) || 0);
  const faultAfter = download.fault ? Math.min(Number(download.faultAfter) || 0, content.length) : -1;
  let sent = 0;
  const step = () => {
    if (res.destroyed) return;
    if (faultAfter >= 0 && sent >= faultAfter) {
      progress.faultedAt = Date.now();
      if (download.fault === 'cut') req.socket.destroy();
      return; // 'stall': keep the socket open and say nothing more
    }
    if (sent >= content.length) {
      res.end();
      return;
    }
    let end = Math.min(content.length, sent + chunkSize);
    if (faultAfter >= 0) end = Math.min(end, faultAfter);
    res.write(content.subarray(sent, end));
    sent = end;
    progress.sent = sent;
    progress.lastWriteAt = Date.now();
    const t = setTimeout(() => {
      timers.delete(t);
      step();
    }, delay);
    timers.add(t);
  };
  step();
}

export async function startFakeRemote(options = {}) {
  const host = options.host ?? '127.0.0.1';
  const state = {
    config: { ...defaultConfig(), ...(options.config || {}) },
    beacons: [],
    requests: [],
    updateRequests: [],
    downloads: [],
    tlsNames: [],
  };
  const sockets = new Set();
  const timers = new Set();

  function configure(patch) {
    if (patch && typeof patch === 'object') Object.assign(state.config, patch);
    return state.config;
  }

  function reset() {
    state.config = defaultConfig();
    state.beacons.length = 0;
    state.requests.length = 0;
    state.updateRequests.length = 0;
    state.downloads.length = 0;
    state.tlsNames.length = 0;
  }

  async function handle(req, res) {
    const url = new URL(req.url, 'http://fake-remote.invalid');
    const path = url.pathname;
    const { config } = state;

    if (path.startsWith('/__control/')) {
      if (path === '/__control/beacons' && req.method === 'GET') return sendJson(req, res, 200, state.beacons);
      if (path === '/__control/beacons' && req.method === 'DELETE') {
        state.beacons.length = 0;
        return send(req, res, 204);
      }
      if (path === '/__control/requests' && req.method === 'GET') return sendJson(req, res, 200, state.requests);
      if (path === '/__control/config' && req.method === 'POST') {
        const patch = parseJson((await readBody(req)).toString('utf8'));
        if (!patch || typeof patch !== 'object') return sendJson(req, res, 400, { error: 'config must be a JSON object' });
        return sendJson(req, res, 200, configure(patch));
      }
      if (path === '/__control/reset' && req.method === 'POST') {
        reset();
        return send(req, res, 204);
      }
      return sendJson(req, res, 404, { error: 'unknown control route' });
    }

    const entry = {
      method: req.method, host: req.headers.host ?? null, path, origin: req.headers.origin ?? null,
      cookie: req.headers.cookie ?? null, at: Date.now(),
    };
    state.requests.push(entry);
    // A request that its client gave up before the answer was sent (a navigation stopped or
    // replaced) is marked with the time it went.
    res.on('close', () => {
      if (!res.writableFinished) entry.abandonedAt = Date.now();
    });

    if (req.method === 'OPTIONS') {
      const headers = {
        ...corsHeaders(req),
        'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] || 'content-type',
        'Access-Control-Max-Age': '600',
      };
      res.writeHead(204, headers);
      return res.end();
    }

    if (Object.prototype.hasOwnProperty.call(config.pages || {}, path)) {
      const answer = () => {
        const page = state.config.pages?.[path] ?? {};
        if (page.hold && !res.destroyed) {
          const t = setTimeout(() => {
            timers.delete(t);
            answer();
          }, 50);
          timers.add(t);
          return;
        }
        send(req, res, page.status ?? 200, page.body ?? '', page.contentType || 'text/html; charset=utf-8',
          page.headers ?? {});
      };
      return answer();
    }

    if (path === '/login' && (req.method === 'GET' || req.method === 'HEAD')) {
      if (misbehave(config.login, req)) return undefined;
      const html = config.loginHtml ?? LOGIN_HTML;
      const delay = Math.max(0, Number(config.loginDelayMs) || 0);
      const awaited = Array.isArray(config.loginAfterBeacons) ? config.loginAfterBeacons : [];
      const answer = () => {
        if (res.destroyed) return;
        const arrived = state.beacons.map((b) => b.json?.error_type);
        if (awaited.every((type) => arrived.includes(type))) {
          send(req, res, 200, html, 'text/html; charset=utf-8');
          return;
        }
        const t = setTimeout(() => {
          timers.delete(t);
          answer();
        }, 25);
        timers.add(t);
      };
      if (delay === 0) return answer();
      const t = setTimeout(() => {
        timers.delete(t);
        answer();
      }, delay);
      timers.add(t);
      return undefined;
    }

    if (path === '/api/health') {
      if (misbehave(config.health, req)) return undefined;
      return sendJson(req, res, 200, { status: 'ok' });
    }

    if (path === INGEST_PATH && req.method === 'POST') {
      const body = (await readBody(req)).toString('utf8');
      state.beacons.push({
        at: Date.now(),
        contentType: req.headers['content-type'] ?? null,
        origin: req.headers.origin ?? null,
        referer: req.headers.referer ?? null,
        body,
        json: parseJson(body),
      });
      return sendJson(req, res, 202, { ok: true });
    }

    const update = UPDATE_PATH.exec(path);
    if (update && req.method === 'GET') {
      const [, target, arch, version] = update.map(decodeURIComponent);
      state.updateRequests.push({ target, arch, version, accept: req.headers.accept ?? null, at: Date.now() });
      const respond = () => {
        const answer = state.config.update;
        if (answer === null || answer === undefined) return send(req, res, 204);
        if (answer.hang) return undefined;
        if (answer.hold) {
          if (res.destroyed) return undefined;
          const t = setTimeout(() => {
            timers.delete(t);
            respond();
          }, 50);
          timers.add(t);
          return undefined;
        }
        if ('body' in answer) return send(req, res, answer.status ?? 200, answer.body, answer.contentType);
        return sendJson(req, res, answer.status ?? 200, answer.record ?? null);
      };
      return respond();
    }

    const downloadMatch = /^\/downloads\/(.+)$/.exec(path);
    if (downloadMatch && (req.method === 'GET' || req.method === 'HEAD')) {
      const download = (config.downloads || {})[decodeURIComponent(downloadMatch[1])];
      if (!download) return send(req, res, 404, 'no such download');
      const progress = { name: decodeURIComponent(downloadMatch[1]), sent: 0, lastWriteAt: null, faultedAt: null };
      state.downloads.push(progress);
      return serveDownload(req, res, download, timers, progress);
    }

    return send(req, res, 404, 'not found');
  }

  const listener = (req, res) => {
    handle(req, res).catch((err) => {
      if (!res.headersSent) send(req, res, 500, String(err && err.message ? err.message : err));
    });
  };
  const server = options.tls
    ? https.createServer({ cert: options.tls.cert, key: options.tls.key }, listener)
    : http.createServer(listener);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.on('secureConnection', (socket) => {
    state.tlsNames.push(socket.servername || null);
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const { port } = server.address();
  const scheme = options.tls ? 'https' : 'http';
  const hostText = host.includes(':') ? `[${host}]` : host;

  return {
    port,
    origin: `${scheme}://${hostText}:${port}`,
    get config() {
      return state.config;
    },
    beacons: state.beacons,
    requests: state.requests,
    updateRequests: state.updateRequests,
    downloads: state.downloads,
    tlsNames: state.tlsNames,
    configure,
    reset,
    close() {
      for (const t of timers) clearTimeout(t);
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 1) {
    const key = argv[i];
    if (!key.startsWith('--')) throw new Error(`unexpected argument ${key}`);
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`${key} needs a value`);
    args[key.slice(2)] = value;
    i += 1;
  }
  return args;
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`fake-remote: ${err.message}`);
    console.error('usage: fake-remote.mjs --port N [--host H] [--tls-cert F --tls-key F] [--config F]');
    process.exit(2);
  }
  if (Boolean(args['tls-cert']) !== Boolean(args['tls-key'])) {
    console.error('fake-remote: --tls-cert and --tls-key go together');
    process.exit(2);
  }
  const remote = await startFakeRemote({
    port: Number(args.port ?? 0),
    host: args.host ?? '127.0.0.1',
    tls: args['tls-cert'] ? { cert: readFileSync(args['tls-cert']), key: readFileSync(args['tls-key']) } : undefined,
    config: args.config ? JSON.parse(readFileSync(args.config, 'utf8')) : undefined,
  });
  console.log(`fake-remote listening on ${remote.origin}`);
  const stop = () => remote.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  main().catch((err) => {
    console.error(`fake-remote: ${err.message}`);
    process.exit(1);
  });
}
