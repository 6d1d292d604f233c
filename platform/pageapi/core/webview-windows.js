// A window together with its one webview: the window's methods, the webview's print and
// toggleDevtools, and the webview's position and size as webviewPosition and webviewSize (the
// window's own innerPosition and innerSize keep their names).
function webviewWindowsModule(windows, webviews) {
  function WebviewWindowHandle(label) {
    windows.WindowHandle.call(this, label);
    Object.defineProperty(this, 'webview', { value: label === undefined ? webviews.current() : new webviews.WebviewHandle(label, label) });
  }
  WebviewWindowHandle.prototype = Object.create(windows.WindowHandle.prototype);
  WebviewWindowHandle.prototype.constructor = WebviewWindowHandle;
  WebviewWindowHandle.prototype.webviewPosition = function () { return this.webview.position(); };
  WebviewWindowHandle.prototype.webviewSize = function () { return this.webview.size(); };
  WebviewWindowHandle.prototype.print = function () { return this.webview.print(); };
  WebviewWindowHandle.prototype.toggleDevtools = function () { return this.webview.toggleDevtools(); };

  return {
    WebviewWindowHandle: WebviewWindowHandle,
    current: function () { return new WebviewWindowHandle(); },
    byLabel: function (label) { return new WebviewWindowHandle(String(label)); },
    all: function () {
      return windows.all().then(function (handles) {
        return handles.map(function (w) { return new WebviewWindowHandle(w.label); });
      });
    },
  };
}
