// The road of an update: a newer signed release found at launch or from the update notice,
// downloaded with progress, verified, and handed to the (recording) installer runner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  inNamespace, env, withProgram, screenshot, waitFor, readRunnerLog,
  signPackage,
} from './harness.mjs';
import {
  READY_SIGN_IN, SIGNS_IN, PRESSES_UPDATE_NOW, UPDATES_THROUGH_PAGE_API, probes, beaconTypes,
} from './pages.mjs';

const run = promisify(execFile);
const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const VERSION = '0.5.0';

// A stand-in NSIS installer: "MZ" and random bytes.
function makePackage(size = 2 * 1024 * 1024) {
  const dir = mkdtempSync(join(tmpdir(), 'tessora-e2e-pkg-'));
  const file = join(dir, 'Tessora_0.5.0_x64-setup.exe');
  const bytes = randomBytes(size);
  bytes.write('MZ', 0, 'latin1');
  writeFileSync(file, bytes);
  return { dir, file, bytes };
}

function releaseRecord(signature) {
  return {
    status: 200,
    record: {
      version: VERSION,
      notes: 'Faster calendar',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: {
        'windows-x86_64': {
          url: `https://${env.productionHost}/downloads/setup.exe`,
          signature,
        },
      },
    },
  };
}

const comment = `timestamp:1764583200\tfile:Tessora_0.5.0_x64-setup.exe\tversion:${VERSION}`;


// The runner runs on in its own session after the program has ended: wait for its record.
async function installerRun(program, pkg) {
  const log = await waitFor('the installer runner\'s record', () => readRunnerLog(program.runnerLog),
    { timeoutMs: 30000 });
  assert.equal(log[0], 'runner');
  assert.match(log[1], /\/Tessora-0\.5\.0-updater-[A-Za-z0-9]{6}\/Tessora-0\.5\.0-installer\.exe$/);
  assert.equal(log[2], '/P /UPDATE /R /ARGS');
  assert.equal(log[3], `sha256 ${createHash('sha256').update(pkg.bytes).digest('hex')}`);
}

test('launch with a newer signed release: progress, verification, hand-over, exit 0', { skip, timeout: 120000 },
  async () => {
    const pkg = makePackage();
    const signature = await signPackage(pkg.file, comment);
    await withProgram({
      update: releaseRecord(signature),
      loginHtml: READY_SIGN_IN,
      downloads: { 'setup.exe': { path: pkg.file, chunkSize: 65536, chunkDelayMs: 150 } },
    }, async ({ display, remote, program }) => {
      await waitFor('a quarter of the package on its way',
        () => remote.downloads.some((d) => d.name === 'setup.exe' && d.sent >= pkg.bytes.length / 4),
        { timeoutMs: 45000 });
      await screenshot(display, 'update-progress');
      const { code } = await program.exited;
      assert.equal(code, 0);
      await installerRun(program, pkg);
      const result = remote.beacons.find((b) => b.json?.error_type === 'desktop_update_check_result').json;
      assert.equal(result.request_context.available, true);
      assert.equal(result.request_context.update_version, VERSION);
      assert.equal(probes(remote, 'loaded').length, 0, 'the sign-in page never loaded on the old build');
    });
  });

for (const [name, tamper, expected] of [
  ['a tampered package', (pkg) => { pkg.bytes[100] ^= 0xff; writeFileSync(pkg.file, pkg.bytes); },
    /signature/i],
  ['a signature of a foreign key', null, /key/i],
]) {
  test(`launch with ${name}: the failure beacon, then the sign-in page on the current build`, { skip, timeout: 120000 },
    async () => {
      const pkg = makePackage(256 * 1024);
      let signature;
      if (tamper) {
        signature = await signPackage(pkg.file, comment);
        tamper(pkg);
      } else {
        const keys = mkdtempSync(join(tmpdir(), 'tessora-e2e-foreign-'));
        await run('minisign', ['-G', '-W', '-p', join(keys, 'k.pub'), '-s', join(keys, 'k.key')]);
        await run('minisign', ['-S', '-s', join(keys, 'k.key'), '-m', pkg.file, '-t', comment]);
        signature = readFileSync(`${pkg.file}.minisig`).toString('base64');
      }
      await withProgram({
        update: releaseRecord(signature),
        loginHtml: READY_SIGN_IN,
        downloads: { 'setup.exe': { path: pkg.file } },
      }, async ({ remote, program }) => {
        await waitFor('the sign-in page', () => probes(remote, 'loaded').length, { timeoutMs: 60000 });
        const failed = remote.beacons.find((b) => b.json?.error_type === 'desktop_update_install_failed');
        assert.ok(failed, beaconTypes(remote).join(', '));
        assert.match(failed.json.request_context.error_detail, expected);
        assert.equal(readRunnerLog(program.runnerLog), null);
      });
    });
}

