// Runs first in every document, before any script of the page. Receives the extension's native
// send function and hands back the event dispatcher and the internals that PageApi builds on.
(function (send) {
  'use strict';
  var handlers = new Map();

  // The extension rejects with the error text as a string, so reject is handed over as it is.
  function callCommand(name, args) {
    return new Promise(function (resolve, reject) {
      var text = '{}';
      if (args !== undefined) {
        try {
          text = JSON.stringify(args);
        } catch (error) {
          reject(String(error));
          return;
        }
        if (text === undefined) text = '{}';
      }
      send(String(name), text, resolve, reject);
    });
  }

  Object.defineProperty(window, 'PageBridge', {
    value: Object.freeze({ callCommand: callCommand }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  var internals = Object.freeze({
    callCommand: callCommand,
    addListener: function (id, handler) { handlers.set(id, handler); },
    removeListener: function (id) { handlers.delete(id); },
  });

  function dispatch(event, payloadText, idsText) {
    var ids = JSON.parse(idsText);
    var payload = null;
    try { payload = JSON.parse(payloadText); } catch (error) { payload = null; }
    for (var i = 0; i < ids.length; i++) {
      var handler = handlers.get(ids[i]);
      if (typeof handler !== 'function') continue;
      try {
        handler({ event: event, id: ids[i], payload: payload });
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    }
  }

  return [dispatch, internals];
})
