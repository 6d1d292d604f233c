// The main window's settings that the system must not override: a light window (its menu bar
// included) and page under the default and a dark system theme, and page timers at full rate while
// the window is minimised.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './support/harness.mjs';

// A launch of its own: a fresh home and data folders, and the given system theme.
function launchProbe(theme) {
  const home = mkdtempSync(join(tmpdir(), 'settings-probe-home-'));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_RUNTIME_DIR: home,
  };
  if (theme) env.GTK_THEME = theme;
  const program = h.launch('tessora_settings_probe', { env });
  return {
    program,
    async cleanUp() {
      program.kill();
      await program.exited;  // its window is gone before the next launch looks for one
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// The colours of a rectangle of the screen, one [r, g, b] (0 to 255) per pixel, row by row.
function pixels(file, { x, y, width, height }) {
  const text = h.x('convert', file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'txt:-');
  return [...text.matchAll(/^\d+,\d+: \((\d+),(\d+),(\d+)/gm)].map((m) => [Number(m[1]), Number(m[2]), Number(m[3])]);
}

// WCAG's relative luminance and contrast ratio.
function luminance([r, g, b]) {
  const linear = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (light + 0.05) / (dark + 0.05);
}

// The menu bar is the band of the window's client area above the page: as wide as the page and as
// high as the client area less the page's height. Its background is read at its right end, where
// no label is; its labels ("File Edit Window Help") are the ink at its left that stands out most.
async function menuBarColours(windowId, server, name) {
  const scheme = (await server.waitFor('scheme')).value;
  // The page has drawn, at its size in the mapped window.
  const page = await h.until('the page area\'s size', () => server.reports
    .filter((r) => r.name === 'ticks' && r.value.height > 0).map((r) => r.value).at(-1));
  const file = h.screenshot(name);
  const info = h.x('xwininfo', '-id', windowId);
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const client = { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
  const barHeight = client.height - page.height;
  assert.ok(barHeight >= 16 && barHeight <= 60, `menu bar ${barHeight} px high: ${info}, page ${JSON.stringify(page)}`);
  const background = pixels(file, { x: client.x + client.width - 40, y: client.y + Math.floor(barHeight / 2), width: 1, height: 1 })[0];
  const labels = pixels(file, { x: client.x, y: client.y, width: 260, height: barHeight });
  const ink = labels.reduce((most, rgb) => (contrast(rgb, background) > contrast(most, background) ? rgb : most));
  return { file, page, scheme, background, ink, contrast: contrast(background, ink) };
}

for (const theme of [null, 'Adwaita:dark']) {
  test(`main window colours under ${theme ? `GTK_THEME=${theme}` : 'the default theme'}`, async (t) => {
    const wm = await h.startWindowManager();
    const server = await h.startProbeServer();
    const { cleanUp } = launchProbe(theme);
    t.after(async () => { await cleanUp(); await server.close(); wm.stop(); });
    const windowId = await h.findWindow('Tessora');

    await t.test('a light menu bar with labels that read, and a light page', async () => {
      const seen = await menuBarColours(windowId, server, `settings-menu-bar-${theme ? 'dark-system' : 'default'}.png`);
      const what = `${JSON.stringify(seen)}`;
      assert.ok(seen.background.every((c) => c >= 200), `menu bar background: ${what}`);
      assert.ok(seen.contrast >= 4.5, `labels' contrast ${seen.contrast.toFixed(2)}: ${what}`);
      assert.deepEqual(seen.scheme, { dark: false, light: true, background: 'rgb(255, 255, 255)' });
    });

    if (theme) await minimisedTimers(t, windowId, server);
  });
}

async function minimisedTimers(t, windowId, server) {
  await t.test('a 100 ms interval keeps at least 8 ticks a second while the window is minimised', async () => {
    h.x('xdotool', 'windowminimize', '--sync', windowId);
    // Two reports of the hidden page, at least 3 s of page time apart.
    const hidden = [];
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      hidden.splice(0, hidden.length, ...server.reports
        .filter((r) => r.name === 'ticks' && r.value.visibility === 'hidden').map((r) => r.value));
      if (hidden.length >= 2 && hidden.at(-1).at - hidden[0].at >= 3000) break;
      await h.sleep(250);
    }
    assert.ok(hidden.length >= 2, `hidden reports: ${JSON.stringify(hidden)}`);
    const first = hidden[0];
    const last = hidden.at(-1);
    const rate = ((last.ticks - first.ticks) * 1000) / (last.at - first.at);
    assert.ok(last.at - first.at >= 3000, JSON.stringify(hidden));
    assert.ok(rate >= 8, `${rate.toFixed(1)} ticks a second while minimised: ${JSON.stringify(hidden)}`);
  });
}
