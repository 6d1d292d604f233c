// The road of a launch whose update endpoint never answers: the wrapper page's check and many
// more from the remote page wait on the network, and the page's store and open-in-browser calls
// still answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inNamespace, withProgram, waitFor } from './harness.mjs';
import { CHECKS_PILE_UP, EXIT_WHILE_CHECKS_HANG, probes } from './pages.mjs';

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

test('a page that leaves the program while checks hang ends it with its status, not a crash',
  { skip, timeout: 120000 },
  () => withProgram({
    update: { hang: true },
    loginHtml: EXIT_WHILE_CHECKS_HANG,
    pages: { '/leave-now': { status: 200, body: 'go', contentType: 'text/plain', hold: true } },
  }, async ({ remote, program }) => {
    await waitFor('the checks to reach the endpoint', () => remote.updateRequests.length >= 17,
      { timeoutMs: 60000 });
    remote.configure({ pages: { '/leave-now': { status: 200, body: 'go', contentType: 'text/plain' } } });
    const { code, signal } = await program.exited;
    assert.deepEqual({ code, signal }, { code: 9, signal: null });
  }));
