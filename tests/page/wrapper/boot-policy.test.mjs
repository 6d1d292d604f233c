// The boot policy's three decisions at their boundaries, and how the script attaches itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { webFile } from '../../support/web-files.mjs';

const source = webFile('src/boot-policy.js');

function asModule() {
  const module = { exports: {} };
  vm.runInNewContext(source, { module });
  return module.exports;
}

const policy = asModule();

test('constants', () => {
  assert.deepEqual(
    {
      HARD_BOOT_DEADLINE_MS: policy.HARD_BOOT_DEADLINE_MS,
      STALL_RELOAD_MS: policy.STALL_RELOAD_MS,
      MAX_STALL_RELOADS: policy.MAX_STALL_RELOADS,
      UPDATE_CHECK_TIMEOUT_MS: policy.UPDATE_CHECK_TIMEOUT_MS,
      INSTALL_STALL_MS: policy.INSTALL_STALL_MS,
      INSTALL_HARD_CEILING_MS: policy.INSTALL_HARD_CEILING_MS,
    },
    {
      HARD_BOOT_DEADLINE_MS: 30000,
      STALL_RELOAD_MS: 6000,
      MAX_STALL_RELOADS: 2,
      UPDATE_CHECK_TIMEOUT_MS: 4000,
      INSTALL_STALL_MS: 15000,
      INSTALL_HARD_CEILING_MS: 180000,
    },
  );
  assert.ok(Object.isFrozen(policy));
});

test('decideStallAction', () => {
  const cases = [
    [undefined, 'reload'],
    [null, 'reload'],
    [{}, 'reload'],
    [{ elapsedMs: 23999, reloadCount: 1 }, 'reload'],
    [{ elapsedMs: 24000, reloadCount: 0 }, 'wait'],
    [{ elapsedMs: 0, reloadCount: 2 }, 'wait'],
    [{ elapsedMs: 29999, reloadCount: 0 }, 'wait'],
    [{ elapsedMs: 30000, reloadCount: 0 }, 'error'],
    [{ elapsedMs: 99999, navigated: true }, 'navigated'],
    [{ elapsedMs: 0, navigated: 'yes' }, 'reload'],
    [{ elapsedMs: 0, navigated: 1 }, 'reload'],
  ];
  for (const [input, expected] of cases) {
    assert.equal(policy.decideStallAction(input), expected, JSON.stringify(input));
  }
});

test('decideInstallWatchdogAction', () => {
  const cases = [
    [undefined, 'wait'],
    [{ elapsedMs: 179999, msSinceLastProgress: 14999, sawProgress: true }, 'wait'],
    [{ elapsedMs: 180000, msSinceLastProgress: 0, sawProgress: true }, 'fallthrough'],
    [{ elapsedMs: 1000, msSinceLastProgress: 15000, sawProgress: true }, 'fallthrough'],
    [{ elapsedMs: 1000, msSinceLastProgress: 15000, sawProgress: false }, 'fallthrough'],
    [{ elapsedMs: 1000, msSinceLastProgress: 14999, sawProgress: false }, 'wait'],
  ];
  for (const [input, expected] of cases) {
    assert.equal(policy.decideInstallWatchdogAction(input), expected, JSON.stringify(input));
  }
});

test('shouldRetryOnReconnect', () => {
  const cases = [
    [undefined, true],
    [{ elapsedMs: 29999 }, true],
    [{ elapsedMs: 30000 }, false],
    [{ elapsedMs: 0, navigated: true }, false],
  ];
  for (const [input, expected] of cases) {
    assert.equal(policy.shouldRetryOnReconnect(input), expected, JSON.stringify(input));
  }
});

test('attaches as a module export and as a page global', () => {
  const window = {};
  vm.runInNewContext(source, { window });
  assert.equal(window.TessoraBootPolicy.decideStallAction({ elapsedMs: 30000 }), 'error');

  const module = { exports: {} };
  const both = { module, window: {} };
  vm.runInNewContext(source, both);
  assert.equal(both.module.exports, both.window.TessoraBootPolicy);

  assert.doesNotThrow(() => vm.runInNewContext(source, {}));
});
