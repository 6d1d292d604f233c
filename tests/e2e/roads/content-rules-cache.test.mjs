// The navigation filter's content rules hold whatever state the cache folder is in: when they
// cannot be cached they are compiled for the run alone, and where they cannot be compiled at all a
// refused top-level navigation is still refused before anything is sent. A compiled file in the
// cache is checked before the webview reads it, and a damaged one is compiled again, whatever
// stands in its place. A web process that dies leaves no empty window: the page comes back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { createHash } from 'node:crypto';
import {
  closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync,
  symlinkSync, writeFileSync, writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import {
  inNamespace, startDisplay, startRemote, startProgram, waitFor,
} from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const run = promisify(execFile);
const REFUSED = 'elsewhere.tessora.test';

// A ready page that leaves for a refused host when the test says so (its second visit), and
// reports every visit.
const LEAVES = `<!DOCTYPE html><html><head><title>Sign in</title></head><body>
<div id="__next"><h1>Sign in</h1></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  fetch('/probe/loaded/' + Date.now());
  setInterval(async () => {
    const answer = await fetch('/go', { cache: 'no-store' }).catch(() => null);
    if (!answer || (await answer.text()) !== 'yes' || window.__went) return;
    window.__went = true;
    navigator.sendBeacon('/probe/tried/1');
    location.href = 'https://${REFUSED}/secret?password=1';
  }, 100);
</script></body></html>`;

const cacheOf = (home) => join(home, '.cache');
const rulesFolder = (home) => join(cacheOf(home), 'com.fernwick.desktop', 'content-rules');
const ruleFiles = (home) => (existsSync(rulesFolder(home)) ? readdirSync(rulesFolder(home)) : [])
  .filter((name) => name.startsWith('ContentRuleList-top-level-hosts-'))
  .map((name) => join(rulesFolder(home), name));

// The mount namespace of the test run is private: a mount here is seen by this run alone, and a
// read-only one holds for root too.
async function mountReadOnly(folder) {
  await run('mount', ['--bind', folder, folder]);
  await run('mount', ['-o', 'remount,bind,ro', folder]);
  // Lazily: the program's web and network processes may still be ending.
  return () => run('umount', ['--lazy', folder]);
}

// A small file system, filled up.
async function mountFull(folder) {
  await run('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', folder]);
  const fd = openSync(join(folder, 'filler'), 'w');
  const block = Buffer.alloc(4096, 1);
  try {
    for (;;) writeSync(fd, block);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    closeSync(fd);
  }
  // Lazily: the program's web and network processes may still be ending.
  return () => run('umount', ['--lazy', folder]);
}

const navLines = (program) => program.stderr().split('\n').filter((l) => l.startsWith('[nav-policy]'));

async function withDisplayAndRemote(body) {
  const display = await startDisplay();
  const remote = await startRemote({ update: null, loginHtml: LEAVES, pages: { '/go': text('no') } });
  try {
    await body({ display: display.display, remote });
  } finally {
    await remote.close();
    await display.stop();
  }
}

const text = (body) => ({ body, contentType: 'text/plain' });

// One start in `home`: the page loads, leaves for the refused host, and nothing reaches that host.
// `started` sees the program as it starts, `whileRunning` once its page is there.
async function refusesWithoutContact(display, remote, home, { started, whileRunning, ...options } = {}) {
  remote.reset();
  remote.configure({ update: null, loginHtml: LEAVES, pages: { '/go': text('no') } });
  const program = startProgram(display, { home, ...options });
  started?.(program);
  try {
    await waitFor('the page', () => probes(remote, 'loaded').length, { timeoutMs: 60000 });
    await whileRunning?.(program);
    remote.configure({ pages: { '/go': text('yes') } });
    await waitFor('the refused navigation tried', () => probes(remote, 'tried').length, { timeoutMs: 30000 });
    await waitFor('the refusal line', () => navLines(program).some((l) => l.startsWith('[nav-policy] Blocked:')),
      { timeoutMs: 30000 });
    assert.deepEqual(remote.tlsNames.filter((name) => name === REFUSED), [], program.stderr());
    assert.deepEqual(remote.requests.filter((r) => (r.host ?? '').startsWith(REFUSED)), []);
    return program;
  } finally {
    await program.stop();
  }
}

