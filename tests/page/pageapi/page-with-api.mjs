// A jsdom document with a recording PageBridge and the page-API scripts evaluated as the shell
// evaluates them: the core script as a function of the bridge internals, then the plugins'.
import { JSDOM } from 'jsdom';
import { webFile } from '../../support/web-files.mjs';

export const scripts = ['core', 'notification', 'process', 'shell', 'store', 'updater'].map((name) =>
  webFile(`platform/pageapi/${name}.js`));

// answers: key → value, Error (a rejection with its message) or function of the arguments.
export function pageWithApi(answers = {}, { url = 'https://app.example/', html = '<!doctype html><body></body>' } = {}) {
  const dom = new JSDOM(html, { runScripts: 'outside-only', url });
  const { window } = dom;
  const calls = [];
  const handlers = new Map();
  const callCommand = (name, args) => {
    calls.push({ name, args: args === undefined ? {} : JSON.parse(JSON.stringify(args)) });
    const answer = answers[name];
    if (answer instanceof Error) return Promise.reject(answer.message);
    return Promise.resolve(typeof answer === 'function' ? answer(args) : answer ?? null);
  };
  Object.defineProperty(window, 'PageBridge', { value: Object.freeze({ callCommand }) });
  const internals = {
    callCommand,
    addListener: (id, h) => handlers.set(id, h),
    removeListener: (id) => handlers.delete(id),
  };
  const core = window.eval(scripts[0]);
  core(internals);
  for (const text of scripts.slice(1)) window.eval(text);
  return { window, calls, handlers };
}
