// One running copy per account and display: a second launch shows the first window and leaves
// every file alone; launches that race keep every write the pages saw confirmed; a killed copy
// leaves nothing behind that the next start keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createConnection, createServer } from 'node:net';
import { promisify } from 'node:util';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  inNamespace, startDisplay, startRemote, startProgram, storeFolder, waitFor, screenshot,
} from './harness.mjs';
import { COUNTS_VISITS, READY_SIGN_IN, WRITES_WITHOUT_END, probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const run = promisify(execFile);

// Every file below `folder`, path → bytes.
function snapshot(folder) {
  const files = {};
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else files[path] = readFileSync(path).toString('base64');
    }
  };
  walk(folder);
  return files;
}

async function x(display, ...args) {
  const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  return stdout.trim();
}

async function visibleWindows(display) {
  return (await x(display, 'search', '--onlyvisible', '--name', '^Tessora$').catch(() => ''))
    .split('\n').filter(Boolean);
}

const wrapperDeviceIds = (remote) => remote.beacons
  .filter((b) => b.json?.request_context?.source === 'silent_boot')
  .map((b) => b.json.request_context.device_id);

function storedDeviceId(home) {
  const file = join(storeFolder(home), 'tessora-wrapper.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).__tessora_device_id_v1 : undefined;
}

// The exit status of a program that must end by itself, or a failure when it keeps running.
async function endsWithin(program, what, timeoutMs = 30000) {
  let status = null;
  program.exited.then((s) => { status = s; });
  await waitFor(what, () => status !== null, { timeoutMs });
  return status;
}

async function withDisplayAndRemote(config, body, displayOptions = {}) {
  const display = await startDisplay(displayOptions);
  const remote = await startRemote(config);
  const programs = [];
  const start = (home, options = {}) => {
    const program = startProgram(options.display ?? display.display, { home, ...options });
    programs.push(program);
    return program;
  };
  try {
    await body({ display: display.display, remote, start });
  } finally {
    await Promise.all(programs.map((p) => p.stop()));
    await remote.close();
    await display.stop();
  }
}

test('a second launch brings the first window to the front and ends with status 0, touching no file',
  { skip, timeout: 120000 }, () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS },
    async ({ display, remote, start }) => {
      const first = start();
      await waitFor('the first visit', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
      const [window] = await visibleWindows(display);
      await x(display, 'windowminimize', '--sync', window);
      const before = snapshot(storeFolder(first.home));
      const requestsBefore = remote.requests.length;

      const second = start(first.home);
      const { code, signal } = await endsWithin(second, 'the second launch to end');
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, second.stderr());

      await waitFor('the first window in front again',
        async () => (await x(display, 'getactivewindow').catch(() => '')) === window);
      assert.deepEqual(await visibleWindows(display), [window]);
      assert.deepEqual(snapshot(storeFolder(first.home)), before);
      // Nothing of a second boot reached the remote application.
      assert.equal(probes(remote, 'visits').length, 1);
      assert.ok(remote.requests.slice(requestsBefore).every((r) => !r.path.startsWith('/login')));
      await screenshot(display, 'second-launch-shows-the-first-window');
    }));

test('two launches at once: one window, one device id, and the write the page saw is kept',
  { skip, timeout: 120000 }, () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS },
    async ({ display, remote, start }) => {
      const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
      const launches = [start(home), start(home)];
      const ended = await Promise.race(launches.map((p, i) => endsWithin(p, 'one of the launches to end')
        .then((status) => ({ i, status }))));
      assert.deepEqual(ended.status, { code: 0, signal: null }, launches[ended.i].stderr());
      const running = launches[1 - ended.i];

      const [visits] = await waitFor('the visit count',
        () => probes(remote, 'visits').length && probes(remote, 'visits'), { timeoutMs: 45000 });
      assert.equal(visits, '1');
      assert.equal((await visibleWindows(display)).length, 1);
      assert.equal(probes(remote, 'visits').length, 1);
      // One copy ran, so at most one device id was minted, and the beacons that carry one carry
      // the stored one.
      const stored = storedDeviceId(home);
      const sent = [...new Set(wrapperDeviceIds(remote).filter(Boolean))];
      assert.deepEqual(sent, stored === undefined ? [] : [stored]);
      assert.deepEqual(JSON.parse(readFileSync(join(storeFolder(home), 'visits.json'), 'utf8')), { visits: 1 });
      assert.equal(running.stderr().includes('cannot start'), false, running.stderr());
    }));

