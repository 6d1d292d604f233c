// Runs the shell's benchmark build and the minimal WebKitGTK program in turn on the same page
// (interleaved rounds) and prints the medians and their ratios: start → first paint, start → first
// bridge answer, peak memory of the process tree, mean round trip of 1000 sequential bridge calls,
// 100 concurrent calls. The baseline's bridge is the webview's own script-message-with-reply
// channel. The load average is printed before and after: a loaded machine stretches both sides.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

const programDir = process.argv[2];
const runs = Number(process.argv[3] ?? 7);
// Extra environment of the minimal program alone, as NAME=value words (for instance
// WEBKIT_DISABLE_COMPOSITING_MODE=1, to compare it with the shell's choice on a machine without a
// GPU); the program itself stays as it is.
const minimalEnv = Object.fromEntries((process.env.BENCH_MINIMAL_ENV ?? '').split(/\s+/).filter(Boolean)
  .map((word) => [word.slice(0, word.indexOf('=')), word.slice(word.indexOf('=') + 1)]));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let records = [];
const server = createServer(async (req, res) => {
  let body = '';
  for await (const chunk of req) body += chunk;
  try { records.push(JSON.parse(body)); } catch { /* ignore */ }
  res.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
});
await new Promise((ok) => server.listen(39123, '127.0.0.1', ok));

function treeRssKiB(rootPid) {
  const parents = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parents.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const tree = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parents) if (tree.has(ppid) && !tree.has(pid)) { tree.add(pid); grew = true; }
  }
  let total = 0;
  for (const pid of tree) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch { /* gone */ }
  }
  return total;
}

async function measure(program) {
  records = [];
  const started = Date.now();
  const env = program === 'bench_minimal_webview' ? { ...process.env, ...minimalEnv } : process.env;
  const child = spawn(join(programDir, program), [], { stdio: 'ignore', env });
  let peak = 0;
  const deadline = started + 30000;
  while (Date.now() < deadline) {
    peak = Math.max(peak, treeRssKiB(child.pid));
    const paint = records.find((r) => r.paint);
    const call = records.find((r) => r.firstCall);
    if (paint && call) {
      for (let i = 0; i < 10; i++) { peak = Math.max(peak, treeRssKiB(child.pid)); await sleep(100); }
      child.kill('SIGKILL');
      return { paintMs: paint.paint - started, firstCallMs: call.firstCall - started, peakMiB: peak / 1024,
               roundTripMs: call.roundTripMs, concurrentMs: call.concurrentMs };
    }
    await sleep(50);
  }
  child.kill('SIGKILL');
  throw new Error(`${program}: no probe records within 30 s`);
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { minimal: [], shell: [] };
const loadBefore = loadavg().map((l) => l.toFixed(2)).join(' ');
for (let i = 0; i < runs; i++) {
  results.minimal.push(await measure('bench_minimal_webview'));
  results.shell.push(await measure('tessora_bench'));
}
const row = (name, key, unit) => {
  const m = median(results.minimal.map((r) => r[key]));
  const s = median(results.shell.map((r) => r[key]));
  console.log(`${name.padEnd(34)} minimal ${m.toFixed(2).padStart(9)} ${unit}   shell ${s.toFixed(2).padStart(9)} ${unit}   ratio ${(s / m).toFixed(2)}`);
};
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');
console.log(`shell benchmark, median of ${runs} interleaved runs each; load average before: ${loadBefore}, after: ${load()}`);
if (Object.keys(minimalEnv).length) console.log(`minimal program run with ${process.env.BENCH_MINIMAL_ENV.trim()}`);
row('start to first paint', 'paintMs', 'ms');
row('start to first bridge answer', 'firstCallMs', 'ms');
row('peak memory of the process tree', 'peakMiB', 'MiB');
row('bridge round trip, 1000 sequential', 'roundTripMs', 'ms');
row('bridge, 100 concurrent calls', 'concurrentMs', 'ms');
server.close();
process.exit(0);
