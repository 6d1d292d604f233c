// PageApi: the page side of the shell's events, application facts and core command groups.
// Evaluated by the shell right after PageBridge exists; it is a function of the bridge internals.
(function (internals) {
  'use strict';
  var call = internals.callCommand;

  function listenEvent(event, handler) {
    if (typeof handler !== 'function') {
      return Promise.reject('listenEvent needs a handler function');
    }
    var name = String(event);
    return call('event/listen', { event: name }).then(function (id) {
      internals.addListener(id, handler);
      var removed = false;
      return function unlisten() {
        if (removed) return Promise.resolve();
        removed = true;
        internals.removeListener(id);
        return call('event/unlisten', { event: name, eventId: id });
      };
    });
  }

  var api = {
    listenEvent: listenEvent,
    emitEvent: function (event, payload) {
      return call('event/emit', { event: String(event), payload: payload === undefined ? null : payload });
    },
    emitEventTo: function (target, event, payload) {
      return call('event/emit_to', {
        target: String(target), event: String(event), payload: payload === undefined ? null : payload,
      });
    },
    appVersion: function () { return call('app/version'); },
    appName: function () { return call('app/name'); },
    appIdentifier: function () { return call('app/identifier'); },
    shellVersion: function () { return call('app/shell_version'); },
    openExternal: function (url) { return call('shell/open', { path: String(url) }); },
    window: Object.freeze({
      title: function () { return call('window/title'); },
      isMaximized: function () { return call('window/is_maximized'); },
      isMinimized: function () { return call('window/is_minimized'); },
      innerSize: function () { return call('window/inner_size'); },
    }),
  };

  Object.defineProperty(window, 'PageApi', {
    value: api,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
