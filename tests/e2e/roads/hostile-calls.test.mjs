// An admitted remote page that calls the shell as a hostile or broken application would: every
// granted command with every shape of tests/fixtures/hostile_arguments.json (written as raw
// argument text, past what JSON.stringify makes), image bombs, folders, pipes and links as paths,
// and a chain of 200 000 submenus. After each call a cheap call from the same page still answers
// and the program still runs; a cheap call made while the heaviest allowed call runs answers
// first; the process's peak memory stays bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  mkdirSync, mkdtempSync, readFileSync, readdirSync, symlinkSync, writeFileSync, chmodSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inNamespace, env, withProgram, waitFor, storeFolder } from './harness.mjs';
import { uniformPng } from './png.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const here = dirname(fileURLToPath(import.meta.url));
const table = JSON.parse(readFileSync(resolve(here, '../../fixtures/hostile_arguments.json'), 'utf8'));
// Commands that end the program, or open a window that waits for a person, by design.
const LEFT_OUT = new Set(['process/exit', 'process/restart', 'webview/print', 'webview/internal_toggle_devtools']);
const keys = [...readFileSync(resolve(here, '../../../config/granted_commands.hpp'), 'utf8')
  .matchAll(/\{"([a-z_]+(?:\/[a-z_]+)?)", \d+\}/g)].map((m) => m[1]).filter((key) => !LEFT_OUT.has(key));

// The peak resident memory of the program's process over a road, in MiB; the README states it.
const PEAK_MEMORY_MIB = 1536;

// The program's home with the files that the shapes name inside its application folder.
function prepareHome() {
  const home = mkdtempSync(join(tmpdir(), 'tessora-e2e-hostile-'));
  const appData = storeFolder(home);
  mkdirSync(join(appData, 'folder'), { recursive: true });
  mkdirSync(`${appData}-other`, { recursive: true });
  execFileSync('mkfifo', [join(appData, 'pipe')]);
  symlinkSync('/etc/shadow', join(appData, 'outside-link'));
  symlinkSync(join(appData, 'loop'), join(appData, 'loop'));
  writeFileSync(join(appData, 'bomb.png'), uniformPng(8192, 8192));
  writeFileSync(join(`${appData}-other`, 'picture.png'), uniformPng(2, 2));
  return home;
}

const json = (body) => ({ body, contentType: 'application/json' });

