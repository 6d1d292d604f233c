// The fake remote application that the browser and end-to-end tests rely on: its routes answer
// as documented, switchable at run time, over real loopback HTTP.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFakeRemote } from '../../servers/fake-remote.mjs';

let remote;
before(async () => {
  remote = await startFakeRemote();
});
after(() => remote.close());

const ORIGIN = 'tessora://tessora.localhost';

test('sign-in variants: normal, refused, hanging', async () => {
  remote.reset();
  const ok = await fetch(`${remote.origin}/login`);
  assert.equal(ok.status, 200);
  assert.match(await ok.text(), /Sign in/);

  remote.configure({ login: 'refuse' });
  await assert.rejects(fetch(`${remote.origin}/login`));

  remote.configure({ login: 'hang' });
  const hung = await Promise.race([
    fetch(`${remote.origin}/login`).then(
      () => 'answered',
      () => 'failed',
    ),
    new Promise((r) => setTimeout(() => r('still waiting'), 300)),
  ]);
  assert.equal(hung, 'still waiting');

  // The sign-in page can wait for beacons: it answers once they have all arrived.
  remote.configure({ login: 'normal', loginAfterBeacons: ['a', 'b'] });
  const logins = () => remote.requests.filter((r) => r.path === '/login').length;
  const before = logins();
  let answered = false;
  const page = fetch(`${remote.origin}/login`).then((r) => {
    answered = true;
    return r.status;
  });
  while (logins() === before) await new Promise((r) => setTimeout(r, 10));
  const post = (type) => fetch(`${remote.origin}/api/monitoring/ingest`, { method: 'POST', body: JSON.stringify({ error_type: type }) });
  await post('b');
  assert.equal(answered, false);
  await post('a');
  assert.equal(await page, 200);
});