const cases = [
  { name: 'a read-only cache folder', prepare: (home) => mountReadOnly(cacheOf(home)) },
  {
    name: 'a file where the rules folder belongs',
    prepare: (home) => {
      mkdirSync(join(cacheOf(home), 'com.fernwick.desktop'), { recursive: true });
      writeFileSync(rulesFolder(home), 'not a folder');
    },
  },
  {
    name: 'a dangling symbolic link where the rules folder belongs',
    prepare: (home) => {
      mkdirSync(join(cacheOf(home), 'com.fernwick.desktop'), { recursive: true });
      symlinkSync(join(home, 'nowhere', 'rules'), rulesFolder(home));
    },
  },
  { name: 'a full disk', prepare: (home) => mountFull(cacheOf(home)) },
];

test('no refused host is contacted whatever state the cache folder is in', { skip, timeout: 600000 },
  () => withDisplayAndRemote(async ({ display, remote }) => {
    for (const c of cases) {
      const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
      mkdirSync(cacheOf(home));
      const undo = await c.prepare(home);
      try {
        const program = await refusesWithoutContact(display, remote, home);
        // In place all the same, compiled for this run alone.
        assert.deepEqual(navLines(program).filter((l) => l.includes('not installed')), [], c.name);
        assert.equal(navLines(program).filter((l) => /content rules not cached .*compiled for this run alone$/.test(l)).length,
          1, `${c.name}: ${program.stderr()}`);
      } finally {
        await undo?.();
      }
    }

    // The rule file itself replaced by a folder, after a start that compiled it.
    const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
    await refusesWithoutContact(display, remote, home);
    const [file] = ruleFiles(home);
    assert.ok(file, 'the first start compiled the rules into the cache');
    await run('rm', ['-f', file]);
    mkdirSync(file);
    await refusesWithoutContact(display, remote, home);
  }));

test('where the rules cannot be compiled anywhere, a refused host is still not contacted',
  { skip, timeout: 300000 }, () => withDisplayAndRemote(async ({ display, remote }) => {
    const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
    const temporary = mkdtempSync(join(tmpdir(), 'tessora-e2e-tmp-'));
    mkdirSync(cacheOf(home));
    const undo = [await mountReadOnly(cacheOf(home)), await mountReadOnly(temporary)];
    try {
      const program = await refusesWithoutContact(display, remote, home,
        { runtimeDir: null, extraEnv: { TMPDIR: temporary } });
      assert.equal(navLines(program).filter((l) => l.includes('content rules not installed')).length, 1,
        program.stderr());
    } finally {
      for (const step of undo.reverse()) await step();
    }
  }));

test('a damaged compiled rules file is found, compiled again, and the start shows its page',
  { skip, timeout: 300000 }, () => withDisplayAndRemote(async ({ display, remote }) => {
    const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
    await refusesWithoutContact(display, remote, home);
    const [file] = ruleFiles(home);
    const compiled = readFileSync(file);
    // The last 64 bytes flipped: the header still reads well, the rules behind it do not.
    const damaged = Buffer.from(compiled);
    for (let i = damaged.length - 64; i < damaged.length; i += 1) damaged[i] ^= 0xff;
    writeFileSync(file, damaged);

    const program = await refusesWithoutContact(display, remote, home);
    assert.ok(navLines(program).some((l) => /compiled again/.test(l)), program.stderr());
    assert.deepEqual(readFileSync(ruleFiles(home)[0]), compiled);
    // The next start finds the file checking out and reads it as it is.
    const next = await refusesWithoutContact(display, remote, home);
    assert.deepEqual(navLines(next).filter((l) => /compiled again/.test(l)), []);
  }));

// What the account can put in place of the compiled rules or of their digest. Each start after one
// of them shows its page and refuses the refused host, and none reads without end.
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const mkfifo = (path) => run('mkfifo', ['-m', '600', path]);
const specialFiles = [
  { name: 'a named pipe in place of the compiled rules', plant: async ({ rules }) => { rmSync(rules); await mkfifo(rules); } },
  { name: 'a named pipe in place of their digest', plant: async ({ digest }) => { rmSync(digest); await mkfifo(digest); } },
  { name: 'a link to /dev/zero in place of the compiled rules', plant: ({ rules }) => { rmSync(rules); symlinkSync('/dev/zero', rules); } },
  { name: 'a link to /dev/zero in place of their digest', plant: ({ digest }) => { rmSync(digest); symlinkSync('/dev/zero', digest); } },
  {
    // Damaged before its digest was taken, or swapped once the digest was checked: the check
    // passes and the web process dies of the rules.
    name: 'a damaged file with its own digest',
    plant: ({ rules, digest, compiled }) => {
      const damaged = Buffer.from(compiled);
      for (let i = damaged.length - 64; i < damaged.length; i += 1) damaged[i] ^= 0xff;
      writeFileSync(rules, damaged);
      writeFileSync(digest, sha256(damaged));
    },
    line: /^\[nav-policy\] the web process ended with cached content rules in place; they are dropped and compiled again$/,
  },
];

