// Node-side access to the page-bridge double (see page-bridge-double.js for its API).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const bridgeDoublePath = fileURLToPath(new URL('./page-bridge-double.js', import.meta.url));
export const bridgeDoubleSource = readFileSync(bridgeDoublePath, 'utf8');

// Runs the double inside a jsdom window (call it from `beforeParse`), with an optional config.
export function installBridgeDouble(window, config) {
  if (config !== undefined) window.__pageBridgeDoubleConfig = config;
  window.eval(bridgeDoubleSource);
  return window.__pageBridgeDouble;
}
