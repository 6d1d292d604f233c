import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FakeClock } from './support/fake-clock.mjs';
import { installBridge, deferred } from './support/bridge.mjs';
import {
  openPage,
  loaded,
  settle,
  sentRecords,
  breakStorage,
  countStorageAccess,
  scriptText,
  PRODUCTION_ORIGIN,
  LEGACY_ORIGIN,
  LOCAL_ORIGIN,
} from './support/page.mjs';

const SCRIPT = 'update-notice.js';
const LAST_CHECK_KEY = '__tessora_update_last_check';
const TOAST_ID = '__tessora_updater_toast';
const READ_ONLY_BUNDLE_MESSAGE =
  "Tessora can't update itself from where it's installed. Quit Tessora (\u2318Q), drag it into your Applications folder, then open it from there.";

const UPDATE = { available: true, version: '0.5.0', current_version: '0.4.28', body: 'notes' };

/** Opens a page with the notice and a bridge whose commands answer from `commands`. */
async function openNotice({ commands = {}, url = PRODUCTION_ORIGIN + '/calendar', ...options } = {}) {
  let bridge;
  const page = openPage({
    url,
    scripts: [SCRIPT],
    ...options,
    setup(window, p) {
      bridge = installBridge(window, { commands });
      if (options.setup) options.setup(window, p);
    },
  });
  page.bridge = bridge;
  await loaded(page);
  return page;
}

/** Runs the attempt (1.5 s after the document became ready) and lets the answers arrive. */
async function runAttempt(page) {
  page.clock.tick(1500);
  await settle();
}

async function errorTypes(page) {
  return (await sentRecords(page)).map((r) => r.record.error_type);
}

function toastParts(page) {
  const toast = page.document.getElementById(TOAST_ID);
  return {
    toast,
    title: toast.querySelector('.__tu-title'),
    close: toast.querySelector('.__tu-close'),
    body: toast.querySelector('.__tu-body'),
    install: toast.querySelector('.__tu-btn'),
    progress: toast.querySelector('.__tu-progress'),
    bar: toast.querySelector('.__tu-progress-bar'),
  };
}

function toastState(page) {
  const p = toastParts(page);
  return {
    body: p.body.textContent,
    install: p.install.style.display === 'none' ? 'hidden' : `${p.install.textContent}${p.install.disabled ? ' (disabled)' : ''}`,
    close: p.close.style.display === 'none' ? 'hidden' : 'shown',
    progress: p.progress.classList.contains('__tu-show') ? 'shown' : 'hidden',
    bar: p.bar.style.width,
  };
}

describe('update notice: where it acts', () => {
  const silent = [
    { name: 'a page without PageBridge', url: PRODUCTION_ORIGIN + '/calendar', bridge: false },
    { name: 'the local asset origin', url: LOCAL_ORIGIN + '/index.html', bridge: true },
    { name: 'the local host under another scheme and port', url: 'http://tessora.localhost:8080/calendar', bridge: true },
  ];
  for (const c of silent) {
    test(`stays silent on ${c.name}`, async () => {
      let storage;
      let bridge;
      const page = openPage({
        url: c.url,
        scripts: [SCRIPT],
        setup(window) {
          storage = countStorageAccess(window);
          if (c.bridge) bridge = installBridge(window, { commands: { check_for_update: () => UPDATE } });
        },
      });
      await loaded(page);
      assert.equal(page.clock.pending, 0, 'nothing is scheduled');
      page.clock.tick(10 * 60 * 1000);
      await settle();
      assert.equal(storage.count, 0);
      assert.deepEqual(page.requests, []);
      if (bridge) assert.deepEqual(bridge.calls, []);
      assert.equal(page.document.getElementById(TOAST_ID), null);
    });
  }

  for (const url of [LEGACY_ORIGIN + '/calendar', 'http://localhost:3000/calendar', PRODUCTION_ORIGIN + '/calendar']) {
    test(`checks on ${new URL(url).origin} and reports to that origin`, async () => {
      const page = await openNotice({ url, commands: { check_for_update: () => null } });
      await runAttempt(page);
      assert.equal(page.bridge.callsOf('check_for_update').length, 1);
      const records = await sentRecords(page);
      assert.deepEqual(
        records.map((r) => r.target),
        [new URL(url).origin + '/api/monitoring/ingest', new URL(url).origin + '/api/monitoring/ingest'],
      );
    });
  }
});

