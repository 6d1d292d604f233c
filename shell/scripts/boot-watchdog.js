// Watches the remote application's start on the production origin. A start that has not finished
// 25 s after the document began is a stall; consecutive stalls escalate from a cache-busting
// reload, to a quiet spinner and a reload, to a recovery overlay with a Retry button.
(function () {
  'use strict';

  var REMOTE_ORIGIN = 'https://@TESSORA_PRODUCTION_HOST@';
  var WATCHDOG_TIMEOUT_MS = 25000;
  var ATTEMPT_KEY = '__tessora_boot_watchdog_attempt';
  var ATTEMPT_TTL_MS = 120000;
  var SHELL_VERSION = '@TESSORA_VERSION@';
  var DAZOR_STORE_KEY = 'dazor-store';
  var DEVICE_ID_KEY = '__tessora_device_id';
  var POLL_INTERVAL_MS = 250;
  var SPINNER_DELAY_MS = 1500;
  var CACHE_BUST_KEY = 'cb';
  var INGEST_PATH = '/api/monitoring/ingest';

  var SPINNER_ID = '__tessora_watchdog_spinner';
  var OVERLAY_ID = '__tessora_watchdog_overlay';
  var STYLE_ID = '__tessora_watchdog_styles';

  var CONTAINER_STYLE =
    'position:fixed;inset:0;z-index:2147483647;background:#0c0c0e;' +
    'display:flex;align-items:center;justify-content:center;';
  var OVERLAY_STYLE =
    CONTAINER_STYLE +
    "flex-direction:column;gap:24px;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Inter,sans-serif;";
  var RING_STYLE =
    'width:40px;height:40px;border-radius:50%;border:3px solid rgba(255,255,255,0.12);' +
    'border-top-color:#c9a962;animation:__tw_spin 0.8s linear infinite;';
  var MESSAGE_STYLE =
    'color:rgba(255,255,255,0.72);font-size:15px;margin:0;text-align:center;max-width:340px;line-height:1.5;';
  var BUTTON_STYLE =
    'height:44px;padding:0 28px;border-radius:10px;border:0;cursor:pointer;background:#c9a962;color:#0c0c0e;' +
    'font-size:15px;font-weight:600;letter-spacing:0.01em;font-family:inherit;';

  // Counts of consecutive stalls live in session storage so that they survive the reloads made
  // here. A record left over from an earlier run of the program is too old to count.
  function readAttempt() {
    try {
      var raw = window.sessionStorage.getItem(ATTEMPT_KEY);
      if (!raw) return 0;
      var record = JSON.parse(raw);
      if (record === null || typeof record !== 'object') return 0;
      if (typeof record.n !== 'number' || typeof record.ts !== 'number') return 0;
      // Only this script writes the record; a count that is no positive whole number was written
      // by someone else and would leave a stall without any recovery step.
      if (!(record.n >= 1) || Math.floor(record.n) !== record.n) return 0;
      if (Date.now() - record.ts > ATTEMPT_TTL_MS) return 0;
      return record.n;
    } catch (e) {
      return 0;
    }
  }

  function writeAttempt(n) {
    try {
      window.sessionStorage.setItem(ATTEMPT_KEY, JSON.stringify({ n: n, ts: Date.now() }));
    } catch (e) {
      // Without session storage every stall counts as the first.
    }
  }

  function clearAttempt() {
    try {
      window.sessionStorage.removeItem(ATTEMPT_KEY);
    } catch (e) {
      // Nothing to clear when storage is unusable.
    }
  }

  function getDeviceId() {
    try {
      var id = window.localStorage.getItem(DEVICE_ID_KEY);
      if (!id) {
        id = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
        window.localStorage.setItem(DEVICE_ID_KEY, id);
      }
      return id;
    } catch (e) {
      return null;
    }
  }

  function getNavType() {
    try {
      var perf = window.performance;
      if (perf && typeof perf.getEntriesByType === 'function') {
        var entries = perf.getEntriesByType('navigation');
        if (entries && entries.length > 0 && entries[0].type) return entries[0].type;
      }
      if (perf && perf.navigation) {
        var type = perf.navigation.type;
        if (type === 1) return 'reload';
        if (type === 2) return 'back_forward';
        return 'navigate';
      }
    } catch (e) {
      // An unreadable timing record says nothing about the load.
    }
    return null;
  }

  function getDazorId() {
    try {
      var raw = window.localStorage.getItem(DAZOR_STORE_KEY);
      if (raw === null) return null;
      var parsed = JSON.parse(raw);
      var state = parsed !== null && parsed !== undefined && parsed.state !== undefined ? parsed.state : parsed;
      var id = state.currentDazor.id;
      if (id === undefined || id === null || id === '') return null;
      return id;
    } catch (e) {
      return null;
    }
  }

  function isAppReady() {
    if (window.__TESSORA_APP_READY__ === true) return true;
    var splash = document.getElementById('boot-splash');
    if (splash && splash.classList.contains('boot-splash--hidden')) return true;
    if (!splash && document.readyState === 'complete') return true;
    if (document.readyState !== 'complete') return false;
    var root =
      document.getElementById('__next') ||
      document.querySelector('[data-nextjs-scroll-focus-boundary]') ||
      document.querySelector('body > div[id]');
    return root !== null && root.firstElementChild !== null;
  }

  // Beacons are fire-and-forget: they never throw, never log and nobody waits for them.
  function sendBeacon(errorType, severity, extra) {
    try {
      var attempt = readAttempt();
      var context = {
        url: window.location.pathname,
        user_agent: navigator.userAgent,
        timestamp: new Date().toISOString(),
        device_id: getDeviceId(),
        nav_type: getNavType(),
        dazor_id: getDazorId()
      };
      if (typeof window.__tessora_boot_summary === 'function') {
        try {
          context.boot_summary = window.__tessora_boot_summary();
        } catch (e) {
          // The beacon goes out without the summary.
        }
      }
      if (extra !== null && typeof extra === 'object') {
        Object.keys(extra).forEach(function (key) {
          context[key] = extra[key];
        });
      }
      var body = JSON.stringify({
        source: 'frontend',
        severity: severity || 'error',
        error_type: errorType,
        message:
          '[desktop-watchdog] ' + errorType + ' (shell v' + SHELL_VERSION + ', attempt ' + attempt + ')',
        request_context: context
      });
      var target = REMOTE_ORIGIN + INGEST_PATH;
      var sent = false;
      try {
        if (typeof navigator.sendBeacon === 'function') {
          sent = navigator.sendBeacon(target, new Blob([body], { type: 'application/json' })) === true;
        }
      } catch (e) {
        sent = false;
      }
      if (!sent) {
        fetch(target, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: body,
          keepalive: true
        }).catch(function () {});
      }
    } catch (e) {
      // A beacon that cannot be built or sent is dropped.
    }
  }

  function appendWhenBodyExists(element) {
    if (document.body) {
      document.body.appendChild(element);
      return;
    }
    document.addEventListener('DOMContentLoaded', function () {
      try {
        if (document.body) document.body.appendChild(element);
      } catch (e) {
        // Shows nothing.
      }
    });
  }

  function renderQuietSpinner() {
    try {
      if (document.getElementById(SPINNER_ID)) return;
      var style = document.createElement('style');
      style.id = STYLE_ID;
      style.textContent = '@keyframes __tw_spin{to{transform:rotate(360deg)}}';
      document.head.appendChild(style);
      var container = document.createElement('div');
      container.id = SPINNER_ID;
      container.setAttribute('role', 'status');
      container.setAttribute('style', CONTAINER_STYLE);
      var ring = document.createElement('div');
      ring.setAttribute('style', RING_STYLE);
      container.appendChild(ring);
      appendWhenBodyExists(container);
    } catch (e) {
      // Shows nothing; the reload still follows.
    }
  }

  function renderRecoveryOverlay() {
    try {
      if (document.getElementById(OVERLAY_ID)) return;
      var container = document.createElement('div');
      container.id = OVERLAY_ID;
      container.setAttribute('role', 'alert');
      container.setAttribute('style', OVERLAY_STYLE);
      var message = document.createElement('p');
      message.setAttribute('style', MESSAGE_STYLE);
      message.textContent = 'Something didn\u2019t load. This can happen after an update.';
      var retry = document.createElement('button');
      retry.type = 'button';
      retry.setAttribute('style', BUTTON_STYLE);
      retry.textContent = 'Retry';
      retry.addEventListener('click', function () {
        clearAttempt();
        window.location.reload();
      });
      container.appendChild(message);
      container.appendChild(retry);
      appendWhenBodyExists(container);
    } catch (e) {
      // Shows nothing.
    }
  }

  // A new URL makes the server deliver the document afresh, with current references to the
  // application's script files instead of stale cached ones.
  function cacheBustingUrl(separator) {
    return (
      window.location.pathname + window.location.search + separator + CACHE_BUST_KEY + '=' + Date.now()
    );
  }

  function separatorFor(search) {
    return search ? '&' : '?';
  }

  try {
    if (window.location.origin !== REMOTE_ORIGIN) return;

    var resolved = false;
    var pollInterval = null;
    var deadlineTimer = null;

    var onReady = function () {
      if (resolved) return;
      resolved = true;
      var count = readAttempt();
      if (count > 0) {
        sendBeacon('desktop_boot_recovered', 'info', {
          component: 'boot-watchdog',
          shell_version: SHELL_VERSION,
          attempt: count,
          readyState: document.readyState
        });
        clearAttempt();
      }
    };

    var onTimeout = function () {
      if (resolved) return;
      resolved = true;
      var attempt = readAttempt() + 1;
      writeAttempt(attempt);
      var extra = {
        component: 'boot-watchdog',
        shell_version: SHELL_VERSION,
        attempt: attempt,
        readyState: document.readyState,
        url: window.location.pathname,
        online: navigator.onLine
      };
      if (attempt === 1) {
        sendBeacon('desktop_boot_timeout', 'error', extra);
        window.location.replace(cacheBustingUrl(separatorFor(window.location.search)));
      } else if (attempt === 2) {
        sendBeacon('desktop_boot_retry', 'warning', extra);
        renderQuietSpinner();
        var separator = separatorFor(window.location.search);
        setTimeout(function () {
          window.location.replace(cacheBustingUrl(separator));
        }, SPINNER_DELAY_MS);
      } else {
        sendBeacon('desktop_boot_failed', 'error', extra);
        renderRecoveryOverlay();
      }
    };

    pollInterval = setInterval(function () {
      var ready = false;
      try {
        ready = isAppReady();
      } catch (e) {
        ready = false;
      }
      if (!ready) return;
      clearInterval(pollInterval);
      clearTimeout(deadlineTimer);
      onReady();
    }, POLL_INTERVAL_MS);

    deadlineTimer = setTimeout(function () {
      clearInterval(pollInterval);
      try {
        onTimeout();
      } catch (e) {
        // The page stays as it is rather than break.
      }
    }, WATCHDOG_TIMEOUT_MS);

    // A document left before it resolved is no stall.
    window.addEventListener(
      'beforeunload',
      function () {
        clearInterval(pollInterval);
        clearTimeout(deadlineTimer);
        resolved = true;
      },
      { once: true }
    );

    console.log(
      '[desktop-watchdog] armed (timeout: ' + WATCHDOG_TIMEOUT_MS + ' ms, origin: ' + window.location.origin + ')'
    );
  } catch (e) {
    console.warn('[desktop-watchdog] setup error (non-fatal):', e && e.message);
  }
})();
