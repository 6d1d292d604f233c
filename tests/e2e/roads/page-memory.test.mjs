// A front desk loads thousands of pages a day in one window: nothing of a page that is gone may
// stay behind, so the web process does not grow with the number of pages loaded. An admitted page
// loads itself again and again; the web processes' proportional set size is read once the first
// loads are behind (caches and the collector's heap have settled) and again after 150 more.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { inNamespace, withProgram, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

const SETTLING_LOADS = 20;
const MEASURED_LOADS = 150;
// The shell's web process before its bridges let go of their windows gained about 100 MiB over
// these loads; the smallest WebKitGTK program stays flat. The bound leaves room for the heap's
// own swings.
const GROWTH_BOUND_MIB = 30;

// The proportional set size of the program's web processes, in MiB.
function webProcessesPssMiB(programPid) {
  const children = new Map();
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  let kib = 0;
  let found = 0;
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess')) {
          kib += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${child}/smaps_rollup`, 'utf8'))[1]);
          found += 1;
        }
      } catch { /* gone meanwhile */ }
      visit(child);
    }
  };
  visit(programPid);
  assert.ok(found > 0, 'the program has a web process');
  return kib / 1024;
}

// Reports each load once it is complete, then loads the next; `perLoad` runs first in each.
const reloading = (perLoad) => `<!DOCTYPE html><html><head><title>Calendar</title></head><body>
<div id="__next"><h1>Calendar</h1><ul>${'<li><button>Appointment</button></li>'.repeat(200)}</ul></div>
<script>
  window.__TESSORA_APP_READY__ = true;
  const n = Number(new URLSearchParams(location.search).get('n')) || 0;
  addEventListener('load', async () => {
    ${perLoad}
    await fetch('/probe/load/' + n, { cache: 'no-store' });
    if (n < ${SETTLING_LOADS + MEASURED_LOADS}) location.replace('/login?n=' + (n + 1));
  });
</script></body></html>`;

const cases = [
  { name: 'pages that call nothing', perLoad: '' },
  {
    name: 'pages that call the shell and listen for an event',
    perLoad: `await PageBridge.callCommand('app/version');
    await PageApi.listenEvent('update-download-progress', () => {});`,
  },
];

for (const { name, perLoad } of cases) {
  test(`the web process does not grow with the number of ${name} loaded`, { skip, timeout: 900000 },
    (t) => withProgram({ update: null, loginHtml: reloading(perLoad) }, async ({ remote, program }) => {
      const loaded = (n) => probes(remote, 'load').includes(String(n));
      await waitFor(`load ${SETTLING_LOADS}`, () => loaded(SETTLING_LOADS), { timeoutMs: 240000 });
      const before = webProcessesPssMiB(program.pid);
      const last = SETTLING_LOADS + MEASURED_LOADS;
      await waitFor(`load ${last}`, () => loaded(last), { timeoutMs: 600000, intervalMs: 250 });
      const after = webProcessesPssMiB(program.pid);
      t.diagnostic(`web processes ${before.toFixed(1)} → ${after.toFixed(1)} MiB over ${MEASURED_LOADS} loads`);
      assert.ok(after - before < GROWTH_BOUND_MIB,
        `web processes grew ${(after - before).toFixed(1)} MiB (${before.toFixed(1)} → ${after.toFixed(1)}) `
        + `over ${MEASURED_LOADS} loads`);
    }));
}
