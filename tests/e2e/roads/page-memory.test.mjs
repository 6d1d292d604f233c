// A front desk loads thousands of pages a day in one window: nothing of a page that is gone may
// stay behind, so the web process does not grow with the number of pages loaded. An admitted page
// loads itself again and again while the web processes' proportional set size is read. Its lowest
// reading over a stretch of loads (so the collector's sawtooth does not count) is taken once the
// first loads are behind, halfway through the 150 measured loads and at their end. What each page
// leaves behind grows the process in both halves; a one-off step (a cache or the collector's heap
// taking a new size, seen once in some runs) shows in one half only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, withProgram, waitFor } from './harness.mjs';
import { probes } from './pages.mjs';
import { webProcessesPssKiB } from '../support/web_processes.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

const SETTLING_LOADS = 20;
const MEASURED_LOADS = 150;
const STRETCH = 20;
// The shell's web process before its bridges let go of their windows gained 115-150 MiB over
// these loads; the smallest WebKitGTK program stays flat. Half of 30 MiB over the 150 loads.
const HALF_GROWTH_BOUND_MIB = 15;

// The proportional set size of each of the program's web processes, in MiB, by process id.
const webProcessesPssMiB = (programPid) =>
  new Map([...webProcessesPssKiB(programPid)].map(([pid, kib]) => [pid, kib / 1024]));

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
      const last = SETTLING_LOADS + MEASURED_LOADS;
      // [loads reported, sizes by process] at each look.
      const readings = [];
      await waitFor(`load ${last}`, () => {
        const reported = probes(remote, 'load');
        readings.push([reported.length, webProcessesPssMiB(program.pid)]);
        return reported.includes(String(last));
      }, { timeoutMs: 600000 });
      // The lowest size of each web process over the loads from `from` to `to`.
      const lowest = (from, to) => {
        const sizes = new Map();
        for (const [, seen] of readings.filter(([n]) => n >= from && n <= to)) {
          for (const [pid, mib] of seen) sizes.set(pid, Math.min(sizes.get(pid) ?? Infinity, mib));
        }
        return sizes;
      };
      const middle = SETTLING_LOADS + MEASURED_LOADS / 2;
      const stretches = [lowest(SETTLING_LOADS, SETTLING_LOADS + STRETCH), lowest(middle - STRETCH / 2, middle + STRETCH / 2),
        lowest(last + 1 - STRETCH, last + 1)];
      // A process that served the pages all along; one that started or ended in between (the
      // wrapper page's, a spare one) is not the pages'.
      const served = [...stretches[0].keys()].filter((pid) => stretches.every((sizes) => sizes.has(pid)));
      assert.ok(served.length > 0, 'a web process served the pages from the first stretch to the last');
      for (const pid of served) {
        const [first, half, end] = stretches.map((sizes) => sizes.get(pid));
        const seen = `${first.toFixed(1)} → ${half.toFixed(1)} → ${end.toFixed(1)} MiB over ${MEASURED_LOADS} loads`;
        t.diagnostic(`web process ${pid}: ${seen}`);
        assert.ok(Math.min(half - first, end - half) < HALF_GROWTH_BOUND_MIB, `the web process grew ${seen}`);
      }
    }));
}