test('a download that stalls: the wrapper page falls through after 15 s', { skip, timeout: 120000 },
  async () => {
    const pkg = makePackage();
    const signature = await signPackage(pkg.file, comment);
    await withProgram({
      update: releaseRecord(signature),
      loginHtml: READY_SIGN_IN,
      downloads: { 'setup.exe': { path: pkg.file, chunkSize: 65536, fault: 'stall', faultAfter: 262144 } },
    }, async ({ remote }) => {
      await waitFor('the sign-in page', () => probes(remote, 'loaded').length, { timeoutMs: 90000 });
      // The page can have seen the last bytes only after the server sent them, and it waits
      // 15 s without progress before it falls through; nothing bounds how late it may be.
      const download = remote.downloads.find((d) => d.name === 'setup.exe');
      assert.equal(download.sent, 262144);
      const signIn = remote.requests.find((r) => r.method === 'GET' && r.path === '/login');
      const quiet = signIn.at - download.lastWriteAt;
      assert.ok(quiet >= 15000 - 50, `fell through ${quiet} ms after the last bytes were sent`);
      const stalled = await waitFor('the stalled beacon',
        () => remote.beacons.find((b) => b.json?.error_type === 'desktop_update_install_stalled')?.json);
      assert.deepEqual(
        [stalled.request_context.saw_progress, stalled.request_context.total_bytes],
        [true, pkg.bytes.length]);
      assert.ok(stalled.request_context.downloaded_bytes > 0 && stalled.request_context.downloaded_bytes <= 262144,
        String(stalled.request_context.downloaded_bytes));
    });
  });

test('the update notice on a remote page: toast, Update Now, hand-over', { skip, timeout: 120000 },
  async () => {
    const pkg = makePackage(512 * 1024);
    const signature = await signPackage(pkg.file, comment);
    // No update at launch, so the wrapper page goes on to the sign-in page; then the release
    // appears and the notice on the remote page finds it. The page with the notice is held until
    // the release is there, so its check cannot come first.
    const calendar = { status: 200, contentType: 'text/html; charset=utf-8', body: PRESSES_UPDATE_NOW };
    await withProgram({
      update: null,
      loginHtml: SIGNS_IN,
      pages: { '/calendar': { ...calendar, hold: true } },
      downloads: { 'setup.exe': { path: pkg.file } },
    }, async ({ remote, program }) => {
      await waitFor('the wrapper page\'s check', () => beaconTypes(remote).includes('desktop_update_check_result'),
        { timeoutMs: 45000 });
      remote.configure({ update: releaseRecord(signature), pages: { '/calendar': calendar } });
      const [toast] = await waitFor('the toast', () => probes(remote, 'toast').length && probes(remote, 'toast'),
        { timeoutMs: 45000 });
      assert.match(toast, /0\.5\.0/);
      const { code } = await program.exited;
      assert.equal(code, 0);
      await installerRun(program, pkg);
      assert.ok(beaconTypes(remote).includes('desktop_update_toast_shown'));
    });
  });

test('a remote page updates through the updater page API: check, download with progress, install', { skip, timeout: 120000 },
  async () => {
    const pkg = makePackage(512 * 1024);
    const signature = await signPackage(pkg.file, comment);
    await withProgram({
      update: null,
      loginHtml: SIGNS_IN,
      pages: { '/calendar': { status: 200, contentType: 'text/html; charset=utf-8', body: UPDATES_THROUGH_PAGE_API } },
      downloads: { 'setup.exe': { path: pkg.file, chunkSize: 65536 } },
    }, async ({ remote, program }) => {
      await waitFor('the wrapper page\'s check', () => beaconTypes(remote).includes('desktop_update_check_result'),
        { timeoutMs: 45000 });
      remote.configure({ update: releaseRecord(signature) });
      const [found] = await waitFor('the page\'s check', () => probes(remote, 'found').length && probes(remote, 'found'),
        { timeoutMs: 45000 });
      const update = JSON.parse(found);
      assert.deepEqual({ ...update, rid: typeof update.rid },
        { rid: 'number', available: true, version: VERSION, current_version: '0.4.28', body: 'Faster calendar',
          date: '2026-12-01T10:00:00Z' });
      const [early] = await waitFor('the early install', () => probes(remote, 'early-install').length && probes(remote, 'early-install'));
      assert.equal(early, `update ${update.rid} has not been downloaded`);
      const [unknown] = await waitFor('the unknown id', () => probes(remote, 'unknown-id').length && probes(remote, 'unknown-id'));
      assert.equal(unknown, `unknown resource id ${update.rid + 1000}`);
      const { code } = await program.exited;
      assert.equal(code, 0);
      await installerRun(program, pkg);
      const [events] = probes(remote, 'downloaded');
      assert.ok(Number(events) >= 1, `progress events seen: ${events}`);
      assert.deepEqual(probes(remote, 'failed'), []);
    });
  });