// Runs in the page: the builders of the shared table, the raw call, and the road itself.
const PAGE = `<!DOCTYPE html><html><head><title>Sign in</title></head><body><h1>Sign in</h1><script>
  window.__TESSORA_APP_READY__ = true;
  const report = (body) => fetch('/api/monitoring/ingest', { method: 'POST',
    headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  const realStringify = JSON.stringify;
  // PageBridge sends what JSON.stringify makes of the arguments: for the call, it makes the raw text.
  function rawCall(key, text) {
    JSON.stringify = () => text;
    try { return PageBridge.callCommand(key, {}); } finally { JSON.stringify = realStringify; }
  }
  function build(piece) {
    if (typeof piece === 'string') return piece;
    if (Array.isArray(piece)) return piece.map(build).join('');
    if ('nest' in piece) return piece.open.repeat(piece.nest) + piece.inner + piece.close.repeat(piece.nest);
    return new Array(piece.repeat).fill(piece.item).join(piece.separator ?? '');
  }
  function shapeText(table, shape) {
    if ('text' in shape) return build(shape.text);
    const value = build(shape.value);
    return '{' + table.names.map((n) => '"' + n + '":' + value).join(',') + '}';
  }
  const fill = (text, values) => values.reduce((t, [name, value]) => t.split(name).join(value), text);
  const settle = (promise, ms) => Promise.race([
    promise.then((v) => ({ ok: true }), (e) => ({ ok: false, error: String(e).slice(0, 160) })),
    new Promise((r) => setTimeout(() => r({ stuck: true }), ms))]);

  async function hostileRoad() {
    const run = await (await fetch('/hostile-run.json')).json();
    const bombBytes = await (await fetch('/bomb-bytes.json')).text();
    await PageBridge.callCommand('event/listen', { event: 'hostile' });
    const appData = await PageBridge.callCommand('path/resolve_directory', { directory: 'appData' });
    const resource = await PageBridge.callCommand('path/resolve_directory', { directory: 'resource' });
    const closed = await PageBridge.callCommand('image/new', { rgba: [1, 2, 3, 4], width: 1, height: 1 });
    await PageBridge.callCommand('resources/close', { rid: closed });
    const values = [['@appData-other', appData + '-other'], ['@appData', appData], ['@resource', resource],
      ['@closed', String(closed)], ['@bomb-bytes', bombBytes]];
    const problems = [];
    const answers = {};
    let calls = 0;
    for (const shape of run.table.shapes) {
      const text = fill(shapeText(run.table, shape), values);
      for (const key of run.keys) {
        const seen = await settle(rawCall(key, text), 120000);
        calls += 1;
        if (seen.stuck) problems.push(shape.name + ' → ' + key + ': no answer');
        else if (!seen.ok) answers[shape.name + ' → ' + key] = seen.error;
        const cheap = await settle(PageBridge.callCommand('app/version'), 60000);
        if (!cheap.ok) {
          problems.push(shape.name + ' → ' + key + ': the cheap call after it ' + (cheap.stuck ? 'got no answer' : cheap.error));
          await report({ kind: 'hostile-road', calls, problems, answers: {} });
          return;
        }
      }
    }
    await report({ kind: 'hostile-road', calls, problems, answers });
  }

  // 200 000 menu/new calls sent without waiting, then chained into submenus of submenus.
  async function menuChain() {
    const made = await Promise.all(Array.from({ length: 200000 }, () =>
      PageBridge.callCommand('menu/new', { kind: 'Submenu' }).then((m) => m.rid)));
    const top = await PageBridge.callCommand('menu/new', { kind: 'Menu' });
    await PageBridge.callCommand('menu/append', { rid: top.rid, items: [made[0]] });
    for (let i = 1; i < made.length; i += 1000) {
      await Promise.all(made.slice(i, i + 1000).map((rid, k) =>
        PageBridge.callCommand('menu/append', { rid: made[i + k - 1], items: [rid] })));
    }
    const found = await settle(PageBridge.callCommand('menu/get', { rid: top.rid, id: 'no such item' }), 60000);
    const shown = await settle(PageBridge.callCommand('menu/set_as_window_menu', { rid: top.rid }), 60000);
    const cheap = await settle(PageBridge.callCommand('app/version'), 60000);
    await report({ kind: 'menu-chain', found, shown, cheap });
  }

  // The heaviest allowed calls (decoding an image of the pixel budget, its pixels as a list) with
  // a cheap call sent right behind each: the order in which they settle.
  async function heaviest() {
    const bytes = await (await fetch('/budget-bytes.json')).json();
    const order = [];
    let rid = null;
    const decoding = PageBridge.callCommand('image/from_bytes', { bytes }).then((r) => { rid = r; order.push('image/from_bytes'); });
    const version = PageBridge.callCommand('app/version').then(() => order.push('app/version'));
    await Promise.all([decoding, version]);
    const pixels = PageBridge.callCommand('image/rgba', { rid }).then((p) => order.push('image/rgba ' + p.length));
    const again = PageBridge.callCommand('app/version').then(() => order.push('app/version'));
    await Promise.all([pixels, again]);
    await report({ kind: 'heaviest', order });
  }

  // The folders a page may ask for, each as the page gets it, and a store of the data folder.
  async function folders() {
    const names = ['home', 'data', 'localData', 'appData', 'appLog', 'font', 'cache', 'appCache', 'config'];
    const answers = {};
    for (const directory of names) {
      answers[directory] = await settle(PageBridge.callCommand('path/resolve_directory', { directory }).then((path) => {
        answers[directory + ' path'] = path;
      }), 60000);
    }
    const store = await settle(PageBridge.callCommand('store/set', { path: 'desk.json', key: 'chair', value: 3 }), 60000);
    await report({ kind: 'folders', answers, store });
  }

  window.addEventListener('load', async () => {
    const which = location.search.slice(1);
    try {
      if (which === 'road') await hostileRoad();
      else if (which === 'menus') await menuChain();
      else if (which === 'heaviest') await heaviest();
      else if (which === 'folders') await folders();
      else {
        await report({ kind: 'started', version: await PageBridge.callCommand('app/version'),
          home: await settle(PageBridge.callCommand('path/resolve_directory', { directory: 'home' }), 60000) });
      }
    } catch (error) {
      await report({ kind: 'failed', which, error: String(error) });
    }
  });
</script></body></html>`;

const goTo = (search) => `<!DOCTYPE html><html><body><script>
  window.__TESSORA_APP_READY__ = true; location.href = '/login/hostile?${search}';</script></body></html>`;

function peakMemoryMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

async function runRoad(search, { timeoutMs, home, program: launcher, pages = {} }) {
  let outcome = null;
  await withProgram({
    update: null,
    loginHtml: goTo(search),
    pages: {
      '/login/hostile': { body: PAGE, contentType: 'text/html; charset=utf-8' },
      '/hostile-run.json': json(JSON.stringify({ table, keys })),
      ...pages,
    },
  }, async ({ remote, program }) => {
    let ended = null;
    program.exited.then((e) => { ended = e; });
    const reportOf = () => remote.beacons.map((b) => b.json).find((b) => b && ['hostile-road', 'menu-chain',
      'heaviest', 'started', 'folders', 'failed'].includes(b.kind));
    const seen = await waitFor(`the page's report of ${search}`, () => {
      if (ended) throw new Error(`the program ended (${JSON.stringify(ended)}):\n${program.stderr().slice(-4000)}`);
      return reportOf();
    }, { timeoutMs, intervalMs: 250 });
    assert.equal(ended, null, 'the program still runs');
    outcome = { report: seen, peak: peakMemoryMiB(program.pid), stderr: program.stderr() };
  }, { home, program: launcher });
  return outcome;
}

test('every granted command answers every hostile argument shape, and a cheap call answers after each',
  { skip, timeout: 1500000 }, async () => {
    const home = prepareHome();
    const bomb = uniformPng(8192, 8192);
    const { report, peak } = await runRoad('road', {
      timeoutMs: 1400000, home, pages: { '/bomb-bytes.json': json(JSON.stringify([...bomb])) },
    });
    assert.notEqual(report.kind, 'failed', report.error);
    assert.deepEqual(report.problems, []);
    assert.equal(report.calls, table.shapes.length * keys.length);
    // A few answers that matter, as the page saw them.
    const answer = (shape, key) => report.answers[`${shape} → ${key}`];
    assert.equal(answer('a list nested 1 000 000 deep', 'store/set'), 'the command arguments nest deeper than 128 levels');
    assert.equal(answer('a 10 MB text', 'path/normalize'), 'the command arguments are larger than 8 MiB');
    assert.match(answer('a pipe as a path', 'image/from_path'), /: it is not a regular file$/);
    assert.match(answer('a folder as a path', 'image/from_path'), /: it is not a regular file$/);
    assert.match(answer('an image bomb file', 'image/from_path'), /^a 8192 × 8192 image is too large/);
    assert.match(answer("an image bomb's bytes", 'image/from_bytes'), /^a 8192 × 8192 image is too large/);
    const outside = /is outside the application's folders; images are read only from there$/;
    assert.match(answer('a secret file', 'image/from_path'), outside);
    assert.match(answer('a missing file', 'image/from_path'), outside);
    assert.match(answer('a file of a sibling folder', 'image/from_path'), outside);
    assert.match(answer('a link out of the application\'s folder', 'image/from_path'), outside);
    console.log(`# peak memory of the program over the road: ${peak.toFixed(0)} MiB`);
    assert.ok(peak < PEAK_MEMORY_MIB, `peak memory ${peak} MiB`);
  });

test('a chain of 200 000 submenus built by calls sent without waiting is looked up and refused as a menu bar',
  { skip, timeout: 900000 }, async () => {
    const { report } = await runRoad('menus', { timeoutMs: 800000 });
    assert.notEqual(report.kind, 'failed', report.error);
    assert.deepEqual(report.found, { ok: true });
    assert.equal(report.shown.ok, false);
    assert.match(report.shown.error, /is too large to show: a menu bar or context menu holds at most 1000 entries/);
    assert.deepEqual(report.cheap, { ok: true });
  });

test('a cheap call sent behind the heaviest allowed call is answered first', { skip, timeout: 300000 }, async () => {
  const budget = uniformPng(2048, 2048);
  const { report } = await runRoad('heaviest', {
    timeoutMs: 240000, pages: { '/budget-bytes.json': json(JSON.stringify([...budget])) },
  });
  assert.notEqual(report.kind, 'failed', report.error);
  assert.deepEqual(report.order, ['app/version', 'image/from_bytes', 'app/version', `image/rgba ${2048 * 2048 * 4}`]);
});

