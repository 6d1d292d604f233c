// The shell plugin's page API, and links that target a new window opened in the system browser.
(function () {
  'use strict';
  try {
    if (typeof window.PageApi !== 'object' || !window.PageApi) return;
    var call = window.PageBridge.callCommand;
    function open(url) { return call('shell/open', { path: String(url) }); }
    window.PageApi.shell = Object.freeze({ open: open });

    var OPENABLE = /^(https?:\/\/|mailto:|tel:)/i;
    var SAME_WINDOW = ['', '_self', '_parent', '_top'];

    // The link's own target, or else the document's first <base target>.
    function targetOf(link) {
      if (link.hasAttribute('target')) return link.getAttribute('target');
      var base = document.querySelector('base[target]');
      return base ? base.getAttribute('target') : '';
    }

    // A target opens a new window unless it means this window or names a frame of this page.
    function opensNewWindow(link) {
      var target = targetOf(link);
      if (SAME_WINDOW.indexOf(target.toLowerCase()) !== -1) return false;
      if (target.toLowerCase() === '_blank') return true;
      var frames = document.querySelectorAll('iframe[name], frame[name]');
      for (var i = 0; i < frames.length; i++) {
        if (frames[i].getAttribute('name') === target) return false;
      }
      return true;
    }
    document.addEventListener('click', function (event) {
      try {
        if (event.defaultPrevented || event.button !== 0) return;
        var node = event.target;
        while (node && !(node.tagName === 'A' || node.tagName === 'AREA')) node = node.parentElement;
        if (!node || !node.href) return;
        if (!opensNewWindow(node)) return;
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