describe('update notice: when it checks', () => {
  test('one attempt, 1.5 s after the document is ready, and never another', async () => {
    const page = await openNotice({ commands: { check_for_update: () => null } });
    page.clock.tick(1499);
    await settle();
    assert.equal(page.bridge.calls.length, 0);
    page.clock.tick(1);
    await settle();
    assert.deepEqual(page.bridge.calls, [{ name: 'check_for_update', args: undefined }]);
    page.window.localStorage.removeItem(LAST_CHECK_KEY);
    page.clock.tick(60 * 60 * 1000);
    await settle();
    assert.equal(page.bridge.calls.length, 1);
    assert.equal(page.clock.pending, 0);
  });

  test('a script started after the body exists waits 1.5 s from then', async () => {
    const page = openPage({ scripts: [] });
    await loaded(page);
    const bridge = installBridge(page.window, { commands: { check_for_update: () => null } });
    page.window.eval(scriptText(SCRIPT));
    page.clock.tick(1499);
    assert.equal(bridge.calls.length, 0);
    page.clock.tick(1);
    assert.equal(bridge.calls.length, 1);
  });

  const routes = [
    ['/', false],
    ['/login', false],
    ['/login/reset', false],
    ['/staff-login', false],
    ['/lock', false],
    ['/locked', false],
    ['/Login', true],
    ['/calendar', true],
    ['/settings/lock', true],
  ];
  for (const [path, checks] of routes) {
    test(`route ${path}: ${checks ? 'checks' : 'suppressed'}`, async () => {
      const page = await openNotice({ url: PRODUCTION_ORIGIN + path, commands: { check_for_update: () => null } });
      await runAttempt(page);
      assert.equal(page.bridge.calls.length, checks ? 1 : 0);
      assert.equal(page.requests.length, checks ? 2 : 0);
      assert.equal(page.window.localStorage.getItem(LAST_CHECK_KEY), checks ? String(page.clock.now) : null);
    });
  }

  test('the route is read at the attempt, not at script start', async () => {
    const page = await openNotice({ url: PRODUCTION_ORIGIN + '/login', commands: { check_for_update: () => null } });
    page.clock.tick(1000);
    page.window.history.pushState({}, '', '/calendar');
    await runAttempt(page);
    assert.equal(page.bridge.calls.length, 1);
  });

  // `stamp(now)` gives the stored text for a check that runs at `now`.
  const stamps = [
    { name: '1 ms short of 5 minutes old', stamp: (now) => String(now - 299999), checks: false },
    { name: 'exactly 5 minutes old', stamp: (now) => String(now - 300000), checks: true },
    { name: 'in the future', stamp: (now) => String(now + 60000), checks: true },
    { name: 'not a number', stamp: () => 'yesterday', checks: true },
    { name: 'empty', stamp: () => '', checks: true },
    { name: 'recent digits followed by other text', stamp: (now) => `${now - 1000}ms`, checks: false },
    { name: 'old digits followed by other text', stamp: (now) => `${now - 400000}.5`, checks: true },
  ];
  for (const c of stamps) {
    test(`a stamp ${c.name}: ${c.checks ? 'checks' : 'debounced'}`, async () => {
      const clock = new FakeClock();
      // The document is ready at once (jsdom runs on real time), so the attempt runs 1.5 s on.
      const stored = c.stamp(clock.now + 1500);
      const page = await openNotice({ clock, local: { [LAST_CHECK_KEY]: stored }, commands: { check_for_update: () => null } });
      await runAttempt(page);
      assert.equal(page.bridge.calls.length, c.checks ? 1 : 0);
      assert.equal(page.window.localStorage.getItem(LAST_CHECK_KEY), c.checks ? String(page.clock.now) : stored);
    });
  }

  test('a toast already in the document stops the attempt', async () => {
    const page = await openNotice({ commands: { check_for_update: () => UPDATE } });
    const foreign = page.document.createElement('div');
    foreign.id = TOAST_ID;
    page.document.body.appendChild(foreign);
    await runAttempt(page);
    assert.equal(page.bridge.calls.length, 0);
    assert.deepEqual(page.requests, []);
  });

  test('with localStorage unusable the check still runs and beacons carry no device id', async () => {
    const page = await openNotice({
      commands: { check_for_update: () => null },
      setup(window) {
        breakStorage(window, 'localStorage');
      },
    });
    await runAttempt(page);
    assert.equal(page.bridge.calls.length, 1);
    const records = await sentRecords(page);
    assert.equal(records.length, 2);
    for (const { record } of records) assert.equal(record.request_context.device_id, null);
  });
});