// Far above what the program takes (under 200 MiB), far below what an endless read reaches within
// a second.
const MEMORY_BOUND_KIB = 1024 * 1024;
const statusKiB = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB$`, 'm')
  .exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

// Ends the program as soon as it holds more than the bound, so that a read without end fails the
// test at once instead of taking the machine's memory.
function boundMemory(program) {
  let held = 0;
  const timer = setInterval(() => {
    try {
      held = Math.max(held, statusKiB(program.pid, 'VmRSS'));
      if (held > MEMORY_BOUND_KIB) program.kill('SIGKILL');
    } catch {
      // Ended.
    }
  }, 50);
  return () => {
    clearInterval(timer);
    return held;
  };
}

test('whatever stands in place of the cached rules, the next start shows its page and refuses',
  { skip, timeout: 900000 }, () => withDisplayAndRemote(async ({ display, remote }) => {
    const first = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
    await refusesWithoutContact(display, remote, first);
    const [file] = ruleFiles(first);
    assert.ok(file, 'the first start compiled the rules into the cache');
    const compiled = readFileSync(file);
    const identifier = basename(file).slice('ContentRuleList-'.length);
    const kept = readFileSync(join(rulesFolder(first), `${identifier}.digest`));
    assert.equal(kept.toString(), sha256(compiled));

    for (const c of specialFiles) {
      const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-home-'));
      mkdirSync(rulesFolder(home), { recursive: true });
      const rules = join(rulesFolder(home), basename(file));
      const digest = join(rulesFolder(home), `${identifier}.digest`);
      writeFileSync(rules, compiled);
      writeFileSync(digest, kept);
      await c.plant({ rules, digest, compiled });

      let held = () => 0;
      let peak = 0;
      const program = await refusesWithoutContact(display, remote, home, {
        started: (running) => { held = boundMemory(running); },
        whileRunning: (running) => { peak = statusKiB(running.pid, 'VmHWM'); },
      }).catch((error) => { throw new Error(`${c.name}: ${error.message}; the program held ${held()} KiB`); });
      held();
      assert.ok(peak < MEMORY_BOUND_KIB, `${c.name}: the program's peak was ${peak} KiB`);
      if (c.line) assert.equal(navLines(program).filter((l) => c.line.test(l)).length, 1, `${c.name}: ${program.stderr()}`);
      // Compiled afresh into the cache: the next start reads it as it is.
      assert.deepEqual(readFileSync(rules), compiled, c.name);
      assert.equal(readFileSync(digest).toString(), sha256(compiled), c.name);
    }
  }));

// The web process of a program: its child whose command is the webview's web process.
async function webProcessOf(pid) {
  const { stdout } = await run('pgrep', ['-P', String(pid)]).catch(() => ({ stdout: '' }));
  for (const child of stdout.split('\n').filter(Boolean)) {
    const command = readFileSync(`/proc/${child}/cmdline`, 'utf8');
    if (command.includes('WebKitWebProcess')) return Number(child);
  }
  return null;
}

test('a web process that dies leaves no empty window: the page is loaded again',
  { skip, timeout: 180000 }, () => withDisplayAndRemote(async ({ display, remote }) => {
    remote.reset();
    remote.configure({ update: null, loginHtml: LEAVES, pages: { '/go': text('no') } });
    const program = startProgram(display);
    try {
      await waitFor('the page', () => probes(remote, 'loaded').length, { timeoutMs: 60000 });
      const web = await waitFor('the web process', () => webProcessOf(program.pid));
      process.kill(web, 'SIGKILL');
      await waitFor('the page again', () => probes(remote, 'loaded').length >= 2, { timeoutMs: 60000 });
    } finally {
      await program.stop();
    }
  }));
