// The real program's page under Xvfb with the program's own settings: opening and closing each
// menu leaves the page as it was, with no marks where the menus were.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import * as h from './support/harness.mjs';

// The page area of the window: the window without its menu bar.
function pageShot(windowId, name) {
  const file = join(h.screenshotDir, name);
  h.screenshot(name);  // keeps the whole screen for a person to look at
  execFileSync('import', ['-window', windowId, '-gravity', 'South', '-crop', '100%x85%+0+0', '+repage', file]);
  return file;
}

// Pixels that differ between two pictures of the same size.
function differingPixels(a, b) {
  try {
    execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { stdio: ['ignore', 'ignore', 'pipe'] });
    return 0;
  } catch (error) {
    const count = Number.parseFloat(String(error.stderr));
    if (Number.isNaN(count)) throw error;
    return count;
  }
}

// The page area once it has stopped changing: two pictures in a row that agree. A loaded machine
// may take long to finish drawing, so only an overall deadline ends the wait.
async function settledPageShot(windowId, name, timeoutMs = 60000) {
  let previous = pageShot(windowId, name);
  for (const deadline = Date.now() + timeoutMs; Date.now() < deadline;) {
    await h.sleep(250);
    const file = pageShot(windowId, `${name}.next.png`);
    if (differingPixels(previous, file) === 0) return previous;
    execFileSync('mv', [file, previous]);
  }
  return previous;
}

// The still page's program, its window shown and the page there; all of it ends with the test.
async function stillPage(t) {
  const wm = await h.startWindowManager();
  const server = await h.startProbeServer();
  const program = h.launch('tessora_still_page');
  t.after(async () => { program.kill(); await server.close(); wm.stop(); });
  await server.waitFor('still');
  return { server, program, windowId: await h.findWindow('Tessora') };
}

test('opening and closing the menus leaves no marks on the page', async (t) => {
  const { server, program, windowId } = await stillPage(t);
  h.keys(windowId, 'Escape');
  const before = await settledPageShot(windowId, 'menus-before.png');

  const menus = ['alt+f', 'alt+e', 'alt+w', 'alt+h'];
  for (const menu of menus) h.keys(windowId, menu, 'Escape');
  // Through the menu bar too: F10 opens the first menu, Right walks through the others.
  h.keys(windowId, 'F10', 'Right', 'Right', 'Right', 'Escape', 'Escape');
  const after = await settledPageShot(windowId, 'menus-after.png');

  assert.equal(differingPixels(before, after), 0, `compare ${before} ${after}`);
  assert.equal(program.out.stderr.includes('[menu]'), false, program.out.stderr);
});

// Every way of reaching About Tessora from the keyboard: the item the keys highlight is the one
// Return picks. Escape closes each panel before the next way is tried.
test('About Tessora opens from the keyboard, whichever way the keys reach it', async (t) => {
  const { server, program, windowId } = await stillPage(t);
  const ways = [
    ['F10', 'Left', 'Return'],
    ['F10', 'Right', 'Right', 'Right', 'Return'],
    ['F10', 'Down', 'Left', 'Return'],
    ['alt+h', 'Return'],
  ];
  for (const [index, way] of ways.entries()) {
    h.keys(windowId, ...way);
    await server.waitForMatch('about', (r) => r.value === index + 1, 60000)
      .catch(() => assert.fail(`${way.join(', ')} opened no About panel`));
    h.keys(windowId, 'Escape');
  }
  assert.equal(server.reports.filter((r) => r.name === 'about').length, ways.length);
});
