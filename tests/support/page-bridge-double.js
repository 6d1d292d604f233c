/*
 * Test double of the shell's page globals, `window.PageBridge` and `window.PageApi`.
 *
 * It is a plain script: run it in a document before the page's own scripts and it defines both
 * globals as read-only properties, like the shell does, plus a control object for the test at
 * `window.__pageBridgeDouble`.
 *
 *   jsdom:     new JSDOM(html, { runScripts: 'dangerously',
 *                beforeParse(win) { win.__pageBridgeDoubleConfig = cfg; win.eval(source); } })
 *   Chromium:  await page.addInitScript({ content: `window.__pageBridgeDoubleConfig = ${JSON.stringify(cfg)};` });
 *              await page.addInitScript({ path: '<repo>/tests/support/page-bridge-double.js' });
 *   (tests/support/page-bridge-double.mjs exports `bridgeDoubleSource` and `bridgeDoublePath`.)
 *
 * Optional config, read once from `window.__pageBridgeDoubleConfig` (JSON-friendly, so it crosses
 * into a browser):
 *   bridge: false          no `PageBridge` at all
 *   callCommand: false     a `PageBridge` whose callCommand is not a function
 *   api: false             no `PageApi` at all
 *   version: '0.4.28'      what `PageApi.appVersion()` answers
 *   responses: { '<command>': <response> }, where <response> is one of
 *       { result: <json> }       resolve with the value (null included)
 *       { error: '<text>' }      reject with the text, as the shell does
 *       { hang: true }           never settle
 *     any of them with `delayMs: n` to settle after a timer of n ms (the page's own clock).
 *     A command without a response rejects with "Command <name> not found".
 *   stores: { '<path>': { key: value } }   initial store contents. In jsdom the same object is
 *     written through, so a test can hand one object to several page loads to keep a store.
 *   openStore: 'reject' | 'hang'           make PageApi.openStore fail or never settle
 *   listenEvent: 'reject' | 'hang'         make PageApi.listenEvent fail or never settle
 *   openExternal: 'reject'                 make PageApi.openExternal fail
 *
 * Control object `window.__pageBridgeDouble`:
 *   calls                      [{ name, args }] every callCommand, in order
 *   respond(name, response)    set or replace a declarative response (see above)
 *   handle(name, fn)           answer with fn(args): its value or promise resolves, a throw or a
 *                              rejection rejects (an Error becomes its message text)
 *   emit(event, payload)       deliver { event, payload } to every current listener of event
 *   listenerCount(event)       number of current listeners of event
 *   listens                    [event] every listenEvent call, in order
 *   unlistens                  [event] every call of a returned unlisten function
 *   stores                     { path: { key: value } } contents of every opened store
 *   openedStores               [{ path, options }] every openStore call
 *   saves                      [path] every store.save() call
 *   opened                     [url] every openExternal / shell.open call
 */
