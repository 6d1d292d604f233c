// The application: names, versions and application-level listeners.
function appModule(kit) {
  var call = kit.call;
  return {
    name: function () { return call('app/name'); },
    version: function () { return call('app/version'); },
    identifier: function () { return call('app/identifier'); },
    // The version of the shell itself, where version() is the application's.
    shellVersion: function () { return call('app/shell_version'); },
    bundleType: function () { return call('app/bundle_type'); },
    supportsMultipleWindows: function () { return call('app/supports_multiple_windows'); },
    // Listens to an application event; the shell answers a listener id and delivers the event to
    // the handler like any other. Promise of the function that removes the listener.
    listen: function (event, handler) {
      if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
      var name = String(event);
      return call('app/register_listener', { event: name }).then(function (id) {
        kit.internals.addListener(id, handler);
        var removed = false;
        return function remove() {
          if (removed) return Promise.resolve();
          removed = true;
          kit.internals.removeListener(id);
          return call('app/remove_listener', { id: id });
        };
      });
    },
  };
}
