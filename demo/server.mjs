#!/usr/bin/env node
// The bundled demo remote application on http://localhost:3000, built on the fake remote
// application of the tests: sign-in page, calendar, health and monitoring paths (beacons are
// printed as they arrive).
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
let shown = 0;
setInterval(() => {
  for (const beacon of remote.beacons.slice(shown)) {
    console.log(`beacon: ${beacon.json?.error_type ?? beacon.body}`);
  }
  shown = remote.beacons.length;
}, 500);
console.log(`demo remote application on http://localhost:${port}/login`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    await remote.close();
    process.exit(0);
  });
}