(function installPageBridgeDouble(win) {
  'use strict';
  if (!win || win.__pageBridgeDouble) return;
  var config = win.__pageBridgeDoubleConfig || {};
  var P = win.Promise;

  var control = {
    calls: [],
    responses: {},
    handlers: {},
    listens: [],
    unlistens: [],
    listeners: {},
    stores: config.stores || {},
    openedStores: [],
    saves: [],
    opened: [],
    respond: function (name, response) {
      delete control.handlers[name];
      control.responses[name] = response;
    },
    handle: function (name, fn) {
      delete control.responses[name];
      control.handlers[name] = fn;
    },
    emit: function (event, payload) {
      var list = (control.listeners[event] || []).slice();
      for (var i = 0; i < list.length; i += 1) list[i]({ event: event, payload: payload });
      return list.length;
    },
    listenerCount: function (event) {
      return (control.listeners[event] || []).length;
    },
  };
  var responses = config.responses || {};
  Object.keys(responses).forEach(function (name) {
    control.responses[name] = responses[name];
  });

  function errorText(err) {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  }

  // Answers cross the bridge as JSON, so the page never shares objects with the test.
  function wire(value) {
    return value === undefined ? null : JSON.parse(JSON.stringify(value));
  }

  function settleLater(delayMs, fn) {
    return new P(function (resolve, reject) {
      var run = function () {
        try {
          fn(resolve, reject);
        } catch (err) {
          reject(errorText(err));
        }
      };
      if (delayMs > 0) win.setTimeout(run, delayMs);
      else run();
    });
  }

  function callCommand(name, args) {
    control.calls.push({ name: name, args: args === undefined ? null : args });
    var handler = control.handlers[name];
    if (handler) {
      return new P(function (resolve, reject) {
        P.resolve()
          .then(function () {
            return handler(args);
          })
          .then(
            function (value) {
              resolve(wire(value));
            },
            function (err) {
              reject(errorText(err));
            },
          );
      });
    }
    var response = control.responses[name];
    if (!response) return P.reject('Command ' + name + ' not found');
    if (response.hang) return new P(function () {});
    return settleLater(response.delayMs || 0, function (resolve, reject) {
      if ('error' in response) reject(errorText(response.error));
      else resolve(wire(response.result));
    });
  }

  function failing(mode, what) {
    if (mode === 'hang') return new P(function () {});
    return P.reject(what + ' failed');
  }

  function listenEvent(event, handler) {
    control.listens.push(event);
    if (config.listenEvent) return failing(config.listenEvent, 'listen');
    var list = control.listeners[event] || (control.listeners[event] = []);
    list.push(handler);
    var removed = false;
    return P.resolve(function unlisten() {
      if (removed) return;
      removed = true;
      control.unlistens.push(event);
      var at = list.indexOf(handler);
      if (at >= 0) list.splice(at, 1);
    });
  }

  function openStore(path, options) {
    control.openedStores.push({ path: path, options: options === undefined ? null : options });
    if (config.openStore) return failing(config.openStore, 'open store');
    var data = control.stores[path] || (control.stores[path] = {});
    var has = function (key) {
      return Object.prototype.hasOwnProperty.call(data, key);
    };
    var store = {
      get: function (key) {
        return P.resolve(has(key) ? wire(data[key]) : null);
      },
      set: function (key, value) {
        data[key] = wire(value);
        return P.resolve();
      },
      has: function (key) {
        return P.resolve(has(key));
      },
      delete: function (key) {
        var had = has(key);
        delete data[key];
        return P.resolve(had);
      },
      clear: function () {
        Object.keys(data).forEach(function (key) {
          delete data[key];
        });
        return P.resolve();
      },
      reset: function () {
        return store.clear();
      },
      keys: function () {
        return P.resolve(Object.keys(data));
      },
      values: function () {
        return P.resolve(Object.keys(data).map(function (key) {
          return wire(data[key]);
        }));
      },
      entries: function () {
        return P.resolve(Object.keys(data).map(function (key) {
          return [key, wire(data[key])];
        }));
      },
      length: function () {
        return P.resolve(Object.keys(data).length);
      },
      reload: function () {
        return P.resolve();
      },
      save: function () {
        control.saves.push(path);
        return P.resolve();
      },
    };
    return P.resolve(store);
  }

  function openExternal(url) {
    control.opened.push(String(url));
    if (config.openExternal === 'reject') return P.reject('open failed');
    return P.resolve();
  }

  function readOnly(name, value) {
    Object.defineProperty(win, name, { value: value, writable: false, configurable: false, enumerable: true });
  }

  if (config.bridge !== false) {
    readOnly('PageBridge', Object.freeze({
      callCommand: config.callCommand === false ? undefined : callCommand,
    }));
  }
  if (config.api !== false) {
    readOnly('PageApi', Object.freeze({
      listenEvent: listenEvent,
      openStore: openStore,
      appVersion: function () {
        return P.resolve(config.version || '0.4.28');
      },
      openExternal: openExternal,
      notification: Object.freeze({}),
      process: Object.freeze({}),
      shell: Object.freeze({ open: openExternal }),
      store: Object.freeze({ load: openStore }),
      updater: Object.freeze({}),
    }));
  }
  readOnly('__pageBridgeDouble', control);
})(typeof window !== 'undefined' ? window : undefined);
