import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageWithApi } from './page-with-api.mjs';

test('each notification member reaches its command with the arguments the shell reads', async () => {
  const { window, calls } = pageWithApi({ 'notification/batch': [42, 43] });
  const n = window.PageApi.notification;
  const cases = [
    [() => n.notify('Booked'), 'notification/notify', { title: 'Booked' }],
    [() => n.notify({ title: 'Anna', body: '10:30', actionTypeId: 'booking' }), 'notification/notify',
      { title: 'Anna', body: '10:30', actionTypeId: 'booking' }],
    [() => n.batch(['A', { title: 'B', body: 'b' }]), 'notification/batch',
      { notifications: [{ title: 'A' }, { title: 'B', body: 'b' }] }],
    [() => n.getActive(), 'notification/get_active', {}],
    [() => n.getPending(), 'notification/get_pending', {}],
    [() => n.cancel(42), 'notification/cancel', { ids: [42] }],
    [() => n.cancel([42, 43]), 'notification/cancel', { ids: [42, 43] }],
    [() => n.removeActive(), 'notification/remove_active', {}],
    [() => n.removeActive([43]), 'notification/remove_active', { ids: [43] }],
    [() => n.registerActionTypes([{ id: 'booking', actions: [{ id: 'confirm', title: 'Confirm' }] }]),
      'notification/register_action_types',
      { types: [{ id: 'booking', actions: [{ id: 'confirm', title: 'Confirm' }] }] }],
  ];
  for (const [act, name, args] of cases) {
    calls.length = 0;
    await act();
    assert.deepEqual(calls, [{ name, args }], name);
  }
  await assert.rejects(n.batch('A'), (e) => e === 'batch needs an array of notifications');
});

test('onAction hands the handler what the user picked, and stopping ends both registrations once', async () => {
  const { window, calls, handlers } = pageWithApi({ 'event/listen': 5, 'notification/register_listener': 2 });
  const seen = [];
  const stop = await window.PageApi.notification.onAction((e) => seen.push(e));
  assert.deepEqual(calls, [
    { name: 'event/listen', args: { event: 'notification://action' } },
    { name: 'notification/register_listener', args: { event: 'action' } },
  ]);
  const payload = { id: 42, actionId: 'confirm', notification: { id: 42, title: 'Anna', body: '' } };
  handlers.get(5)({ event: 'notification://action', id: 5, payload });
  assert.deepEqual(seen, [payload]);
  calls.length = 0;
  await stop();
  await stop();
  assert.equal(handlers.size, 0);
  assert.deepEqual(calls, [
    { name: 'event/unlisten', args: { event: 'notification://action', eventId: 5 } },
    { name: 'notification/remove_listener', args: { id: 2 } },
  ]);
});

test('a refused listener registration leaves no event handler behind', async () => {
  const { window, handlers } = pageWithApi({
    'event/listen': 5,
    'notification/register_listener': new Error('Command notification/register_listener not allowed by ACL'),
  });
  await assert.rejects(window.PageApi.notification.onClosed(() => {}),
    (e) => e === 'Command notification/register_listener not allowed by ACL');
  assert.equal(handlers.size, 0);
  await assert.rejects(window.PageApi.notification.onClosed('not a function'),
    (e) => e === 'onClosed needs a handler function');
});
