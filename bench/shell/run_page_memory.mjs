// Loads one page of the local origin a few hundred times in the program (with its own page
// scripts and bridge) and in the minimal WebKitGTK program, in interleaved rounds, and prints how
// much the web process grows per page load: the least-squares slope of its proportional set size
// over the loads after the first ones (which fill caches and the collector's heap), and its
// growth from the first measured load to the last. Each load is reported by the page once it is complete;
// the page is loaded again only after the web process has been read. The load average is
// printed before and after: a loaded machine stretches the run, though not the memory.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { webProcessesPssKiB } from '../../tests/e2e/support/web_processes.mjs';

const programDir = process.argv[2];
const rounds = Number(process.argv[3] ?? 3);
const loads = Number(process.argv[4] ?? 300);
const settling = 30;
// Extra environment of the minimal program alone, as in run_bench.mjs (for instance
// WEBKIT_DISABLE_COMPOSITING_MODE=1, the shell's choice on a machine without a GPU).
const minimalEnv = Object.fromEntries((process.env.BENCH_MINIMAL_ENV ?? '').split(/\s+/).filter(Boolean)
  .map((word) => [word.slice(0, word.indexOf('=')), word.slice(word.indexOf('=') + 1)]));

// The proportional set size of the web processes under `rootPid`, in KiB.
const webProcessesTotalKiB = (rootPid) => [...webProcessesPssKiB(rootPid).values()].reduce((a, b) => a + b, 0);

let current = null;
const server = createServer((req, res) => {
  const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
  if (req.url !== '/loaded' || !current) {
    res.writeHead(404, headers).end();
    return;
  }
  const load = current.samples.length + 1;
  current.reported();
  current.samples.push([load, webProcessesTotalKiB(current.pid)]);
  const more = load < loads;
  res.writeHead(200, headers).end(more ? 'again' : 'stop');
  if (!more) current.done();
});
await new Promise((ok) => server.listen(39124, '127.0.0.1', ok));

function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const [x, y] of points) {
    sxy += (x - mx) * (y - my);
    sxx += (x - mx) * (x - mx);
  }
  return sxy / sxx;
}

// One run of `program` on a home folder of its own, until its page has loaded `loads` times.
async function measure(program) {
  const home = mkdtempSync(join(tmpdir(), 'tessora-bench-home-'));
  const folders = { XDG_DATA_HOME: '.local/share', XDG_CACHE_HOME: '.cache', XDG_CONFIG_HOME: '.config', TMPDIR: 'tmp' };
  const env = { ...process.env, ...(program === 'bench_minimal_reload' ? minimalEnv : {}), HOME: home,
    XDG_RUNTIME_DIR: home };
  for (const [name, folder] of Object.entries(folders)) {
    env[name] = join(home, folder);
    mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  const child = spawn(join(programDir, program), [], { stdio: 'ignore', env });
  const started = Date.now();
  let stalled = null;
  try {
    await new Promise((resolve, reject) => {
      // A page that stops reporting ends the run instead of holding it for ever.
      const watch = () => {
        clearTimeout(stalled);
        stalled = setTimeout(() => reject(new Error(`${program}: no load reported for 120 s`)), 120000);
      };
      current = { pid: child.pid, samples: [], done: resolve, reported: watch };
      watch();
      child.once('exit', (code, signal) => reject(new Error(`${program} ended (${code ?? signal})`)));
    });
  } finally {
    clearTimeout(stalled);
    child.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
  const measured = current.samples.filter(([load]) => load >= settling);
  current = null;
  return {
    perLoadKiB: slope(measured),
    growthMiB: (measured.at(-1)[1] - measured[0][1]) / 1024,
    firstMiB: measured[0][1] / 1024,
    seconds: (Date.now() - started) / 1000,
  };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { minimal: [], shell: [] };
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');
const loadBefore = load();
for (let i = 0; i < rounds; i++) {
  results.minimal.push(await measure('bench_minimal_reload'));
  results.shell.push(await measure('tessora_bench_reload'));
}
console.log(`page-memory benchmark, ${loads} loads of one page, loads ${settling}–${loads} measured; `
  + `median of ${rounds} interleaved runs each; load average before: ${loadBefore}, after: ${load()}`);
const row = (name, key, unit, digits) => {
  const m = median(results.minimal.map((r) => r[key]));
  const s = median(results.shell.map((r) => r[key]));
  console.log(`${name.padEnd(40)} minimal ${m.toFixed(digits).padStart(8)} ${unit}   shell ${s.toFixed(digits).padStart(8)} ${unit}`);
};
if (Object.keys(minimalEnv).length) console.log(`minimal program run with ${process.env.BENCH_MINIMAL_ENV.trim()}`);
row('web process at the first measured load', 'firstMiB', 'MiB', 1);
row('growth per page load (slope)', 'perLoadKiB', 'KiB', 1);
row(`growth over loads ${settling}–${loads}`, 'growthMiB', 'MiB', 1);
row('time of the whole run', 'seconds', 's', 0);
server.close();
process.exit(0);
