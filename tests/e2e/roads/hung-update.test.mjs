// The road of a launch whose update endpoint never answers: the wrapper page's check and many
// more from the remote page wait on the network, and the page's store and open-in-browser calls
// still answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, withProgram, waitFor } from './harness.mjs';
import { CHECKS_PILE_UP, probes } from './pages.mjs';

const skip = !inNamespace && 'runs inside the hermetic namespace (scripts/e2e.sh)';

test('hung update checks leave the store and open-in-browser calls answering', { skip, timeout: 120000 },
  () => withProgram({ update: { hang: true }, loginHtml: CHECKS_PILE_UP }, async ({ remote }) => {
    await waitFor('the page to start its checks', () => probes(remote, 'checks').length, { timeoutMs: 60000 });
    const [stored] = await waitFor('the store call to answer',
      () => probes(remote, 'store').length && probes(remote, 'store'), { timeoutMs: 30000 });
    assert.equal(stored, 'ok 3');
    const [opened] = await waitFor('the open-in-browser call to answer',
      () => probes(remote, 'open').length && probes(remote, 'open'), { timeoutMs: 30000 });
    // Whether a browser exists in the namespace does not matter; the call has answered.
    assert.match(opened, /^(ok null|error .+)$/);
    // The launch check and the page's own checks all reach the endpoint, and wait there.
    await waitFor('every check to reach the endpoint', () => remote.updateRequests.length >= 65,
      { timeoutMs: 30000 });
  }));
