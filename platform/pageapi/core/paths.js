// Folders of the computer and path texts. The shell answers; nothing here touches a file.
function pathsModule(kit) {
  var call = kit.call;
  // Names of the folders that directory() knows. The "app" ones are the application's own, under
  // its identifier; "executable" is the user's folder of programs, "resource" the program's own.
  var DIRECTORIES = Object.freeze([
    'home', 'config', 'data', 'localData', 'cache', 'runtime', 'temp', 'executable', 'resource',
    'font', 'desktop', 'document', 'download', 'audio', 'picture', 'public', 'template', 'video',
    'appConfig', 'appData', 'appLocalData', 'appCache', 'appLog',
  ]);
  function texts(parts) { return Array.prototype.map.call(parts, String); }

  return {
    DIRECTORIES: DIRECTORIES,
    // The folder's absolute path, with an optional relative path inside it joined to it.
    directory: function (name, path) {
      var args = { directory: String(name) };
      if (path !== undefined) args.path = String(path);
      return call('path/resolve_directory', args);
    },
    join: function () { return call('path/join', { paths: texts(arguments) }); },
    // An absolute path from the parts, right to left, as a shell would.
    resolve: function () { return call('path/resolve', { paths: texts(arguments) }); },
    normalize: function (path) { return call('path/normalize', { path: String(path) }); },
    dirname: function (path) { return call('path/dirname', { path: String(path) }); },
    // The extension without its dot.
    extname: function (path) { return call('path/extname', { path: String(path) }); },
    // The last part of the path, without the extension when one is given and matches.
    basename: function (path, ext) {
      var args = { path: String(path) };
      if (ext !== undefined) args.ext = String(ext);
      return call('path/basename', args);
    },
    isAbsolute: function (path) { return call('path/is_absolute', { path: String(path) }); },
  };
}
