// Runs first in every new window, before any script of the page. Receives the extension's native
// send function and hands back the event dispatcher, the settler of pending calls, the internals
// that PageApi builds on and PageBridge itself.
(function (send) {
  'use strict';
  var handlers = new Map();
  // Taken before any page script runs, so a page that replaces JSON.parse does not change answers.
  var parseJson = JSON.parse;
  var replacedText = 'the document that made this call has been replaced';
  // Pending calls by id: [resolve, reject]. No prototype, so nothing a page adds to Object's
  // prototype takes part.
  var pending = Object.create(null);
  var lastId = 0;

  // The native side gets the id alone and answers through settle, so a call hands no functions
  // across and the answer's JSON is parsed once, here.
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
      var key = String(name);
      var id = ++lastId;
      pending[id] = [resolve, reject];
      if (!native.send(key, text, id)) {
        delete pending[id];
        reject(replacedText);
      }
    });
  }

  // Called by the extension with the call's id: the answer's JSON text, or the error text that
  // rejects the call as a string.
  function settle(id, ok, text) {
    var call = pending[id];
    if (call === undefined) return;
    delete pending[id];
    if (!ok) {
      call[1](text);
      return;
    }
    var value = null;
    try {
      value = parseJson(text);
    } catch (error) {
      value = null;
    }
    call[0](value);
  }

  // The extension holds the settler and the dispatcher weakly; through callCommand, which the
  // window's PageBridge keeps, they live as long as the window does.
  var native = { send: send, settle: settle, dispatch: dispatch };
  var bridge = Object.freeze({ callCommand: callCommand });

  Object.defineProperty(window, 'PageBridge', {
    value: bridge,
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

  return [dispatch, settle, internals, bridge];
})
