// What the main window shows before its first page has painted: the loading screen's colour over
// the whole page area, never a grey or white flash, and then the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './support/harness.mjs';

const LOADING = [0x11, 0x12, 0x14];
const PAGE = [0x2b, 0x7a, 0x3a];

// The colour of one pixel of the screen.
function colourAt(x, y) {
  const text = h.x('import', '-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-');
  const m = /\((\d+),(\d+),(\d+)/.exec(text);
  return [Number(m[1]), Number(m[2]), Number(m[3])];
}

test('the page area shows the loading colour until the first page paints', async (t) => {
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const release = server.hold('/first-paint');
  const program = h.launch('tessora_held_first_paint');
  t.after(async () => { release(); program.kill(); await server.close(); await wm.stop(); });

  // The page is parsing, held before its first frame, and the window is on screen.
  await h.until('the held request', () => server.requests.some((r) => r.path === '/first-paint'));
  const windowId = await h.findWindow('Tessora');
  const info = h.x('xwininfo', '-id', windowId);
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  // Points of the page area below the menu bar: its middle and near its corners.
  const [left, top] = [field('Absolute upper-left X'), field('Absolute upper-left Y')];
  const [width, height] = [field('Width'), field('Height')];
  const points = [[left + width / 2, top + height / 2], [left + 8, top + height - 8],
    [left + width - 8, top + 80], [left + width - 8, top + height - 8]].map(([x, y]) => [Math.round(x), Math.round(y)]);
  const seen = () => points.map(([x, y]) => colourAt(x, y));
  const near = (colours, colour) => colours.every((c) => c.every((v, i) => Math.abs(v - colour[i]) <= 2));
  const all = (colour) => () => near(seen(), colour);
  const painted = () => server.reports.some((r) => r.name === 'painted');

  // The webview holds a synchronous request for a while only: what counts is what shows before the
  // page's first frame, whenever that comes.
  let last = null;
  const held = await h.until('the loading colour, or the page\'s first frame', () => {
    if (painted()) return { colours: last, painted: true };
    const colours = seen();
    if (painted()) return { colours: last, painted: true };
    last = colours;
    return near(colours, LOADING) && { colours };
  });
  h.screenshot('first-paint-held.png');
  assert.deepEqual(held, { colours: points.map(() => LOADING) }, 'what shows before the first paint');

  // Let through, the page paints over it.
  release();
  await server.waitFor('painted');
  await h.until('the page\'s colour', all(PAGE), 20000).catch(() => {});
  assert.deepEqual(seen(), points.map(() => PAGE), `after the first paint: ${JSON.stringify(seen())}`);
});
