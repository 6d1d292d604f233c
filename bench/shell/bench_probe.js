// Benchmark probe, added as the last page script of the benchmark builds: reports the first
// paint of the local page, when its first bridge call was answered, the mean round trip of 1000
// sequential calls and the mean time 100 concurrent calls take together.
(function () {
  'use strict';
  if (location.protocol !== '@TESSORA_LOCAL_SCHEME@:' || window.__benchProbe) return;
  window.__benchProbe = true;
  var now = function () { return performance.timeOrigin + performance.now(); };
  // A beacon survives the wrapper page moving on to the remote application.
  var post = function (record) {
    navigator.sendBeacon('http://127.0.0.1:39123/bench', JSON.stringify(record));
  };
  var call = window.PageBridge
    ? function () { return window.PageBridge.callCommand('app/version'); }
    : function () { return window.webkit.messageHandlers.bench.postMessage('app/version'); };
  requestAnimationFrame(function () {
    requestAnimationFrame(function () { post({ paint: now() }); });
  });
  call().then(async function () {
    var firstCall = now();
    var sequential = 1000;
    var start = performance.now();
    for (var i = 0; i < sequential; i++) await call();
    var sequentialMs = (performance.now() - start) / sequential;
    // The page's clock ticks in whole milliseconds and a batch takes a few: the batch is timed
    // over 20 batches in a row, so the tick is a small part of the figure.
    var concurrent = 100;
    var batches = 20;
    start = performance.now();
    for (var b = 0; b < batches; b++) {
      var calls = [];
      for (var j = 0; j < concurrent; j++) calls.push(call());
      await Promise.all(calls);
    }
    var concurrentMs = (performance.now() - start) / batches;
    post({ firstCall: firstCall, roundTripMs: sequentialMs, concurrentMs: concurrentMs });
  });
})();