describe('update notice: the check and its beacons', () => {
  test('no update: started and result beacons, no toast', async () => {
    const page = await openNotice({ commands: { check_for_update: () => null } });
    await runAttempt(page);
    const records = await sentRecords(page);
    assert.deepEqual(
      records.map((r) => [r.record.error_type, r.record.severity, r.record.message]),
      [
        ['desktop_update_check_started', 'info', '[desktop-updater] desktop_update_check_started (shell v0.4.28)'],
        ['desktop_update_check_result', 'info', '[desktop-updater] desktop_update_check_result (shell v0.4.28)'],
      ],
    );
    const [started, result] = records.map((r) => r.record.request_context);
    assert.deepEqual(Object.keys(started), ['url', 'user_agent', 'timestamp', 'device_id', 'shell_version', 'trigger']);
    assert.equal(started.url, '/calendar');
    assert.equal(started.shell_version, '0.4.28');
    assert.equal(started.trigger, 'launch');
    assert.deepEqual(
      { available: result.available, update_version: result.update_version, trigger: result.trigger },
      { available: false, update_version: null, trigger: 'launch' },
    );
    assert.equal(started.device_id, result.device_id);
    assert.equal(page.document.getElementById(TOAST_ID), null);
  });

  const rejections = [
    { name: 'an updater error text', error: 'Could not fetch a valid release JSON from the remote', detail: 'Could not fetch a valid release JSON from the remote' },
    { name: 'an access refusal', error: 'Command check_for_update not allowed by ACL', detail: 'Command check_for_update not allowed by ACL' },
    { name: 'an Error object', error: new Error('bridge gone'), detail: 'bridge gone' },
  ];
  for (const c of rejections) {
    test(`a rejected check (${c.name}) is a warning and a failure beacon`, async () => {
      const page = await openNotice({
        commands: {
          check_for_update: () => {
            throw c.error;
          },
        },
      });
      await runAttempt(page);
      assert.deepEqual(page.warnings, [['[updater] check failed:', c.error]]);
      const records = await sentRecords(page);
      assert.deepEqual(await errorTypes(page), ['desktop_update_check_started', 'desktop_update_check_failed']);
      assert.equal(records[1].record.severity, 'warning');
      assert.equal(records[1].record.request_context.error_detail, c.detail);
      assert.equal(page.document.getElementById(TOAST_ID), null);
      assert.equal(page.window.localStorage.getItem(LAST_CHECK_KEY), String(page.clock.now), 'the stamp stays');
    });
  }

  test('a check that answers late still shows the toast', async () => {
    const answer = deferred();
    const page = await openNotice({ commands: { check_for_update: () => answer.promise } });
    await runAttempt(page);
    assert.deepEqual(await errorTypes(page), ['desktop_update_check_started']);
    page.clock.tick(10 * 60 * 1000);
    answer.resolve(UPDATE);
    await settle();
    assert.ok(page.document.getElementById(TOAST_ID));
  });

  test('an available update shows the toast with its parts in order', async () => {
    const page = await openNotice({ commands: { check_for_update: () => UPDATE } });
    await runAttempt(page);
    assert.deepEqual(await errorTypes(page), [
      'desktop_update_check_started',
      'desktop_update_check_result',
      'desktop_update_toast_shown',
    ]);
    const records = await sentRecords(page);
    assert.equal(records[1].record.request_context.available, true);
    assert.equal(records[1].record.request_context.update_version, '0.5.0');
    assert.equal(records[2].record.request_context.update_version, '0.5.0');

    const { toast } = toastParts(page);
    assert.equal(page.document.body.lastElementChild, toast);
    assert.equal(toast.getAttribute('role'), 'status');
    assert.equal(toast.getAttribute('aria-live'), 'polite');
    const parts = Array.from(toast.querySelectorAll('*'), (el) => [
      el.tagName.toLowerCase(),
      el.className,
      el.children.length === 0 ? el.textContent : '',
    ]);
    assert.deepEqual(parts, [
      ['div', '__tu-head', ''],
      ['span', '__tu-sparkle', '\u2728'],
      ['span', '__tu-title', 'Update available \u2014 v0.5.0'],
      ['button', '__tu-close', '\u00d7'],
      ['p', '__tu-body', 'Click to install in the background.'],
      ['button', '__tu-btn', 'Update Now'],
      ['div', '__tu-progress', ''],
      ['div', '__tu-progress-bar', ''],
    ]);
    assert.equal(toast.querySelector('.__tu-sparkle').getAttribute('aria-hidden'), 'true');
    assert.equal(toast.querySelector('.__tu-close').getAttribute('aria-label'), 'Dismiss');
    assert.equal(toast.querySelector('.__tu-close').type, 'button');
    assert.equal(toast.querySelector('.__tu-btn').type, 'button');
    assert.equal(toast.querySelector('.__tu-btn').dataset.action, 'install');
    assert.deepEqual(toastState(page), {
      body: 'Click to install in the background.',
      install: 'Update Now',
      close: 'shown',
      progress: 'hidden',
      bar: '',
    });
    const styles = page.document.querySelectorAll('style#__tessora_updater_styles');
    assert.equal(styles.length, 1);
    assert.equal(styles[0].parentNode, page.document.head);
    // Every rule but the keyframes is scoped under the toast's id.
    const rules = styles[0].textContent.replace(/@keyframes [^{]+\{(?:[^{}]*\{[^}]*\})*\}/g, '').split('}').filter(Boolean);
    for (const rule of rules) assert.match(rule, /^#__tessora_updater_toast[ {.]/);
  });

  test('a version with markup characters shows as text and travels unescaped', async () => {
    const version = `1.0.0-<b>"x"</b>&'y'`;
    const page = await openNotice({ commands: { check_for_update: () => ({ available: true, version }) } });
    await runAttempt(page);
    const { title } = toastParts(page);
    assert.equal(title.textContent, `Update available \u2014 v${version}`);
    assert.equal(title.children.length, 0, 'no element came from the version');
    const records = await sentRecords(page);
    assert.equal(records[2].record.request_context.update_version, version);
  });

  // The label needs a version that says something. The check's result carries the answer's version
  // text as it came, an empty one included; the toast and the installation's beacons carry null
  // for any version that says nothing.
  for (const [name, answer, checked] of [
    ['no version', { available: true }, null],
    ['a version that is not text', { available: true, version: 5 }, null],
    ['an empty version', { available: true, version: '' }, ''],
  ]) {
    test(`an update with ${name} is a new version`, async () => {
      const page = await openNotice({
        commands: { check_for_update: () => answer, install_update_and_restart: () => Promise.reject('no update available') },
      });
      await runAttempt(page);
      assert.equal(toastParts(page).title.textContent, 'Update available \u2014 new version');
      toastParts(page).install.click();
      await settle();
      const records = await sentRecords(page);
      const of = (type) => records.find((r) => r.record.error_type === type).record.request_context;
      assert.equal(of('desktop_update_check_result').update_version, checked);
      assert.equal(of('desktop_update_check_result').available, true);
      for (const type of ['desktop_update_toast_shown', 'desktop_update_install_started', 'desktop_update_install_failed']) {
        assert.equal(of(type).update_version, null, type);
      }
    });
  }

  test('an answer whose available flag is false shows nothing', async () => {
    const page = await openNotice({ commands: { check_for_update: () => ({ available: false, version: '9.9.9' }) } });
    await runAttempt(page);
    const result = (await sentRecords(page))[1].record.request_context;
    assert.equal(result.available, false);
    assert.equal(result.update_version, null);
    assert.equal(page.document.getElementById(TOAST_ID), null);
  });

  test('close removes the toast, keeps the styles, sends nothing', async () => {
    const page = await openNotice({ commands: { check_for_update: () => UPDATE } });
    await runAttempt(page);
    const before = page.requests.length;
    toastParts(page).close.click();
    assert.equal(page.document.getElementById(TOAST_ID), null);
    assert.ok(page.document.getElementById('__tessora_updater_styles'));
    assert.equal(page.requests.length, before);
  });
});

describe('update notice: installation', () => {
  async function offered(install) {
    const page = await openNotice({
      commands: { check_for_update: () => UPDATE, install_update_and_restart: install },
    });
    await runAttempt(page);
    return page;
  }

  test('clicking Update Now shows the installing state and calls once', async () => {
    const page = await offered(() => new Promise(() => {}));
    const { install } = toastParts(page);
    install.click();
    await settle();
    assert.deepEqual(toastState(page), {
      body: 'Downloading, verifying, and installing\u2026',
      install: 'Updating\u2026 (disabled)',
      close: 'hidden',
      progress: 'shown',
      bar: '100%',
    });
    install.click();
    install.dispatchEvent(new page.window.MouseEvent('click'));
    await settle();
    assert.equal(page.bridge.callsOf('install_update_and_restart').length, 1);
    const started = (await sentRecords(page)).filter((r) => r.record.error_type === 'desktop_update_install_started');
    assert.equal(started.length, 1);
    assert.equal(started[0].record.request_context.update_version, '0.5.0');
  });

  test('a resolved installation changes nothing and reports nothing', async () => {
    const page = await offered(() => null);
    toastParts(page).install.click();
    await settle();
    assert.equal(toastState(page).install, 'Updating\u2026 (disabled)');
    assert.equal((await errorTypes(page)).at(-1), 'desktop_update_install_started');
  });

  const failures = [
    { error: 'no update available', readOnly: false },
    { error: 'failed to write installer: Read-only file system (os error 30)', readOnly: true },
    { error: 'READ-ONLY FILE SYSTEM', readOnly: true },
    { error: 'Os Error 30', readOnly: true },
    { error: 'permission denied (os error 300)', readOnly: false },
    { error: 'os error 30_x', readOnly: false },
    { error: 'os error 31', readOnly: false },
    { error: new Error('read-only file system'), readOnly: true, detail: 'read-only file system' },
  ];
  for (const f of failures) {
    const detail = f.detail ?? f.error;
    test(`an installation rejected with "${detail}" is ${f.readOnly ? 'read-only' : 'a failure with Retry'}`, async () => {
      const page = await offered(() => Promise.reject(f.error));
      toastParts(page).install.click();
      await settle();
      assert.deepEqual(page.warnings, [['[updater] install failed:', f.error]]);
      const failed = (await sentRecords(page)).at(-1).record;
      assert.equal(failed.error_type, 'desktop_update_install_failed');
      assert.equal(failed.severity, 'warning');
      assert.deepEqual(
        Object.keys(failed.request_context).slice(5),
        ['update_version', 'error_detail', 'remedy'],
      );
      assert.equal(failed.request_context.update_version, '0.5.0');
      assert.equal(failed.request_context.error_detail, detail);
      assert.equal(failed.request_context.remedy, f.readOnly ? 'move_to_applications' : null);
      assert.deepEqual(
        toastState(page),
        f.readOnly
          ? { body: READ_ONLY_BUNDLE_MESSAGE, install: 'hidden', close: 'shown', progress: 'hidden', bar: '0%' }
          : {
              body: 'Update failed. Please try again or contact support.',
              install: 'Retry',
              close: 'shown',
              progress: 'hidden',
              bar: '0%',
            },
      );
    });
  }

  test('Retry makes a new call and a new started beacon', async () => {
    let calls = 0;
    const page = await offered(() => {
      calls += 1;
      return calls === 1 ? Promise.reject('no update available') : new Promise(() => {});
    });
    toastParts(page).install.click();
    await settle();
    assert.equal(toastParts(page).install.textContent, 'Retry');
    toastParts(page).install.click();
    await settle();
    assert.equal(calls, 2);
    assert.deepEqual((await errorTypes(page)).slice(3), [
      'desktop_update_install_started',
      'desktop_update_install_failed',
      'desktop_update_install_started',
    ]);
    assert.equal(toastState(page).install, 'Updating\u2026 (disabled)');
  });
});
