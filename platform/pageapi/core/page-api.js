// Test mocks: a page's own tests can answer the core modules' calls themselves, without the
// shell. They reach only this document's core modules; the plugins' members and PageBridge
// itself always call the shell.
function mocksModule(kit) {
  return {
    // handler(key, args) answers each call: a value, a promise, or a thrown error (a rejection).
    mockCalls: function (handler) {
      if (typeof handler !== 'function') throw new TypeError('mockCalls needs a handler function');
      kit.setMock(handler);
    },
    clearMocks: function () { kit.setMock(null); },
  };
}

var kit = coreKit(internals);
var pixels = pixelsModule();
var events = eventsModule(kit);
var app = appModule(kit);
var windows = windowsModule(kit, pixels);
var webviews = webviewsModule(kit, pixels);

var api = {
  app: Object.freeze(app),
  core: Object.freeze({ call: kit.call, Resource: kit.Resource }),
  pixels: Object.freeze(pixels),
  events: Object.freeze(events),
  images: Object.freeze(imagesModule(kit)),
  menus: Object.freeze(menusModule(kit, events)),
  mocks: Object.freeze(mocksModule(kit)),
  paths: Object.freeze(pathsModule(kit)),
  webviews: Object.freeze(webviews),
  webviewWindows: Object.freeze(webviewWindowsModule(windows, webviews)),
  windows: Object.freeze(windows),
  // The short forms that the program's pages use.
  listenEvent: events.listen,
  emitEvent: events.emit,
  emitEventTo: events.emitTo,
  appVersion: app.version,
  appName: app.name,
  appIdentifier: app.identifier,
  shellVersion: app.shellVersion,
  openExternal: function (url) { return kit.call('shell/open', { path: String(url) }); },
  window: Object.freeze({
    title: function () { return kit.call('window/title'); },
    isMaximized: function () { return kit.call('window/is_maximized'); },
    isMinimized: function () { return kit.call('window/is_minimized'); },
    innerSize: function () { return kit.call('window/inner_size'); },
  }),
};

Object.defineProperty(window, 'PageApi', {
  value: api,
  writable: false,
  configurable: false,
  enumerable: false,
});
