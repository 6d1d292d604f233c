// ES module of the open-link facility: import { open } from '/__tessora/api/shell.js'.
export function open(url) {
  if (typeof window.PageBridge !== 'object' || !window.PageBridge) {
    return Promise.reject('the page bridge is not available');
  }
  return window.PageBridge.callCommand('shell/open', { path: String(url) });
}
