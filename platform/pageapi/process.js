// The process plugin's page API: end or restart the application.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    window.PageApi.process = Object.freeze({
      exit: function (code) { return call('process/exit', { code: code === undefined ? 0 : code }); },
      restart: function () { return call('process/restart'); },
    });
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
