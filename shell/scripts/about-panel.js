// Shows the About panel inside the current page when the application menu's About item is picked.
(function () {
  'use strict';

  var PANEL_ID = '__tessora_about_overlay';
  var STYLE_ID = '__tessora_about_styles';
  var BG = '#0c0c0e';
  var ABOUT_EVENT = 'show-about-tessora';

  var _activeKeyDownHandler = null;
  // A panel built while the document had no body yet; it is attached at DOMContentLoaded.
  var pendingPanel = null;

  function injectStyles() {
    if (document.getElementById(STYLE_ID)) return;
    var o = '#' + PANEL_ID;
    var style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent =
      o + '{position:fixed;inset:0;z-index:2147483647;background:rgba(12,12,14,0.72);display:flex;' +
      "align-items:center;justify-content:center;font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Inter,sans-serif;" +
      'animation:__ts_fade_in 0.15s ease-out}' +
      o + ' .__ts-panel{width:360px;max-width:92vw;border-radius:14px;background:' + BG + ';' +
      'border:1px solid rgba(201,169,98,0.22);box-shadow:0 12px 40px rgba(0,0,0,0.55),0 0 32px rgba(201,169,98,0.08);' +
      'color:#fff;padding:20px 22px;animation:__ts_pop_in 0.18s ease-out}' +
      o + ' .__ts-head{display:flex;align-items:center;gap:8px;margin-bottom:14px}' +
      o + ' .__ts-title{flex:1;font-weight:600;font-size:15px;letter-spacing:0.01em;color:rgba(255,255,255,0.92)}' +
      o + ' .__ts-close{background:none;border:none;color:rgba(255,255,255,0.4);font-size:20px;line-height:1;' +
      'cursor:pointer;padding:0 4px;transition:color 0.15s}' +
      o + ' .__ts-close:hover{color:rgba(255,255,255,0.85)}' +
      o + ' .__ts-row{display:flex;justify-content:space-between;gap:16px;padding:8px 0;' +
      'border-bottom:1px solid rgba(255,255,255,0.06);font-size:13px}' +
      o + ' .__ts-row:last-child{border-bottom:none}' +
      o + ' .__ts-label{color:rgba(255,255,255,0.45);white-space:nowrap}' +
      o + ' .__ts-value{color:rgba(255,255,255,0.88);text-align:right;overflow-wrap:anywhere;margin-left:12px}' +
      '@keyframes __ts_fade_in{from{opacity:0}to{opacity:1}}' +
      '@keyframes __ts_pop_in{from{opacity:0;transform:translateY(-8px) scale(0.98)}' +
      'to{opacity:1;transform:translateY(0) scale(1)}}';
    (document.head || document.documentElement).appendChild(style);
  }

  function escapeHtml(value) {
    if (value === null || value === undefined) return '';
    return String(value)
      .replace(/&/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;')
      .replace(/'/g, '&#39;');
  }

  function rowHtml(label, value) {
    return (
      '<div class="__ts-row"><span class="__ts-label">' + escapeHtml(label) + '</span>' +
      '<span class="__ts-value">' + escapeHtml(value) + '</span></div>'
    );
  }

  function closePanel() {
    var overlay = document.getElementById(PANEL_ID);
    if (overlay && overlay.parentNode) overlay.parentNode.removeChild(overlay);
    pendingPanel = null;
    if (_activeKeyDownHandler) {
      document.removeEventListener('keydown', _activeKeyDownHandler);
      _activeKeyDownHandler = null;
    }
  }

  function setBody(overlay, rowsHtml) {
    var body = overlay.querySelector('.__ts-body');
    if (body) body.innerHTML = rowsHtml;
  }

  function buildPanel() {
    var overlay = document.createElement('div');
    overlay.id = PANEL_ID;
    overlay.setAttribute('role', 'dialog');
    overlay.setAttribute('aria-modal', 'true');
    overlay.setAttribute('aria-label', 'About Tessora');
    overlay.innerHTML =
      '<div class="__ts-panel">' +
      '<div class="__ts-head">' +
      '<span class="__ts-title">\u2728 About Tessora</span>' +
      '<button class="__ts-close" type="button" aria-label="Close">\u00d7</button>' +
      '</div>' +
      '<div class="__ts-body">' + rowHtml('Version', 'Loading\u2026') + '</div>' +
      '</div>';

    // Only a click on the dimmed backdrop itself closes; clicks inside the panel box do not.
    overlay.addEventListener('click', function (event) {
      if (event.target === overlay) closePanel();
    });
    overlay.querySelector('.__ts-close').addEventListener('click', function () {
      closePanel();
    });

    if (_activeKeyDownHandler) document.removeEventListener('keydown', _activeKeyDownHandler);
    _activeKeyDownHandler = function (event) {
      if (event.key === 'Escape') closePanel();
    };
    document.addEventListener('keydown', _activeKeyDownHandler);
    return overlay;
  }

  function getAppVersion() {
    return new Promise(function (resolve) {
      try {
        var api = window.PageApi;
        if (!api || typeof api.appVersion !== 'function') {
          resolve('unknown');
          return;
        }
        Promise.resolve(api.appVersion()).then(
          function (version) {
            resolve(typeof version === 'string' && version !== '' ? version : 'unknown');
          },
          function () {
            resolve('unknown');
          }
        );
      } catch (e) {
        resolve('unknown');
      }
    });
  }

  // Fills the panel it was started for, even when that panel has been closed meanwhile.
  function populatePanel(overlay) {
    return getAppVersion().then(function (version) {
      setBody(overlay, rowHtml('Version', 'v' + version));
    });
  }

  function attach(overlay) {
    injectStyles();
    document.body.appendChild(overlay);
    populatePanel(overlay);
  }

  function showAboutPanel() {
    if (document.getElementById(PANEL_ID) || pendingPanel) return;
    if (document.head) injectStyles();
    var overlay = buildPanel();
    if (document.body) {
      try {
        attach(overlay);
      } catch (e) {
        closePanel();
        throw e;
      }
      return;
    }
    pendingPanel = overlay;
    document.addEventListener('DOMContentLoaded', function () {
      if (pendingPanel !== overlay) return;
      pendingPanel = null;
      try {
        attach(overlay);
      } catch (e) {
        closePanel();
        console.warn('[about-panel] failed to render (non-fatal):', e && e.message);
      }
    });
  }

  if (!window.PageBridge) return;
  try {
    var api = window.PageApi;
    if (api && typeof api.listenEvent === 'function') {
      api.listenEvent(ABOUT_EVENT, function () {
        try {
          showAboutPanel();
        } catch (e) {
          console.warn('[about-panel] failed to render (non-fatal):', e && e.message);
        }
      });
    }
  } catch (e) {
    console.warn('[about-panel] event listener unavailable (non-fatal):', e && e.message);
  }
})();
