// The main window's settings that the system must not override: a light window and page under a
// dark system theme, and page timers at full rate while the window is minimised.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './support/harness.mjs';

// The red, green and blue of one pixel of a picture, 0 to 255.
function pixel(file, x, y) {
  const text = h.x('convert', file, '-crop', `1x1+${x}+${y}`, '+repage', '-format',
    '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]', 'info:');
  return text.split(',').map(Number);
}

test('main window under GTK_THEME=Adwaita:dark', async (t) => {
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const program = h.launch('tessora_settings_probe', { env: { GTK_THEME: 'Adwaita:dark' } });
  t.after(async () => { program.kill(); await server.close(); wm.stop(); });
  const windowId = await h.findWindow('Tessora');

  await t.test('the page sees a light colour scheme, and the page and the menu bar are drawn light', async () => {
    const scheme = (await server.waitFor('scheme')).value;
    await server.waitFor('ticks');  // the page runs; its first frame may still be on its way
    const geometry = Object.fromEntries(h.x('xdotool', 'getwindowgeometry', '--shell', windowId)
      .split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
    const light = (rgb) => rgb.every((c) => c >= 200);
    let file;
    let menuBar;
    let page;
    const look = () => {
      file = h.screenshot('settings-dark-system.png');
      menuBar = pixel(file, geometry.X + geometry.WIDTH - 30, geometry.Y + 8);
      page = pixel(file, geometry.X + Math.floor(geometry.WIDTH / 2), geometry.Y + Math.floor(geometry.HEIGHT / 2));
      return light(menuBar) && light(page);
    };
    await h.until('the page and the menu bar drawn', look).catch(() => {});
    for (const [name, rgb] of [['menu bar', menuBar], ['page', page]]) {
      assert.ok(rgb.every((c) => c >= 200), `${name} is ${rgb} in ${file}`);
    }
    assert.deepEqual(scheme, { dark: false, light: true, background: 'rgb(255, 255, 255)' });
  });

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
});
