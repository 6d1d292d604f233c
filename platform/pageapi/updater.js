// The updater plugin's page API. check() answers null, or the found update
// {rid, available, version, current_version, body, date}; the shell holds that update for this
// page under `rid` until the page goes away or "resources/close" releases it. download(rid)
// fetches the package (progress arrives as "update-download-progress" events) and keeps it once
// its signature holds; install(rid) hands the kept package to the installer, which ends the
// program; downloadAndInstall(rid) does both.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    window.PageApi.updater = Object.freeze({
      check: function () { return call('updater/check', {}); },
      download: function (rid) { return call('updater/download', { rid: rid }); },
      install: function (rid) { return call('updater/install', { rid: rid }); },
      downloadAndInstall: function (rid) { return call('updater/download_and_install', { rid: rid }); },
    });
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
