// Marks requests to the production host as coming from the desktop shell, and from which build.
(function () {
  'use strict';
  try {
    if (window.location.origin !== 'https://@TESSORA_PRODUCTION_HOST@') return;
    document.cookie = 'tessora_app=desktop/@TESSORA_VERSION@; path=/; max-age=31536000; secure; samesite=lax';
  } catch (e) {
    // A refused cookie must never disturb the page.
  }
})();
