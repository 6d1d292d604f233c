// The updater plugin's page API: release check, download and installation.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    window.PageApi.updater = Object.freeze({
      check: function (options) { return call('updater/check', options || {}); },
      download: function (rid) { return call('updater/download', { rid: rid }); },
      install: function (rid) { return call('updater/install', { rid: rid }); },
      downloadAndInstall: function (rid) { return call('updater/download_and_install', { rid: rid }); },
    });
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
