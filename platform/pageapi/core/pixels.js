// Device pixels: sizes and positions in logical pixels (what CSS sees) or physical pixels (what
// the screen has); scale is the window's scale factor (window "scaleFactor").
function pixelsModule() {
  function check(name, value) {
    if (typeof value !== 'number' || !isFinite(value)) throw new TypeError(name + ' must be a finite number');
    return value;
  }
  function checkScale(scale) {
    if (typeof scale !== 'number' || !(scale > 0)) throw new TypeError('the scale factor must be a positive number');
    return scale;
  }

  function LogicalSize(width, height) { this.kind = 'logical'; this.width = check('width', width); this.height = check('height', height); }
  LogicalSize.prototype.toPhysical = function (scale) {
    checkScale(scale);
    return new PhysicalSize(Math.round(this.width * scale), Math.round(this.height * scale));
  };
  LogicalSize.prototype.toLogical = function () { return this; };

  function PhysicalSize(width, height) { this.kind = 'physical'; this.width = check('width', width); this.height = check('height', height); }
  PhysicalSize.prototype.toLogical = function (scale) {
    checkScale(scale);
    return new LogicalSize(this.width / scale, this.height / scale);
  };
  PhysicalSize.prototype.toPhysical = function () { return this; };

  function LogicalPosition(x, y) { this.kind = 'logical'; this.x = check('x', x); this.y = check('y', y); }
  LogicalPosition.prototype.toPhysical = function (scale) {
    checkScale(scale);
    return new PhysicalPosition(Math.round(this.x * scale), Math.round(this.y * scale));
  };
  LogicalPosition.prototype.toLogical = function () { return this; };

  function PhysicalPosition(x, y) { this.kind = 'physical'; this.x = check('x', x); this.y = check('y', y); }
  PhysicalPosition.prototype.toLogical = function (scale) {
    checkScale(scale);
    return new LogicalPosition(this.x / scale, this.y / scale);
  };
  PhysicalPosition.prototype.toPhysical = function () { return this; };

  // The shell answers sizes and positions in physical pixels.
  function sizeFrom(answer) { return answer === null ? null : new PhysicalSize(answer.width, answer.height); }
  function positionFrom(answer) { return answer === null ? null : new PhysicalPosition(answer.x, answer.y); }

  return {
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition,
    sizeFrom: sizeFrom,
    positionFrom: positionFrom,
  };
}