test('a home folder whose name is not UTF-8 starts, and its path reaches a page as an error', { skip, timeout: 180000 },
  async () => {
    const base = mkdtempSync(join(tmpdir(), 'tessora-e2e-latin1-'));
    // A Latin-1 "é": a name that node cannot pass in an environment variable, so a shell names it.
    const launcher = join(base, 'launch.sh');
    // Started in a working folder of its own, which must stay empty: nothing of the run goes there.
    const workingFolder = join(base, 'working');
    mkdirSync(workingFolder);
    writeFileSync(launcher, `#!/bin/sh\nHOME="$(printf '%s/caf\\351' "${base}")"\nmkdir -p "$HOME"\n`
      + `cd "${workingFolder}"\nXDG_RUNTIME_DIR="$HOME" HOME="$HOME" exec "${env.program}"\n`);
    chmodSync(launcher, 0o755);
    const { report, stderr } = await runRoad('started', { timeoutMs: 120000, program: launcher });
    assert.doesNotMatch(stderr, /content rules not installed/);
    assert.deepEqual(readdirSync(workingFolder), []);
    assert.deepEqual(report, { kind: 'started', version: '0.4.28',
      home: { ok: false, error: 'the path is not valid UTF-8 text and cannot be handed to a page' } });
  });

// Data and cache folders whose names are not UTF-8 text (named by the account's settings, not
// its home): the webview keeps the website data in memory, nothing goes into the working folder,
// a page gets the paths of those folders as an error and the others as they are, and the store
// files live in the data folder whatever its name.
const NOT_UTF8_FOLDERS = [
  // A Latin-1 "é", and a UTF-16 surrogate written as if it were a character.
  { what: 'a data folder named in Latin-1', data: 'caf\\351', cache: 'cache', refused: ['data', 'localData', 'appData', 'appLog', 'font'] },
  { what: 'a cache folder named with a surrogate', data: 'data', cache: 'x\\355\\240\\200', refused: ['cache', 'appCache'] },
];
for (const folders of NOT_UTF8_FOLDERS) {
  test(`${folders.what}: the program starts and keeps its website data for the run`, { skip, timeout: 180000 }, async () => {
    const base = mkdtempSync(join(tmpdir(), 'tessora-e2e-folders-'));
    const home = join(base, 'home');
    const workingFolder = join(base, 'working');
    mkdirSync(home);
    mkdirSync(workingFolder);
    // Names that node cannot pass in an environment variable: a shell names them.
    const launcher = join(base, 'launch.sh');
    writeFileSync(launcher, `#!/bin/sh\nexport XDG_DATA_HOME="$(printf '%s/${folders.data}' "${base}")"\n`
      + `export XDG_CACHE_HOME="$(printf '%s/${folders.cache}' "${base}")"\n`
      + `mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME"\ncd "${workingFolder}"\nexec "${env.program}"\n`);
    chmodSync(launcher, 0o755);
    const { report, stderr } = await runRoad('folders', { timeoutMs: 120000, home, program: launcher });
    assert.equal(report.kind, 'folders', JSON.stringify(report));
    // The webview writes into the working folder when it cannot take a folder's name.
    assert.deepEqual(readdirSync(workingFolder), []);
    assert.match(stderr, /\[webview\] website data is kept for this run only/);
    assert.doesNotMatch(stderr, /content rules not installed/);
    const notText = { ok: false, error: 'the path is not valid UTF-8 text and cannot be handed to a page' };
    for (const directory of ['home', 'data', 'localData', 'appData', 'appLog', 'font', 'cache', 'appCache', 'config']) {
      if (folders.refused.includes(directory)) {
        assert.deepEqual(report.answers[directory], notText, directory);
        assert.equal(report.answers[`${directory} path`], undefined, directory);
      } else {
        assert.deepEqual(report.answers[directory], { ok: true }, directory);
        assert.ok(report.answers[`${directory} path`].startsWith('/'), directory);
      }
    }
    if (folders.cache === 'cache') assert.equal(report.answers['appCache path'], `${base}/cache/com.fernwick.desktop`);
    if (folders.data === 'data') assert.equal(report.answers['appData path'], `${base}/data/com.fernwick.desktop`);
    // The store's file, in the folder as the system names it.
    assert.deepEqual(report.store, { ok: true });
    const dataFolder = Buffer.from(execFileSync('sh', ['-c', `printf '%s/${folders.data}' "${base}"`]));
    const store = Buffer.concat([dataFolder, Buffer.from('/com.fernwick.desktop/desk.json')]);
    assert.deepEqual(JSON.parse(readFileSync(store, 'utf8')), { chair: 3 });
  });
}
