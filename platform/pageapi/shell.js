// The shell plugin's page API, and links that target a new window opened in the system browser.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    function open(url) { return call('shell/open', { path: String(url) }); }
    window.PageApi.shell = Object.freeze({ open: open });

    var OPENABLE = /^(https?:\/\/|mailto:|tel:)/i;
    document.addEventListener('click', function (event) {
      try {
        if (event.defaultPrevented || event.button !== 0) return;
        var node = event.target;
        while (node && !(node.tagName === 'A' || node.tagName === 'AREA')) node = node.parentElement;
        if (!node || !node.href) return;
        var target = (node.getAttribute('target') || '').toLowerCase();
        if (target !== '_blank') return;
        if (!OPENABLE.test(node.href)) return;
        event.preventDefault();
        open(node.href).catch(function () {});
      } catch (error) {
        // never break the page's own click handling
      }
    }, true);
  } catch (error) {
    // A page API that fails to attach must not break the page.
  }
})();
