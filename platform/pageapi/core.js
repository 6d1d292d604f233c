// PageApi: the page side of the shell core. Evaluated by the shell right after PageBridge exists;
// it is a function of the bridge internals. Its modules are the files of core/, in the order of
// core/parts.txt, put in place of the line below when the build configures this file.
(function (internals) {
  'use strict';
@TESSORA_CORE_PAGE_API_MODULES@
})
