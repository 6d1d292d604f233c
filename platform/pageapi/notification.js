// The notification plugin's page API: desktop notifications.
//   notify('Booked') or notify({ title, body?, actionTypeId? })  -> the notification's id
//   batch([options, ...])                -> their ids, in order
//   getActive()                          -> [{ id, title, body, actionTypeId? }] shown and not closed
//   getPending()                         -> [] (the desktop shows at once; nothing waits)
//   cancel(ids), removeActive(ids?)      close the listed notifications (removeActive(): all)
//   registerActionTypes([{ id, actions: [{ id, title }] }])   buttons a notification can name
//   onAction(handler), onClosed(handler) handler({ id, actionId | reason, notification });
//                                        promise of the function that stops listening
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    var events = window.PageApi.events;

    function options(value) {
      return typeof value === 'string' ? { title: value } : (value || {});
    }

    function idList(ids) {
      return Array.isArray(ids) ? ids : [ids];
    }

    // The shell publishes what the user did only while a page has asked for it.
    function listenTo(kind, name, handler) {
      if (typeof handler !== 'function') return Promise.reject(name + ' needs a handler function');
      if (!events) return Promise.reject('the page API has no events');
      return events.listen('notification://' + kind, function (e) { handler(e.payload); })
        .then(function (unlisten) {
          return call('notification/register_listener', { event: kind }).then(function (id) {
            var removed = false;
            return function stop() {
              if (removed) return Promise.resolve();
              removed = true;
              return Promise.all([unlisten(), call('notification/remove_listener', { id: id })])
                .then(function () {});
            };
          }, function (error) {
            unlisten();
            throw error;
          });
        });
    }

    window.PageApi.notification = Object.freeze({
      isPermissionGranted: function () { return call('notification/is_permission_granted'); },
      requestPermission: function () { return call('notification/request_permission'); },
      notify: function (value) { return call('notification/notify', options(value)); },
      batch: function (list) {
        if (!Array.isArray(list)) return Promise.reject('batch needs an array of notifications');
        return call('notification/batch', { notifications: list.map(options) });
      },
      getActive: function () { return call('notification/get_active'); },
      getPending: function () { return call('notification/get_pending'); },
      cancel: function (ids) { return call('notification/cancel', { ids: idList(ids) }); },
      removeActive: function (ids) {
        return call('notification/remove_active', ids === undefined ? {} : { ids: idList(ids) });
      },
      registerActionTypes: function (types) {
        return call('notification/register_action_types', { types: types });
      },
      onAction: function (handler) { return listenTo('action', 'onAction', handler); },
      onClosed: function (handler) { return listenTo('closed', 'onClosed', handler); },
    });
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
