// Images that the shell holds for the page (window icons, menu icons), by resource id.
function imagesModule(kit) {
  var call = kit.call;

  // The bridge carries JSON, so bytes travel as an array of numbers.
  function byteArray(bytes) {
    if (Object.prototype.toString.call(bytes) === '[object ArrayBuffer]') bytes = new Uint8Array(bytes);
    if (ArrayBuffer.isView(bytes)) bytes = new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (!bytes || typeof bytes.length !== 'number') throw new TypeError('image bytes must be an array or a typed array');
    return Array.prototype.slice.call(bytes);
  }

  function Image(rid) { kit.Resource.call(this, rid); }
  Image.prototype = Object.create(kit.Resource.prototype);
  Image.prototype.constructor = Image;
  // RGBA pixels, 4 bytes a pixel, top row first, as a Uint8Array.
  Image.prototype.rgba = function () {
    return call('image/rgba', { rid: this.rid }).then(function (bytes) { return new Uint8Array(bytes); });
  };
  // { width, height } in pixels.
  Image.prototype.size = function () { return call('image/size', { rid: this.rid }); };

  function made(rid) { return new Image(rid); }

  return {
    Image: Image,
    // From RGBA pixels of the given size.
    fromRgba: function (rgba, width, height) {
      try {
        return call('image/new', { rgba: byteArray(rgba), width: width, height: height }).then(made);
      } catch (error) {
        return Promise.reject(String(error));
      }
    },
    // From the bytes of a PNG or ICO file.
    fromBytes: function (bytes) {
      try {
        return call('image/from_bytes', { bytes: byteArray(bytes) }).then(made);
      } catch (error) {
        return Promise.reject(String(error));
      }
    },
    // From an image file on the computer.
    fromPath: function (path) { return call('image/from_path', { path: String(path) }).then(made); },
  };
}