test('beacons are recorded from JSON and text bodies, with CORS and preflight', async () => {
  remote.reset();
  const preflight = await fetch(`${remote.origin}/api/monitoring/ingest`, {
    method: 'OPTIONS',
    headers: {
      Origin: ORIGIN,
      'Access-Control-Request-Method': 'POST',
      'Access-Control-Request-Headers': 'content-type',
    },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers.get('access-control-allow-origin'), ORIGIN);
  assert.equal(preflight.headers.get('access-control-allow-credentials'), 'true');
  assert.match(preflight.headers.get('access-control-allow-headers'), /content-type/);

  for (const [type, body] of [
    ['application/json', '{"a":1}'],
    ['text/plain;charset=UTF-8', 'not json'],
  ]) {
    const res = await fetch(`${remote.origin}/api/monitoring/ingest`, {
      method: 'POST',
      headers: { Origin: ORIGIN, 'Content-Type': type },
      body,
    });
    assert.equal(res.status, 202);
    assert.equal(res.headers.get('access-control-allow-origin'), ORIGIN);
  }
  const recorded = await (await fetch(`${remote.origin}/__control/beacons`)).json();
  assert.deepEqual(
    recorded.map(({ contentType, origin, body, json }) => ({ contentType, origin, body, json })),
    [
      { contentType: 'application/json', origin: ORIGIN, body: '{"a":1}', json: { a: 1 } },
      { contentType: 'text/plain;charset=UTF-8', origin: ORIGIN, body: 'not json', json: null },
    ],
  );
});

test('update endpoint: 204, a release record, or any answer, set through the control API', async () => {
  remote.reset();
  const path = '/api/desktop/update/windows/x86_64/0.4.28';
  assert.equal((await fetch(`${remote.origin}${path}`)).status, 204);

  const record = { version: '0.5.0', url: `${remote.origin}/downloads/setup.exe`, signature: 'sig' };
  const set = await fetch(`${remote.origin}/__control/config`, {
    method: 'POST',
    body: JSON.stringify({ update: { record } }),
  });
  assert.equal(set.status, 200);
  assert.deepEqual(await (await fetch(`${remote.origin}${path}`)).json(), record);

  remote.configure({ update: { status: 200, body: '<html>', contentType: 'text/html' } });
  assert.equal(await (await fetch(`${remote.origin}${path}`)).text(), '<html>');
  assert.deepEqual(
    remote.updateRequests.map(({ target, arch, version }) => [target, arch, version]),
    [
      ['windows', 'x86_64', '0.4.28'],
      ['windows', 'x86_64', '0.4.28'],
      ['windows', 'x86_64', '0.4.28'],
    ],
  );
  const bad = await fetch(`${remote.origin}/__control/config`, { method: 'POST', body: 'nope' });
  assert.equal(bad.status, 400);
});

test('downloads: content, length header, pace and faults', async () => {
  remote.reset();
  remote.configure({
    downloads: {
      'full.bin': { size: 100000, chunkSize: 30000 },
      'text.sig': { body: 'signature text' },
      'nolength.bin': { size: 10, contentLength: false },
      'missing.bin': { status: 404, body: 'gone' },
      'cut.bin': { size: 100000, chunkSize: 10000, fault: 'cut', faultAfter: 25000 },
      'stall.bin': { size: 100000, chunkSize: 10000, fault: 'stall', faultAfter: 20000 },
    },
  });
  const full = await fetch(`${remote.origin}/downloads/full.bin`);
  assert.equal(full.headers.get('content-length'), '100000');
  const bytes = new Uint8Array(await full.arrayBuffer());
  assert.equal(bytes.length, 100000);
  assert.equal(bytes[1], (31 + 7) & 0xff);

  assert.equal(await (await fetch(`${remote.origin}/downloads/text.sig`)).text(), 'signature text');
  const nolength = await fetch(`${remote.origin}/downloads/nolength.bin`);
  assert.equal(nolength.headers.get('content-length'), null);
  assert.equal((await nolength.arrayBuffer()).byteLength, 10);
  assert.equal((await fetch(`${remote.origin}/downloads/missing.bin`)).status, 404);

  const cut = await fetch(`${remote.origin}/downloads/cut.bin`);
  assert.equal(cut.headers.get('content-length'), '100000');
  await assert.rejects(cut.arrayBuffer());

  const stall = await fetch(`${remote.origin}/downloads/stall.bin`);
  const reader = stall.body.getReader();
  let received = 0;
  while (received < 20000) {
    const { done, value } = await reader.read();
    assert.ok(!done, `the stalled body ended after ${received} bytes`);
    received += value.length;
  }
  assert.equal(received, 20000);
  // The server notes when it stopped sending; from then on it holds the socket open, silent.
  for (let i = 0; i < 200 && remote.downloads.find((d) => d.name === 'stall.bin')?.faultedAt == null; i += 1) {
    await new Promise((r) => setTimeout(r, 25));
  }
  const record = remote.downloads.find((d) => d.name === 'stall.bin');
  assert.ok(record.faultedAt !== null, 'the stall took effect');
  assert.equal(record.sent, 20000);
  const next = reader.read().then(({ done }) => (done ? 'ended' : 'more bytes'));
  assert.equal(await Promise.race([next, new Promise((r) => setTimeout(() => r('still open'), 200))]), 'still open');
  reader.cancel().catch(() => {});
  assert.deepEqual(remote.downloads.map((d) => d.name), ['full.bin', 'text.sig', 'nolength.bin', 'missing.bin', 'cut.bin', 'stall.bin']);
});

test('serves over TLS with a given certificate', async (t) => {
  const { execFileSync } = await import('node:child_process');
  const { mkdtempSync, readFileSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const https = await import('node:https');
  const dir = mkdtempSync(join(tmpdir(), 'fake-remote-tls-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const [keyFile, certFile] = [join(dir, 'key.pem'), join(dir, 'cert.pem')];
  const subject = ['-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'];
  const keyArgs = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  execFileSync('openssl', ['req', '-x509', ...keyArgs, '-keyout', keyFile, '-out', certFile, '-days', '1', ...subject], {
    stdio: 'ignore',
  });
  const cert = readFileSync(certFile);
  const secure = await startFakeRemote({ tls: { cert, key: readFileSync(keyFile) } });
  t.after(() => secure.close());
  assert.match(secure.origin, /^https:\/\/127\.0\.0\.1:\d+$/);
  const body = await new Promise((resolve, reject) => {
    https
      .get(`${secure.origin}/api/health`, { ca: cert }, (res) => {
        let text = '';
        res.on('data', (c) => (text += c));
        res.on('end', () => resolve(text));
      })
      .on('error', reject);
  });
  assert.deepEqual(JSON.parse(body), { status: 'ok' });
});
