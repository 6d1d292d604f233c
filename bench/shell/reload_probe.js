// Page-memory benchmark probe, added as the last page script of its builds: once the local page
// has loaded, reports the load's number to the benchmark and loads the page again when told to.
(function () {
  'use strict';
  if (location.protocol !== '@TESSORA_LOCAL_SCHEME@:' || window.__benchReloadProbe) return;
  window.__benchReloadProbe = true;
  var key = '__bench_loads';
  addEventListener('load', function () {
    var loads = Number(sessionStorage.getItem(key) || 0) + 1;
    sessionStorage.setItem(key, String(loads));
    fetch('http://127.0.0.1:39124/loaded/' + loads, { cache: 'no-store' })
      .then(function (answer) { return answer.text(); })
      .then(function (next) { if (next === 'again') location.reload(); });
  });
})();
