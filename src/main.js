// The wrapper page's boot: install a newer shell build when one exists, then send the webview to
// the remote application under a deadline with bounded stall reloads and error screens.
(function () {
  'use strict';

  var PRODUCTION_ORIGIN = 'https://@TESSORA_PRODUCTION_HOST@';
  var PROD_URL = PRODUCTION_ORIGIN + '/login';
  var DEV_ORIGIN = 'http://localhost:3000';
  var APP_VERSION = '@TESSORA_VERSION@';

  // Served by the shell on the local asset origin, which is this page's own origin.
  var OPEN_LINK_MODULE = '/__tessora/api/shell.js';
  var HEALTH_PATH = '/api/health';
  var INGEST_PATH = '/api/monitoring/ingest';

  var BOOT_ANCHOR_KEY = '__tessora_boot_started_at';
  var STALL_RELOADS_KEY = '__tessora_stall_reloads';
  // Carries the stall count across reloads when sessionStorage does not work, so that a broken
  // storage cannot turn stall reloads into an endless loop.
  var STALL_NAME_PREFIX = '__tessora_stall_reloads=';
  var DEVICE_UUID_KEY = '__tessora_device_id_v1';
  var STORE_FILE = 'tessora-wrapper.json';

  var BEACON_TAG = 'desktop-silent-updater';
  var PROBE_TIMEOUT_MS = 3000;
  // How long the page waits, before it is replaced, for its beacons to be handed to the network.
  var BEACON_FLUSH_MS = 2000;
  var RECONNECT_DELAY_MS = 1000;
  var INSTALL_POLL_MS = 500;
  var INSTALL_FALLTHROUGH = {};

  function inlineBootPolicy() {
    var HARD_BOOT_DEADLINE_MS = 30000;
    var STALL_RELOAD_MS = 6000;
    var MAX_STALL_RELOADS = 2;
    var INSTALL_STALL_MS = 15000;
    var INSTALL_HARD_CEILING_MS = 180000;
    return {
      HARD_BOOT_DEADLINE_MS: HARD_BOOT_DEADLINE_MS,
      STALL_RELOAD_MS: STALL_RELOAD_MS,
      MAX_STALL_RELOADS: MAX_STALL_RELOADS,
      UPDATE_CHECK_TIMEOUT_MS: 4000,
      INSTALL_STALL_MS: INSTALL_STALL_MS,
      INSTALL_HARD_CEILING_MS: INSTALL_HARD_CEILING_MS,
      decideInstallWatchdogAction: function (s) {
        var r = s || {};
        if ((r.elapsedMs || 0) >= INSTALL_HARD_CEILING_MS) return 'fallthrough';
        if ((r.msSinceLastProgress || 0) >= INSTALL_STALL_MS) return 'fallthrough';
        return 'wait';
      },
      decideStallAction: function (s) {
        var r = s || {};
        var elapsed = r.elapsedMs || 0;
        if (r.navigated === true) return 'navigated';
        if (elapsed >= HARD_BOOT_DEADLINE_MS) return 'error';
        if ((r.reloadCount || 0) < MAX_STALL_RELOADS && elapsed + STALL_RELOAD_MS < HARD_BOOT_DEADLINE_MS) {
          return 'reload';
        }
        return 'wait';
      },
      shouldRetryOnReconnect: function (s) {
        var r = s || {};
        if (r.navigated === true) return false;
        return (r.elapsedMs || 0) < HARD_BOOT_DEADLINE_MS;
      },
    };
  }

  var BOOT = window.TessoraBootPolicy || inlineBootPolicy();

  var targetUrl = null;
  var deadlineTimer = null;
  var stallTimer = null;
  var reloadingForStall = false;

  function noop() {}

  // The web-font sheet comes as a print sheet (index.html), so that the page paints and runs in
  // its fallback faces whatever the font host does; once the sheet is in, it applies to the screen.
  function useWebFontsWhenLoaded() {
    var sheet = document.querySelector('link[rel="stylesheet"][href^="https://@TESSORA_FONT_CSS_HOST@/"]');
    if (!sheet) return;
    var apply = function () {
      sheet.media = 'all';
    };
    if (sheet.sheet) apply();
    else sheet.addEventListener('load', apply);
  }

  function errorDetail(err) {
    return err && err.message ? String(err.message) : String(err);
  }

  // ---- screens ----

  function show(id) {
    var screens = document.querySelectorAll('.screen');
    for (var i = 0; i < screens.length; i += 1) {
      if (screens[i].id === id) screens[i].classList.add('active');
      else screens[i].classList.remove('active');
    }
  }

  function setLoadingStatus(text) {
    var el = document.getElementById('loading-status');
    if (el) el.textContent = text;
  }

  function setErrorState(title, message, detail) {
    var titleEl = document.getElementById('error-title');
    var messageEl = document.getElementById('error-message');
    var detailEl = document.getElementById('error-detail');
    if (titleEl) titleEl.textContent = title;
    if (messageEl) messageEl.textContent = message;
    if (detailEl) {
      if (detail) {
        detailEl.textContent = detail;
        detailEl.style.display = 'block';
      } else {
        detailEl.style.display = 'none';
      }
    }
    show('error');
    // A navigation that hangs is still pending here, and the webview may hold back painting this
    // document until it resolves: stop it so the error screen is seen and Retry starts afresh.
    try {
      window.stop();
    } catch (e) {
      // Nothing to stop.
    }
  }

  function stampVersion() {
    var badges = document.querySelectorAll('.version-badge');
    for (var i = 0; i < badges.length; i += 1) badges[i].textContent = 'v' + APP_VERSION;
  }

  // ---- session keys (every access guarded: a failure counts as no value) ----

  function readSession(key) {
    try {
      var s = window.sessionStorage;
      return s ? s.getItem(key) : null;
    } catch (e) {
      return null;
    }
  }

  function writeSession(key, value) {
    try {
      var s = window.sessionStorage;
      if (!s) return false;
      s.setItem(key, value);
      return true;
    } catch (e) {
      return false;
    }
  }

  function removeSession(key) {
    try {
      var s = window.sessionStorage;
      if (s) s.removeItem(key);
    } catch (e) {
      // nothing to clean up then
    }
  }

  function parseCount(raw) {
    var n = parseInt(raw, 10);
    return isFinite(n) ? n : 0;
  }

  function readAnchor() {
    return parseCount(readSession(BOOT_ANCHOR_KEY));
  }

  // A clock that steps back must not stretch the deadline, so elapsed time never goes below 0.
  function elapsedSince(anchor) {
    return anchor ? Math.max(0, Date.now() - anchor) : 0;
  }

  function readNameCount() {
    try {
      var name = window.name;
      if (typeof name === 'string' && name.indexOf(STALL_NAME_PREFIX) === 0) {
        return parseCount(name.slice(STALL_NAME_PREFIX.length));
      }
    } catch (e) {
      // no fallback count then
    }
    return 0;
  }

  function readStallReloads() {
    return Math.max(parseCount(readSession(STALL_RELOADS_KEY)), readNameCount());
  }

  function writeStallReloads(count) {
    if (writeSession(STALL_RELOADS_KEY, String(count)) && readSession(STALL_RELOADS_KEY) === String(count)) return;
    try {
      window.name = STALL_NAME_PREFIX + count;
    } catch (e) {
      // both stores refused: the deadline still ends the boot
    }
  }

  function clearBootKeys() {
    removeSession(STALL_RELOADS_KEY);
    removeSession(BOOT_ANCHOR_KEY);
    try {
      if (typeof window.name === 'string' && window.name.indexOf(STALL_NAME_PREFIX) === 0) window.name = '';
    } catch (e) {
      // nothing to clean up then
    }
  }

  // ---- target and origins ----

  // Only an absolute http(s) address may steer the boot; anything else (javascript:, data:, a
  // relative path) would let a crafted launch address run or show content in this origin.
  function devTarget() {
    try {
      var value = new URLSearchParams(window.location.search).get('target');
      if (!value) return null;
      var parsed = new URL(value);
      if (parsed.protocol === 'http:' || parsed.protocol === 'https:') return parsed.href;
    } catch (e) {
      // not an absolute address
    }
    return null;
  }

  function warnAboutIgnoredTarget() {
    try {
      if (new URLSearchParams(window.location.search).get('target') && !devTarget()) {
        console.warn('[desktop-shell] ignoring a target that is not an absolute http(s) address');
      }
    } catch (e) {
      // nothing to warn about
    }
  }

  function resolveTargetUrl() {
    return Promise.resolve(devTarget() || PROD_URL);
  }

  function probe(origin) {
    return new Promise(function (resolve) {
      var settled = false;
      var controller = typeof AbortController === 'function' ? new AbortController() : null;
      function finish(answered, line) {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        console.log(line);
        resolve(answered);
      }
      var timer = setTimeout(function () {
        if (controller) controller.abort();
        finish(false, '[resolveApiUrl] ' + origin + ' failed: no answer within ' + PROBE_TIMEOUT_MS + ' ms');
      }, PROBE_TIMEOUT_MS);
      var signal = controller ? controller.signal : undefined;
      function request(mode) {
        return fetch(origin + HEALTH_PATH, { method: 'GET', mode: mode, cache: 'no-store', credentials: 'omit', signal: signal });
      }
      function failed(err) {
        finish(false, '[resolveApiUrl] ' + origin + ' failed: ' + errorDetail(err));
      }
      try {
        // A CORS request lets the status be read. Any answer counts, so when the origin does not
        // allow CORS the probe asks again for an opaque answer, whose status cannot be read.
        request('cors').then(
          function (res) {
            finish(true, '[resolveApiUrl] ' + origin + ' responded with ' + res.status);
          },
          function () {
            if (settled) return;
            try {
              request('no-cors').then(function () {
                finish(true, '[resolveApiUrl] ' + origin + ' responded (status not readable: the origin does not allow CORS)');
              }, failed);
            } catch (err) {
              failed(err);
            }
          },
        );
      } catch (err) {
        failed(err);
      }
    });
  }

  function resolveApiUrl() {
    if (!devTarget()) return Promise.resolve(PRODUCTION_ORIGIN);
    return probe(DEV_ORIGIN).then(function (devAnswered) {
      if (devAnswered) return DEV_ORIGIN;
      return probe(PRODUCTION_ORIGIN).then(function () {
        return PRODUCTION_ORIGIN;
      });
    });
  }

  function prewarm() {
    try {
      fetch(PRODUCTION_ORIGIN + HEALTH_PATH, { method: 'GET', cache: 'no-store', credentials: 'omit' }).catch(noop);
    } catch (e) {
      // a pre-warm is only a hint
    }
  }

  // ---- device UUID and its store ----

  var storePromise = null;
  var pendingUuid = null;

  function localStorageStore() {
    var ls = window.localStorage;
    return {
      get: function (key) {
        return Promise.resolve().then(function () {
          return ls.getItem(key);
        });
      },
      set: function (key, value) {
        return Promise.resolve().then(function () {
          ls.setItem(key, value);
        });
      },
      delete: function (key) {
        return Promise.resolve().then(function () {
          ls.removeItem(key);
        });
      },
      save: function () {
        return Promise.resolve();
      },
    };
  }

  function getStore() {
    if (!storePromise) {
      storePromise = Promise.resolve().then(function () {
        var api = window.PageApi;
        if (api && typeof api.openStore === 'function') return api.openStore(STORE_FILE, { autoSave: true });
        return localStorageStore();
      });
    }
    return storePromise;
  }

  function mintUuid() {
    if (window.crypto && typeof window.crypto.randomUUID === 'function') return window.crypto.randomUUID();
    var random = Math.random().toString(36);
    var point = random.indexOf('.');
    return 'uid-' + Date.now() + '-' + (point >= 0 ? random.slice(point + 1) : '');
  }

  function lookUpDeviceUuid() {
    return getStore()
      .then(function (store) {
        return Promise.resolve(store.get(DEVICE_UUID_KEY)).then(function (value) {
          if (typeof value === 'string' && value.length > 8) return value;
          var fresh = mintUuid();
          return Promise.resolve(store.set(DEVICE_UUID_KEY, fresh))
            .then(function () {
              return typeof store.save === 'function' ? store.save() : undefined;
            })
            .then(function () {
              return fresh;
            });
        });
      })
      .catch(function () {
        return '';
      });
  }

  // Overlapping lookups share one minting, so a first run stores a single UUID.
  function getOrCreateDeviceUuid() {
    if (!pendingUuid) {
      pendingUuid = lookUpDeviceUuid();
      pendingUuid.then(function () {
        pendingUuid = null;
      });
    }
    return pendingUuid;
  }

  // ---- beacons ----

  var pendingBeacons = [];

  // Replacing the page drops a beacon still waiting for its device id or its target origin, so
  // the navigation waits for them, bounded.
  function afterBeacons(value) {
    var waiting = pendingBeacons.slice();
    if (waiting.length === 0) return value;
    return new Promise(function (resolve) {
      var timer = setTimeout(function () {
        resolve(value);
      }, BEACON_FLUSH_MS);
      Promise.all(waiting).then(function () {
        clearTimeout(timer);
        resolve(value);
      });
    });
  }

  function sendBeacon(errorType, severity, extra) {
    var sending = sendBeaconNow(errorType, severity, extra);
    pendingBeacons.push(sending);
    return sending;
  }

  function sendBeaconNow(errorType, severity, extra) {
    var deviceId = null;
    return getOrCreateDeviceUuid()
      .then(function (uuid) {
        deviceId = uuid || null;
        return resolveApiUrl();
      })
      .then(function (origin) {
        var context = {
          url: window.location.pathname,
          user_agent: navigator.userAgent,
          timestamp: new Date().toISOString(),
          device_id: deviceId,
          shell_version: APP_VERSION,
          source: 'silent_boot',
        };
        if (extra && typeof extra === 'object') {
          Object.keys(extra).forEach(function (key) {
            context[key] = extra[key];
          });
        }
        var body = JSON.stringify({
          source: 'frontend',
          severity: severity || 'info',
          error_type: errorType,
          message: '[' + BEACON_TAG + '] ' + errorType + ' (shell v' + APP_VERSION + ')',
          request_context: context,
        });
        var target = origin + INGEST_PATH;
        var sent = false;
        try {
          if (typeof navigator.sendBeacon === 'function') {
            sent = navigator.sendBeacon(target, new Blob([body], { type: 'application/json' })) === true;
          }
        } catch (e) {
          sent = false;
        }
        if (!sent) {
          return fetch(target, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: body,
            keepalive: true,
          }).then(noop, noop);
        }
        return undefined;
      })
      .then(noop, noop);
  }

  // ---- navigation under the boot deadline ----

  function clearTimers() {
    if (deadlineTimer !== null) clearTimeout(deadlineTimer);
    if (stallTimer !== null) clearTimeout(stallTimer);
    deadlineTimer = null;
    stallTimer = null;
  }

  // Runs when the document is really being replaced, not when a navigation merely starts: a
  // navigation that hangs or is refused keeps its timers, and so still gets its stall reloads
  // and its error screen.
  function onLeave() {
    clearTimers();
    if (reloadingForStall) return;
    clearBootKeys();
  }

  // The launch-time update, then the navigation to the target.
  function boot() {
    return maybeAutoUpdate()
      .then(noop, noop)
      .then(resolveTargetUrl)
      .then(afterBeacons)
      .then(navigate);
  }

  // The navigation leaves this page in the window's session history, and any later page may
  // traverse back to it. Loaded afresh from there, its script boots as at every start; restored
  // from the back/forward cache it has no timers left, so it boots the same way instead of
  // standing on its loading screen for good.
  function onPageShow(event) {
    if (event.persisted) boot();
  }

  function onTimeout() {
    if (navigator.onLine === false) {
      setErrorState("You're offline", 'No internet connection detected. Connect to the internet and try again.');
    } else {
      setErrorState(
        'Unable to connect',
        'The Tessora server took too long to respond.',
        'The server may be temporarily unavailable. Please try again in a moment.',
      );
    }
  }

  function navigate(url) {
    targetUrl = url;
    setLoadingStatus('Connecting to Tessora…');
    show('loading');

    var raw = readSession(BOOT_ANCHOR_KEY);
    if (!raw) {
      writeSession(BOOT_ANCHOR_KEY, String(Date.now()));
      raw = readSession(BOOT_ANCHOR_KEY);
    }
    var anchor = parseCount(raw);
    var elapsed = elapsedSince(anchor);

    clearTimers();
    deadlineTimer = setTimeout(function () {
      deadlineTimer = null;
      onTimeout();
    }, Math.max(0, BOOT.HARD_BOOT_DEADLINE_MS - elapsed));
    stallTimer = setTimeout(function () {
      stallTimer = null;
      var now = anchor ? elapsedSince(anchor) : elapsed;
      var reloads = readStallReloads();
      var action = BOOT.decideStallAction({ elapsedMs: now, reloadCount: reloads, navigated: false });
      if (action === 'reload') {
        writeStallReloads(reloads + 1);
        setLoadingStatus('Reconnecting…');
        reloadingForStall = true;
        window.location.reload();
      } else if (action === 'error') {
        onTimeout();
      }
    }, BOOT.STALL_RELOAD_MS);

    window.addEventListener(
      'pagehide',
      function () {
        onLeave();
      },
      { once: true },
    );
    window.location.href = url;
  }

  function onOffline() {
    clearTimers();
    setErrorState(
      "You're offline",
      'No internet connection detected. Connect to the internet and the app will reconnect automatically.',
    );
  }

  function onOnline() {
    var elapsed = elapsedSince(readAnchor());
    if (!BOOT.shouldRetryOnReconnect({ elapsedMs: elapsed, navigated: false })) return;
    setLoadingStatus('Connection restored. Reconnecting…');
    show('loading');
    setTimeout(function () {
      if (targetUrl !== null) navigate(targetUrl);
      else resolveTargetUrl().then(navigate);
    }, RECONNECT_DELAY_MS);
  }

  function onRetry() {
    clearBootKeys();
    resolveTargetUrl().then(function (resolved) {
      navigate(targetUrl !== null ? targetUrl : resolved);
    });
  }

  function importOpenLink() {
    try {
      return import(OPEN_LINK_MODULE).then(null, function () {
        return null;
      });
    } catch (e) {
      return Promise.resolve(null);
    }
  }

  function openInBrowser(url) {
    return Promise.resolve()
      .then(function () {
        if (!window.PageBridge) return false;
        return importOpenLink().then(function (mod) {
          if (mod && typeof mod.open === 'function') {
            return Promise.resolve(mod.open(url)).then(function () {
              return true;
            });
          }
          return false;
        });
      })
      .then(function (opened) {
        if (!opened) window.open(url, '_blank', 'noopener,noreferrer');
      })
      .catch(function (err) {
        console.error('[desktop-shell] Failed to open in browser:', err);
        try {
          window.open(url, '_blank', 'noopener,noreferrer');
        } catch (e) {
          // nothing else left to try
        }
      });
  }

  function onOpenBrowser() {
    Promise.resolve(targetUrl !== null ? targetUrl : resolveTargetUrl()).then(function (url) {
      openInBrowser(url || PRODUCTION_ORIGIN);
    });
  }

  // ---- launch-time update ----

  function checkWithCap(bridge) {
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () {
        resolve(null);
      }, BOOT.UPDATE_CHECK_TIMEOUT_MS);
      Promise.resolve()
        .then(function () {
          return bridge.callCommand('check_for_update');
        })
        .then(
          function (answer) {
            clearTimeout(timer);
            resolve(answer);
          },
          function (err) {
            clearTimeout(timer);
            reject(err);
          },
        );
    });
  }

  function startInstallWatchdog(progress) {
    var startedAt = Date.now();
    var interval = null;
    var settle = null;
    var promise = new Promise(function (resolve) {
      settle = resolve;
    });
    interval = setInterval(function () {
      var now = Date.now();
      var action = BOOT.decideInstallWatchdogAction({
        elapsedMs: now - startedAt,
        msSinceLastProgress: now - progress.lastProgressAt,
        sawProgress: progress.sawProgress,
      });
      if (action === 'fallthrough') {
        stop();
        settle(INSTALL_FALLTHROUGH);
      }
    }, INSTALL_POLL_MS);
    function stop() {
      if (interval !== null) clearInterval(interval);
      interval = null;
    }
    return { promise: promise, stop: stop };
  }

  function maybeAutoUpdate() {
    var phase = 'check';
    var bridge = window.PageBridge;
    if (!bridge || typeof bridge.callCommand !== 'function') {
      sendBeacon('desktop_update_check_skipped', 'warning', {
        reason: bridge ? 'invoke_unavailable' : 'page_bridge_unavailable',
      });
      return Promise.resolve();
    }

    var progress = null;
    var watchdog = null;
    var unlistenProgress = null;
    var finished = false;

    function removeListener() {
      var unlisten = unlistenProgress;
      unlistenProgress = null;
      if (typeof unlisten === 'function') {
        try {
          unlisten();
        } catch (e) {
          // the listener dies with the page anyway
        }
      }
    }

    function onProgress(event) {
      var payload = event && event.payload;
      if (!payload) return;
      progress.lastProgressAt = Date.now();
      progress.sawProgress = true;
      if (typeof payload.downloaded === 'number') progress.downloadedBytes = payload.downloaded;
      if (typeof payload.total === 'number') progress.totalBytes = payload.total;
      if (progress.totalBytes > 0) {
        var percent = Math.min(100, Math.round((progress.downloadedBytes * 100) / progress.totalBytes));
        setLoadingStatus('Updating Tessora… ' + percent + '%');
      } else {
        setLoadingStatus('Updating Tessora… downloading…');
      }
    }

    // Resolves once the listener is registered (or could not be); a registration that settles
    // after the install phase ended is undone at once.
    function listenForProgress() {
      var api = window.PageApi;
      if (!api || typeof api.listenEvent !== 'function') return Promise.resolve();
      return Promise.resolve()
        .then(function () {
          return api.listenEvent('update-download-progress', onProgress);
        })
        .then(
          function (unlisten) {
            unlistenProgress = unlisten;
            if (finished) removeListener();
          },
          function (err) {
            console.warn('[desktop-shell] progress listener unavailable:', err && err.message ? err.message : err);
          },
        );
    }

    return Promise.resolve()
      .then(function () {
        setLoadingStatus('Checking for updates…');
        show('loading');
        sendBeacon('desktop_update_check_started', 'info');
        return checkWithCap(bridge);
      })
      .then(function (info) {
        var available = Boolean(info && info.available);
        sendBeacon('desktop_update_check_result', 'info', {
          available: available,
          update_version: available && info.version ? info.version : null,
        });
        if (!available) return undefined;

        phase = 'install';
        setLoadingStatus('Updating Tessora to v' + (info.version || '') + '…');
        progress = { lastProgressAt: Date.now(), sawProgress: false, totalBytes: null, downloadedBytes: 0 };
        // Started with the install phase, so that a listener registration that never settles is
        // bounded like a download that never starts.
        watchdog = startInstallWatchdog(progress);
        return Promise.race([listenForProgress(), watchdog.promise])
          .then(function (value) {
            if (value === INSTALL_FALLTHROUGH) return value;
            sendBeacon('desktop_update_install_started', 'info', {
              from_version: APP_VERSION,
              to_version: info.version ? info.version : null,
            });
            return Promise.race([bridge.callCommand('install_update_and_restart'), watchdog.promise]);
          })
          .then(function (value) {
            finished = true;
            watchdog.stop();
            removeListener();
            if (value !== INSTALL_FALLTHROUGH) return;
            console.warn(
              '[desktop-shell] update install watchdog fell through (' +
                (progress.sawProgress ? 'stalled mid-download' : 'no progress received') +
                ') — launching current build',
            );
            sendBeacon('desktop_update_install_stalled', 'warning', {
              saw_progress: progress.sawProgress,
              downloaded_bytes: progress.downloadedBytes,
              total_bytes: progress.totalBytes,
            });
          });
      })
      .catch(function (err) {
        finished = true;
        if (watchdog) watchdog.stop();
        removeListener();
        console.warn('[desktop-shell] auto-update skipped (non-fatal):', err && err.message ? err.message : err);
        sendBeacon(phase === 'install' ? 'desktop_update_install_failed' : 'desktop_update_check_failed', 'warning', {
          error_detail: errorDetail(err),
        });
      });
  }

  // ---- start ----

  window.addEventListener('pageshow', onPageShow);
  window.addEventListener('offline', onOffline);
  window.addEventListener('online', onOnline);
  var retryBtn = document.getElementById('retry-btn');
  if (retryBtn) retryBtn.addEventListener('click', onRetry);
  var openBtn = document.getElementById('open-browser-btn');
  if (openBtn) openBtn.addEventListener('click', onOpenBrowser);

  useWebFontsWhenLoaded();
  stampVersion();
  prewarm();
  warnAboutIgnoredTarget();

  boot();
})();
