// Webviews: the page areas of the windows. A handle names its webview by label; the handle of
// current() names none, so the shell answers for the calling page's own webview.
function webviewsModule(kit, pixels) {
  var call = kit.call;

  function WebviewHandle(label, windowLabel) {
    Object.defineProperty(this, 'label', { value: label === undefined ? null : label, enumerable: true });
    Object.defineProperty(this, 'windowLabel', { value: windowLabel === undefined ? null : windowLabel, enumerable: true });
  }
  function ask(handle, command) {
    return call('webview/' + command, handle.label !== null ? { label: handle.label } : {});
  }
  // Position in its window and size, in physical pixels.
  WebviewHandle.prototype.position = function () { return ask(this, 'webview_position').then(pixels.positionFrom); };
  WebviewHandle.prototype.size = function () { return ask(this, 'webview_size').then(pixels.sizeFrom); };
  // Opens the print dialog for the page; resolves when the dialog has closed: true when the page
  // went to a printer or a file, false when the dialog was cancelled.
  WebviewHandle.prototype.print = function () { return ask(this, 'print'); };
  // Opens the developer tools, or closes them when they are open.
  WebviewHandle.prototype.toggleDevtools = function () { return ask(this, 'internal_toggle_devtools'); };

  return {
    WebviewHandle: WebviewHandle,
    current: function () { return new WebviewHandle(); },
    all: function () {
      return call('webview/get_all_webviews').then(function (list) {
        return list.map(function (w) { return new WebviewHandle(w.label, w.windowLabel); });
      });
    },
  };
}
