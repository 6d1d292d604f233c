// A small stand-in for the shell's PageBridge and PageApi in a jsdom window: commands answer from
// a table, events are emitted by the test, and every call is recorded.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * commands: name -> function(args) returning a value, a promise, or throwing (the call rejects).
 * A name missing from the table rejects as the shell does. `api`: members to put on PageApi
 * instead of the defaults (pass a member as undefined to leave it out).
 */
export function installBridge(window, { commands = {}, api = {}, bridge = true } = {}) {
  const state = { calls: [], listeners: [] };
  const callCommand = (name, args) => {
    state.calls.push({ name, args });
    const handler = commands[name];
    if (!handler) return Promise.reject(`Command ${name} not found`);
    try {
      return Promise.resolve(handler(args));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const pageApi = {
    listenEvent(event, handler) {
      const entry = { event, handler };
      state.listeners.push(entry);
      return Promise.resolve(() => {
        state.listeners = state.listeners.filter((e) => e !== entry);
      });
    },
    appVersion: () => Promise.resolve('0.4.28'),
    ...api,
  };
  for (const key of Object.keys(pageApi)) if (pageApi[key] === undefined) delete pageApi[key];
  if (bridge) Object.defineProperty(window, 'PageBridge', { value: { callCommand }, enumerable: true });
  Object.defineProperty(window, 'PageApi', { value: pageApi, enumerable: true });
  state.emit = (event, payload = null) => {
    for (const entry of state.listeners) if (entry.event === event) entry.handler({ event, payload });
  };
  state.callsOf = (name) => state.calls.filter((c) => c.name === name);
  return state;
}
