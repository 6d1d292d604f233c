// Timing budget of the wrapper page and the three decisions that keep its start bounded.
// Pure: no document, no timers, no requests, no state; each decision depends on its argument only.
(function () {
  'use strict';

  var HARD_BOOT_DEADLINE_MS = 30000;
  var STALL_RELOAD_MS = 6000;
  var MAX_STALL_RELOADS = 2;
  var UPDATE_CHECK_TIMEOUT_MS = 4000;
  var INSTALL_STALL_MS = 15000;
  var INSTALL_HARD_CEILING_MS = 180000;

  function record(s) {
    return s || {};
  }

  // The install is abandoned at the hard ceiling even while chunks keep coming, and after a
  // quiet stall window whether or not any progress was ever seen.
  function decideInstallWatchdogAction(s) {
    var r = record(s);
    if ((r.elapsedMs || 0) >= INSTALL_HARD_CEILING_MS) return 'fallthrough';
    if ((r.msSinceLastProgress || 0) >= INSTALL_STALL_MS) return 'fallthrough';
    return 'wait';
  }

  // A reload only makes sense when a whole further stall period still fits before the deadline;
  // otherwise the deadline timer brings the error screen.
  function decideStallAction(s) {
    var r = record(s);
    var elapsed = r.elapsedMs || 0;
    if (r.navigated === true) return 'navigated';
    if (elapsed >= HARD_BOOT_DEADLINE_MS) return 'error';
    if ((r.reloadCount || 0) < MAX_STALL_RELOADS && elapsed + STALL_RELOAD_MS < HARD_BOOT_DEADLINE_MS) {
      return 'reload';
    }
    return 'wait';
  }

  function shouldRetryOnReconnect(s) {
    var r = record(s);
    if (r.navigated === true) return false;
    return (r.elapsedMs || 0) < HARD_BOOT_DEADLINE_MS;
  }

  var policy = Object.freeze({
    HARD_BOOT_DEADLINE_MS: HARD_BOOT_DEADLINE_MS,
    STALL_RELOAD_MS: STALL_RELOAD_MS,
    MAX_STALL_RELOADS: MAX_STALL_RELOADS,
    UPDATE_CHECK_TIMEOUT_MS: UPDATE_CHECK_TIMEOUT_MS,
    INSTALL_STALL_MS: INSTALL_STALL_MS,
    INSTALL_HARD_CEILING_MS: INSTALL_HARD_CEILING_MS,
    decideInstallWatchdogAction: decideInstallWatchdogAction,
    decideStallAction: decideStallAction,
    shouldRetryOnReconnect: shouldRetryOnReconnect,
  });

  if (typeof module !== 'undefined' && module && module.exports) module.exports = policy;
  if (typeof window !== 'undefined') window.TessoraBootPolicy = policy;
})();
