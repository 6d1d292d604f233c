// Windows of the application. A handle names its window by label; the handle of current() names
// none, so the shell answers for the calling page's own window. A label that names no window is
// refused by the shell.
function windowsModule(kit, pixels) {
  var call = kit.call;

  function Monitor(answer) {
    this.name = answer.name === undefined ? null : answer.name;
    this.size = pixels.sizeFrom(answer.size);
    this.position = pixels.positionFrom(answer.position);
    // The part of the monitor that windows may use (without panels and docks).
    this.workArea = answer.workArea
      ? { position: pixels.positionFrom(answer.workArea.position), size: pixels.sizeFrom(answer.workArea.size) }
      : null;
    this.scaleFactor = answer.scaleFactor;
  }
  function monitorFrom(answer) { return answer === null || answer === undefined ? null : new Monitor(answer); }

  function WindowHandle(label) {
    Object.defineProperty(this, 'label', { value: label === undefined ? null : label, enumerable: true });
  }
  function ask(handle, command, extra) {
    var args = {};
    if (handle.label !== null) args.label = handle.label;
    if (extra) Object.keys(extra).forEach(function (k) { args[k] = extra[k]; });
    return call('window/' + command, args);
  }
  var plain = {
    title: 'title', scaleFactor: 'scale_factor', theme: 'theme',
    isFullscreen: 'is_fullscreen', isMinimized: 'is_minimized', isMaximized: 'is_maximized',
    isFocused: 'is_focused', isDecorated: 'is_decorated', isResizable: 'is_resizable',
    isMaximizable: 'is_maximizable', isMinimizable: 'is_minimizable', isClosable: 'is_closable',
    isVisible: 'is_visible', isEnabled: 'is_enabled', isAlwaysOnTop: 'is_always_on_top',
    // Maximises the window, or restores it when it is maximised.
    toggleMaximize: 'internal_toggle_maximize',
    // Mobile-only facts: a desktop answers that they are not supported.
    activityName: 'activity_name', sceneIdentifier: 'scene_identifier',
  };
  Object.keys(plain).forEach(function (method) {
    WindowHandle.prototype[method] = function () { return ask(this, plain[method]); };
  });
  // Sizes and positions in physical pixels (see the pixels module).
  WindowHandle.prototype.innerSize = function () { return ask(this, 'inner_size').then(pixels.sizeFrom); };
  WindowHandle.prototype.outerSize = function () { return ask(this, 'outer_size').then(pixels.sizeFrom); };
  WindowHandle.prototype.innerPosition = function () { return ask(this, 'inner_position').then(pixels.positionFrom); };
  WindowHandle.prototype.outerPosition = function () { return ask(this, 'outer_position').then(pixels.positionFrom); };
  // Monitors: { name, size, position, workArea, scaleFactor }; null where there is none.
  WindowHandle.prototype.currentMonitor = function () { return ask(this, 'current_monitor').then(monitorFrom); };

  return {
    WindowHandle: WindowHandle,
    Monitor: Monitor,
    current: function () { return new WindowHandle(); },
    byLabel: function (label) { return new WindowHandle(String(label)); },
    all: function () {
      return call('window/get_all_windows').then(function (labels) {
        return labels.map(function (label) { return new WindowHandle(label); });
      });
    },
    primaryMonitor: function () { return call('window/primary_monitor').then(monitorFrom); },
    availableMonitors: function () {
      return call('window/available_monitors').then(function (list) { return list.map(monitorFrom); });
    },
    // The monitor that holds a point of the desktop, in physical pixels, or null.
    monitorFromPoint: function (x, y) { return call('window/monitor_from_point', { x: x, y: y }).then(monitorFrom); },
    // The pointer's position on the desktop, in physical pixels.
    cursorPosition: function () { return call('window/cursor_position').then(pixels.positionFrom); },
  };
}
