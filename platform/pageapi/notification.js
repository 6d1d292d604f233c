// The notification plugin's page API: desktop notifications.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    window.PageApi.notification = Object.freeze({
      isPermissionGranted: function () { return call('notification/is_permission_granted'); },
      requestPermission: function () { return call('notification/request_permission'); },
      notify: function (options) {
        var o = typeof options === 'string' ? { title: options } : (options || {});
        return call('notification/notify', o);
      },
    });
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