test('a launch while the first copy is closing runs, and keeps the first copy\'s write',
  { skip, timeout: 150000 }, () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS },
    async ({ display, remote, start }) => {
      const first = start();
      await waitFor('the first visit', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
      const [window] = await visibleWindows(display);
      // Closed as a person closes it; the next launch starts as soon as the window has gone.
      await x(display, 'windowactivate', '--sync', window).catch(() => {});
      await x(display, 'key', '--clearmodifiers', 'alt+F4');
      await waitFor('the window gone', async () => (await visibleWindows(display)).length === 0);
      const second = start(first.home);

      const firstEnded = await first.exited;
      assert.deepEqual(firstEnded, { code: 0, signal: null }, first.stderr());
      await waitFor('the second visit', () => probes(remote, 'visits').includes('2'), { timeoutMs: 45000 });
      assert.equal(second.stderr().includes('cannot start'), false, second.stderr());
      assert.deepEqual(JSON.parse(readFileSync(join(storeFolder(first.home), 'visits.json'), 'utf8')), { visits: 2 });
    }));

test('after kills during writes the next start leaves no temporary file and a valid store',
  { skip, timeout: 240000 }, () => withDisplayAndRemote({ update: null, loginHtml: WRITES_WITHOUT_END },
    async ({ remote, start }) => {
      const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
      const folder = storeFolder(home);
      const temporaries = () => (existsSync(folder) ? readdirSync(folder) : []).filter((name) => name.endsWith('.tmp'));
      // Kill until one kill has caught a write between its start and its rename.
      for (let attempt = 0; attempt < 8 && temporaries().length === 0; attempt += 1) {
        remote.reset();
        remote.configure({ update: null, loginHtml: WRITES_WITHOUT_END });
        const program = start(home);
        await waitFor('the first write', () => probes(remote, 'writing').length, { timeoutMs: 45000 });
        assert.deepEqual(probes(remote, 'writing'), ['yes']);
        await waitFor('a write in progress', () => temporaries().length > 0, { intervalMs: 2 });
        await program.kill('SIGKILL');
      }
      assert.ok(temporaries().length > 0, 'no kill caught a write in progress');

      remote.reset();
      remote.configure({ update: null, loginHtml: COUNTS_VISITS });
      const next = start(home);
      await waitFor('the visit count', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
      assert.deepEqual(temporaries(), []);
      const bulk = JSON.parse(readFileSync(join(folder, 'bulk.json'), 'utf8'));
      assert.equal(typeof bulk.n, 'number');
      assert.ok(bulk.large.startsWith('xxxx'));
      await next.stop();
    }));

test('"unix:N" names the same display as ":N": a launch under either name is one copy',
  { skip, timeout: 120000 }, () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS },
    async ({ display, remote, start }) => {
      const first = start();
      await waitFor('the first visit', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
      const [window] = await visibleWindows(display);

      for (const name of [`unix${display}`, `${display}.0`]) {
        const again = start(first.home, { display: name });
        const { code, signal } = await endsWithin(again, `the launch on ${name} to end`);
        assert.deepEqual({ code, signal }, { code: 0, signal: null }, again.stderr());
      }
      assert.deepEqual(await visibleWindows(display), [window]);
      assert.equal(probes(remote, 'visits').length, 1);
    }));

// The mount namespace of the test run is private: a read-only bind mount here is seen by this run
// alone, and it is what makes a folder read-only for root too.
async function mountReadOnly(folder) {
  await run('mount', ['--bind', folder, folder]);
  await run('mount', ['-o', 'remount,bind,ro', folder]);
  // Lazily: the program's web and network processes may still be ending.
  return () => run('umount', ['--lazy', folder]);
}

const lockLines = (program) => program.stderr().split('\n').filter((l) => l.startsWith('[instance]'));

