#!/usr/bin/env node
// The bundled demo remote application on http://localhost:3000, built on the fake remote
// application of the tests: sign-in page, calendar, health and monitoring paths. It prints each
// beacon as it arrives and each page that the window has painted ("shown: Sign in").
import { startFakeRemote } from '../tests/servers/fake-remote.mjs';
import { SIGN_IN, CALENDAR } from './pages.mjs';

const port = Number(process.env.PORT ?? 3000);
const remote = await startFakeRemote({
  port,
  host: '127.0.0.1',
  config: {
    loginHtml: SIGN_IN,
    pages: { '/calendar': { status: 200, contentType: 'text/html; charset=utf-8', body: CALENDAR } },
  },
});

function describe(beacon) {
  const json = beacon.json;
  if (!json) return beacon.body;
  const context = json.request_context ?? {};
  const device = context.device_id === undefined ? '' : ` device ${context.device_id}`;
  return `${json.error_type} (${json.severity})${device}`;
}

let beaconsShown = 0;
let requestsSeen = 0;
setInterval(() => {
  for (const beacon of remote.beacons.slice(beaconsShown)) console.log(`beacon: ${describe(beacon)}`);
  beaconsShown = remote.beacons.length;
  for (const request of remote.requests.slice(requestsSeen)) {
    const shown = /^\/demo\/shown\/([^?]*)/.exec(request.path);
    if (shown) console.log(`shown: ${decodeURIComponent(shown[1])}`);
  }
  requestsSeen = remote.requests.length;
}, 100);
console.log(`demo remote application on http://localhost:${port}/login`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    await remote.close();
    process.exit(0);
  });
}
