// Events between pages and the shell. A handler receives { event, id, payload }.
function eventsModule(kit) {
  var call = kit.call;

  // Promise of the function that removes the listener; removing twice is harmless.
  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    var name = String(event);
    return call('event/listen', { event: name }).then(function (id) {
      kit.internals.addListener(id, handler);
      var removed = false;
      return function unlisten() {
        if (removed) return Promise.resolve();
        removed = true;
        kit.internals.removeListener(id);
        return call('event/unlisten', { event: name, eventId: id });
      };
    });
  }

  // Like listen, for the first event only.
  function once(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('once needs a handler function');
    var stop = null;
    var fired = false;
    return listen(event, function (e) {
      if (fired) return;
      fired = true;
      if (stop) stop();
      handler(e);
    }).then(function (unlisten) {
      stop = unlisten;
      if (fired) unlisten();
      return unlisten;
    });
  }

  function payloadOf(payload) { return payload === undefined ? null : payload; }

  return {
    listen: listen,
    once: once,
    // To every page of every window.
    emit: function (event, payload) {
      return call('event/emit', { event: String(event), payload: payloadOf(payload) });
    },
    // To the pages of the window with this label.
    emitTo: function (target, event, payload) {
      return call('event/emit_to', { target: String(target), event: String(event), payload: payloadOf(payload) });
    },
  };
}
