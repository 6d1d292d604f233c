// Offers a newer build of the shell in a toast on the remote application's pages and installs it
// when the user asks. One attempt per document load, at most one real check per 5 minutes.
(function () {
  'use strict';

  var DEBOUNCE_MS = 5 * 60 * 1000;
  var LAST_CHECK_KEY = '__tessora_update_last_check';
  var TOAST_ID = '__tessora_updater_toast';
  var GOLD = '#c9a962';
  var GOLD_HOVER = '#d4b46e';
  var BG = '#0c0c0e';
  var SHELL_VERSION = '@TESSORA_VERSION@';
  var READ_ONLY_BUNDLE_MESSAGE =
    "Tessora can't update itself from where it's installed. Quit Tessora (\u2318Q), drag it into your Applications folder, then open it from there.";

  var LOCAL_HOST = '@TESSORA_LOCAL_HOST@';
  var STYLE_ID = '__tessora_updater_styles';
  var DEVICE_ID_KEY = '__tessora_device_id';
  var INGEST_PATH = '/api/monitoring/ingest';
  var ATTEMPT_DELAY_MS = 1500;
  var TRIGGER = 'launch';

  // Screens where a toast would interrupt the user: the root and the sign-in and lock screens.
  function isSuppressedRoute() {
    try {
      var path = window.location.pathname;
      return (
        path === '/' ||
        path.indexOf('/login') === 0 ||
        path.indexOf('/staff-login') === 0 ||
        path.indexOf('/lock') === 0
      );
    } catch (e) {
      return true;
    }
  }

  function isDebounced() {
    try {
      var stamp = parseInt(window.localStorage.getItem(LAST_CHECK_KEY) || '', 10);
      if (isNaN(stamp)) stamp = 0;
      var elapsed = Date.now() - stamp;
      if (elapsed < 0) return false;
      return elapsed < DEBOUNCE_MS;
    } catch (e) {
      return false;
    }
  }

  function recordCheck() {
    try {
      window.localStorage.setItem(LAST_CHECK_KEY, String(Date.now()));
    } catch (e) {
      // The check runs anyway.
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

  // Beacons are fire-and-forget: they never throw, never log and nobody waits for them.
  function sendBeacon(errorType, severity, extra) {
    try {
      var context = {
        url: window.location.pathname,
        user_agent: navigator.userAgent,
        timestamp: new Date().toISOString(),
        device_id: getDeviceId(),
        shell_version: SHELL_VERSION
      };
      if (extra !== null && typeof extra === 'object') {
        Object.keys(extra).forEach(function (key) {
          context[key] = extra[key];
        });
      }
      var body = JSON.stringify({
        source: 'frontend',
        severity: severity || 'info',
        error_type: errorType,
        message: '[desktop-updater] ' + errorType + ' (shell v' + SHELL_VERSION + ')',
        request_context: context
      });
      var target = window.location.origin + INGEST_PATH;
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

  function injectStyles() {
    if (document.getElementById(STYLE_ID)) return;
    var t = '#' + TOAST_ID;
    var style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent =
      t + '{position:fixed;top:24px;right:24px;z-index:2147483647;min-width:320px;max-width:380px;' +
      'padding:18px 20px;border-radius:14px;background:' + BG + ';border:1px solid rgba(201,169,98,0.22);' +
      'box-shadow:0 12px 40px rgba(0,0,0,0.55),0 0 32px rgba(201,169,98,0.08);color:#fff;' +
      "font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Inter,sans-serif;font-size:13px;line-height:1.5;" +
      'animation:__tessora_updater_in 0.32s ease-out;pointer-events:auto}' +
      '@keyframes __tessora_updater_in{from{opacity:0;transform:translateY(-8px)}to{opacity:1;transform:translateY(0)}}' +
      t + ' .__tu-head{display:flex;align-items:center;gap:8px;margin-bottom:6px}' +
      t + ' .__tu-sparkle{color:' + GOLD + ';font-size:14px;line-height:1}' +
      t + ' .__tu-title{flex:1;font-weight:600;letter-spacing:0.02em;color:rgba(255,255,255,0.92)}' +
      t + ' .__tu-close{background:none;border:0;color:rgba(255,255,255,0.4);font-size:18px;line-height:1;' +
      'cursor:pointer;padding:0 4px;transition:color 0.15s}' +
      t + ' .__tu-close:hover{color:rgba(255,255,255,0.85)}' +
      t + ' .__tu-body{color:rgba(255,255,255,0.55);font-size:12.5px;margin:0 0 14px;font-weight:300}' +
      t + ' .__tu-btn{display:inline-flex;align-items:center;justify-content:center;gap:6px;height:38px;' +
      'padding:0 18px;border-radius:9px;border:0;cursor:pointer;background:' + GOLD + ';color:' + BG + ';' +
      'font-size:13px;font-weight:600;letter-spacing:0.01em;transition:background 0.15s;font-family:inherit}' +
      t + ' .__tu-btn:hover{background:' + GOLD_HOVER + '}' +
      t + ' .__tu-btn:disabled{opacity:0.55;cursor:default}' +
      t + ' .__tu-progress{height:4px;background:rgba(201,169,98,0.15);border-radius:2px;overflow:hidden;' +
      'margin-top:10px;display:none}' +
      t + ' .__tu-progress.__tu-show{display:block}' +
      t + ' .__tu-progress-bar{height:100%;width:0%;background:' + GOLD + ';transition:width 0.3s ease}';
    document.head.appendChild(style);
  }

  // versionLabel is already escaped: it is the only text from outside that enters the markup.
  function buildToast(versionLabel) {
    var toast = document.createElement('div');
    toast.id = TOAST_ID;
    toast.setAttribute('role', 'status');
    toast.setAttribute('aria-live', 'polite');
    toast.innerHTML =
      '<div class="__tu-head">' +
      '<span class="__tu-sparkle" aria-hidden="true">\u2728</span>' +
      '<span class="__tu-title">Update available \u2014 ' + versionLabel + '</span>' +
      '<button type="button" class="__tu-close" aria-label="Dismiss">\u00d7</button>' +
      '</div>' +
      '<p class="__tu-body">Click to install in the background.</p>' +
      '<button type="button" class="__tu-btn" data-action="install">Update Now</button>' +
      '<div class="__tu-progress"><div class="__tu-progress-bar"></div></div>';
    return toast;
  }

  function escapeHtml(text) {
    return String(text)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  function isReadOnlyBundleError(detail) {
    var text = detail || '';
    return /os error 30(?![A-Za-z0-9_])/i.test(text) || /read-only file system/i.test(text);
  }

  function errorDetail(error) {
    try {
      if (error !== null && error !== undefined && error.message) return String(error.message);
      return String(error);
    } catch (e) {
      return 'unknown error';
    }
  }

  // A version that says something, or null: the toast's label reads "new version" then, and the
  // toast's and the installation's beacons carry null.
  function versionOf(info) {
    return info && typeof info.version === 'string' && info.version !== '' ? info.version : null;
  }

  // The check's result reports the answer's version text as it came, an empty one included.
  function reportedVersion(info) {
    return info && typeof info.version === 'string' ? info.version : null;
  }

  function callCommand(name) {
    try {
      return Promise.resolve(window.PageBridge.callCommand(name));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function showToast(info) {
    if (document.getElementById(TOAST_ID)) return;
    injectStyles();
    var version = versionOf(info);
    var toast = buildToast(version !== null ? 'v' + escapeHtml(version) : 'new version');
    document.body.appendChild(toast);
    sendBeacon('desktop_update_toast_shown', 'info', { update_version: version });

    var closeButton = toast.querySelector('.__tu-close');
    var installButton = toast.querySelector('.__tu-btn');
    var bodyText = toast.querySelector('.__tu-body');
    var progress = toast.querySelector('.__tu-progress');
    var bar = toast.querySelector('.__tu-progress-bar');

    closeButton.addEventListener('click', function () {
      if (toast.parentNode) toast.parentNode.removeChild(toast);
    });

    installButton.addEventListener('click', function () {
      if (installButton.disabled) return;
      installButton.disabled = true;
      installButton.textContent = 'Updating\u2026';
      closeButton.style.display = 'none';
      bodyText.textContent = 'Downloading, verifying, and installing\u2026';
      progress.classList.add('__tu-show');
      bar.style.width = '100%';
      sendBeacon('desktop_update_install_started', 'info', { update_version: version });

      // On success the process ends before an answer could arrive: only a failure is handled.
      callCommand('install_update_and_restart').then(null, function (error) {
        try {
          console.warn('[updater] install failed:', error);
        } catch (e) {
          // No console.
        }
        var detail = errorDetail(error);
        var readOnly = isReadOnlyBundleError(detail);
        sendBeacon('desktop_update_install_failed', 'warning', {
          update_version: version,
          error_detail: detail,
          remedy: readOnly ? 'move_to_applications' : null
        });
        closeButton.style.display = '';
        progress.classList.remove('__tu-show');
        bar.style.width = '0%';
        if (readOnly) {
          // Retrying from a read-only location would fail the same way.
          installButton.style.display = 'none';
          bodyText.textContent = READ_ONLY_BUNDLE_MESSAGE;
        } else {
          installButton.disabled = false;
          installButton.textContent = 'Retry';
          bodyText.textContent = 'Update failed. Please try again or contact support.';
        }
      });
    });
  }

  function checkForUpdate() {
    // Stamped first, so that a failed or hanging check still counts against the debounce.
    recordCheck();
    sendBeacon('desktop_update_check_started', 'info', { trigger: TRIGGER });
    callCommand('check_for_update')
      .then(function (info) {
        var available = info !== null && info !== undefined && !!info.available;
        sendBeacon('desktop_update_check_result', 'info', {
          available: available,
          update_version: available ? reportedVersion(info) : null,
          trigger: TRIGGER
        });
        if (available) showToast(info);
      })
      .then(null, function (error) {
        try {
          console.warn('[updater] check failed:', error);
        } catch (e) {
          // No console.
        }
        sendBeacon('desktop_update_check_failed', 'warning', { error_detail: errorDetail(error) });
      });
  }

  function whenReady(run) {
    if (document.body) {
      setTimeout(run, ATTEMPT_DELAY_MS);
      return;
    }
    document.addEventListener(
      'DOMContentLoaded',
      function () {
        setTimeout(run, ATTEMPT_DELAY_MS);
      },
      { once: true }
    );
  }

  // Every gate is read now, not at script start: the application may have changed its route.
  function attemptCheck() {
    try {
      if (document.getElementById(TOAST_ID)) return;
      if (isSuppressedRoute()) return;
      if (isDebounced()) return;
      checkForUpdate();
    } catch (e) {
      // The attempt ends silently; the document makes no other.
    }
  }

  try {
    if (!window.PageBridge) return;
    if (window.location.hostname === LOCAL_HOST) return;
    whenReady(attemptCheck);
  } catch (e) {
    // Never break the page.
  }
})();
