// What every core module builds on: the command call (which test mocks can take over), and
// objects that the shell holds for the page under a resource id.
function coreKit(internals) {
  var mock = null;

  // Calls a "group/command" key. Under test mocks the handler answers instead of the shell.
  function call(key, args) {
    if (mock !== null) {
      try {
        return Promise.resolve(mock(String(key), args === undefined ? {} : args));
      } catch (error) {
        return Promise.reject(error);
      }
    }
    return internals.callCommand(key, args);
  }

  // An object the shell holds for this page (an image, a menu, a menu item). The shell releases
  // it when the page goes away; close() releases it earlier. A closed resource answers no call.
  function Resource(rid) {
    if (typeof rid !== 'number') throw new TypeError('a resource id is a number');
    Object.defineProperty(this, 'rid', { value: rid, enumerable: true });
  }
  Resource.prototype.close = function () {
    return call('resources/close', { rid: this.rid });
  };

  return {
    internals: internals,
    call: call,
    Resource: Resource,
    setMock: function (handler) { mock = handler; },
  };
}