test('a read-only home without a runtime folder still opens the window, the lock kept where it can be',
  { skip, timeout: 180000 }, () => withDisplayAndRemote({ update: null, loginHtml: READY_SIGN_IN },
    async ({ display, remote, start }) => {
      const cases = [
        { name: 'a private folder of the temporary folder holds the lock', readOnlyTemporary: false },
        { name: 'no folder can hold it: the copy runs without a lock and says so once', readOnlyTemporary: true },
      ];
      for (const c of cases) {
        const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
        mkdirSync(join(home, '.cache'));
        const temporary = mkdtempSync(join(tmpdir(), 'tessora-e2e-tmp-'));
        const undo = [await mountReadOnly(home)];
        if (c.readOnlyTemporary) undo.push(await mountReadOnly(temporary));
        const options = { runtimeDir: null, extraEnv: { TMPDIR: temporary } };
        try {
          remote.reset();
          remote.configure({ update: null, loginHtml: READY_SIGN_IN });
          const first = start(home, options);
          await waitFor(`${c.name}: the page`, () => probes(remote, 'loaded').length, { timeoutMs: 45000 });
          const windows = await waitFor(`${c.name}: the window`, async () => {
            const found = await visibleWindows(display);
            return found.length === 1 && found;
          });
          assert.equal(first.stderr().includes('cannot start'), false, first.stderr());
          if (!c.readOnlyTemporary) {
            assert.deepEqual(lockLines(first), []);
            const second = start(home, options);
            const { code, signal } = await endsWithin(second, `${c.name}: the second launch to end`);
            assert.deepEqual({ code, signal }, { code: 0, signal: null }, second.stderr());
            assert.deepEqual(await visibleWindows(display), windows);
          } else {
            assert.equal(lockLines(first).length, 1, first.stderr());
            assert.match(lockLines(first)[0], /without the single-instance lock/);
          }
          await first.stop();
        } finally {
          for (const step of undo.reverse()) await step();
        }
      }
    }));

test('without a runtime folder, a home whose cache folder the first copy made finds the first copy',
  { skip, timeout: 150000 }, () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS },
    async ({ display, remote, start }) => {
      const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
      // Nothing of the desktop makes the cache folder before the lock is taken (no accessibility
      // bus, no settings database), as on a front-desk box without them.
      const options = { runtimeDir: null, extraEnv: { NO_AT_BRIDGE: '1', GSETTINGS_BACKEND: 'memory' } };
      const cache = join(home, '.cache');
      assert.equal(existsSync(cache), false);
      const first = start(home, options);
      await waitFor('the first visit', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
      await waitFor('the cache folder', () => existsSync(cache));
      const [window] = await visibleWindows(display);

      const second = start(home, options);
      const { code, signal } = await endsWithin(second, 'the second launch to end');
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, second.stderr());
      assert.deepEqual(await visibleWindows(display), [window]);
      assert.equal(probes(remote, 'visits').length, 1);
      assert.equal(first.stderr().includes('[instance]'), false, first.stderr());
    }));

test('"localhost:N" is ":N" where display N listens on TCP: one copy', { skip, timeout: 120000 },
  () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS }, async ({ display, remote, start }) => {
    const first = start();
    await waitFor('the first visit', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
    const [window] = await visibleWindows(display);
    const again = start(first.home, { display: `localhost${display}` });
    const { code, signal } = await endsWithin(again, 'the launch on localhost to end');
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, again.stderr());
    assert.deepEqual(await visibleWindows(display), [window]);
  }, { tcp: true }));

// An SSH tunnel stands on a loopback port of the same number as a local display that does not
// listen on TCP: the name is alike, the display another.
test('"localhost:N" that is a tunnel to another display is a copy of its own', { skip, timeout: 120000 },
  () => withDisplayAndRemote({ update: null, loginHtml: COUNTS_VISITS }, async ({ display, remote, start }) => {
    const elsewhere = await startDisplay();
    const number = Number(display.slice(1));
    const sockets = new Set();
    const tunnel = createServer((client) => {
      const server = createConnection(`/tmp/.X11-unix/X${elsewhere.display.slice(1)}`);
      sockets.add(client).add(server);
      client.pipe(server).pipe(client);
      const close = () => { client.destroy(); server.destroy(); };
      client.on('error', close);
      server.on('error', close);
    });
    await new Promise((resolve, reject) => { tunnel.once('error', reject); tunnel.listen(6000 + number, '127.0.0.1', resolve); });
    try {
      const first = start();
      await waitFor('the first visit', () => probes(remote, 'visits').length, { timeoutMs: 45000 });
      const second = start(first.home, { display: `localhost${display}` });
      let ended = null;
      second.exited.then((status) => { ended = status; });
      await waitFor('a window on the other display', async () => (await visibleWindows(elsewhere.display)).length === 1
        || ended, { timeoutMs: 45000 }).catch((error) => { throw new Error(`${error.message}\n${second.stderr()}`); });
      assert.equal(ended, null, second.stderr());
      assert.equal((await visibleWindows(display)).length, 1);
      await second.stop();
    } finally {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => { tunnel.close(resolve); });
      await elsewhere.stop();
    }
  }));
