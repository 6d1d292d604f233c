// Persistent key-value store files of the store plugin. Every command names its store file by
// "path"; "store/load" takes {path, options: {autoSave}}, "store/get" answers the value or null.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;

    function makeStore(path) {
      function on(command, extra) {
        var args = { path: path };
        if (extra) Object.keys(extra).forEach(function (k) { args[k] = extra[k]; });
        return call('store/' + command, args);
      }
      return Object.freeze({
        get: function (key) {
          return on('get', { key: String(key) }).then(function (v) { return v === undefined ? null : v; });
        },
        set: function (key, value) { return on('set', { key: String(key), value: value === undefined ? null : value }); },
        has: function (key) { return on('has', { key: String(key) }); },
        delete: function (key) { return on('delete', { key: String(key) }); },
        clear: function () { return on('clear'); },
        reset: function () { return on('reset'); },
        keys: function () { return on('keys'); },
        values: function () { return on('values'); },
        entries: function () { return on('entries'); },
        length: function () { return on('length'); },
        reload: function () { return on('reload'); },
        save: function () { return on('save'); },
      });
    }

    function openStore(path, options) {
      var autoSave = !(options && options.autoSave === false);
      var name = String(path);
      return call('store/load', { path: name, options: { autoSave: autoSave } }).then(function () {
        return makeStore(name);
      });
    }

    window.PageApi.openStore = openStore;
    window.PageApi.store = Object.freeze({ load: openStore });
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
