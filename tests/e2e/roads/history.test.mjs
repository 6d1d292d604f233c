// Pages of the remote application that traverse the window's session history back to its first
// entry, the wrapper page: the window comes back to the sign-in page each time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, withProgram, screenshot, waitFor } from './harness.mjs';
import { goesBackToFirstEntry, probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';
const BOOT_DEADLINE_MS = 30000;

for (const times of [1, 4]) {
  test(`a sign-in page that goes back to the first entry ${times} time(s) is shown again each time`,
    { skip, timeout: 60000 + times * BOOT_DEADLINE_MS },
    // The update check never answers, so each boot navigates only at the check's cap, once the
    // wrapper page has long finished loading: a navigation made while it still loads would
    // replace its history entry instead of adding one.
    () => withProgram({ update: { hang: true }, loginHtml: goesBackToFirstEntry(times) }, async ({ display, remote }) => {
      await waitFor('the first sign-in page', () => probes(remote, 'visit').length >= 1, { timeoutMs: 45000 });
      for (let visit = 2; visit <= times + 1; visit += 1) {
        await waitFor(`sign-in page ${visit}, back from the wrapper page`,
          () => probes(remote, 'visit').length >= visit, { timeoutMs: BOOT_DEADLINE_MS });
      }
      // Each visit stands two entries deep (the wrapper page, then the sign-in page): a return
      // to the wrapper page leaves no forward entries behind.
      assert.deepEqual(probes(remote, 'visit'), Array.from({ length: times + 1 }, (_, i) => `${i + 1}.2`));
      // The launch and every return checked for an update, as each start of the page does.
      assert.equal(remote.updateRequests.length, times + 1, JSON.stringify(remote.updateRequests));
      await screenshot(display, `history-back-${times}`);
    }));
}
