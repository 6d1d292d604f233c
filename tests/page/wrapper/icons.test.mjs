// The committed bundle icons: sizes and container layouts that icon loaders rely on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoDir } from '../../support/web-files.mjs';

const icon = (name) => readFileSync(join(repoDir, 'icons', name));
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function pngSize(buf) {
  assert.ok(buf.subarray(0, 8).equals(PNG_SIGNATURE), 'PNG signature');
  assert.equal(buf.toString('latin1', 12, 16), 'IHDR');
  return [buf.readUInt32BE(16), buf.readUInt32BE(20), buf[24], buf[25]]; // width, height, depth, colour type
}

test('PNG icons: sizes, 8-bit RGBA', () => {
  for (const [name, size] of [
    ['32x32.png', 32],
    ['128x128.png', 128],
    ['128x128@2x.png', 256],
  ]) {
    assert.deepEqual(pngSize(icon(name)), [size, size, 8, 6], name);
  }
});

test('icon.ico: 16, 24, 32, 48, 64 as 32-bit BMP with alpha, 256 as PNG', () => {
  const ico = icon('icon.ico');
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1]);
  const count = ico.readUInt16LE(4);
  const entries = [];
  for (let i = 0; i < count; i += 1) {
    const e = 6 + 16 * i;
    const size = ico[e] || 256;
    const [bytes, offset] = [ico.readUInt32LE(e + 8), ico.readUInt32LE(e + 12)];
    assert.equal(ico.readUInt16LE(e + 6), 32);
    assert.ok(offset + bytes <= ico.length);
    const data = ico.subarray(offset, offset + bytes);
    if (data.subarray(0, 8).equals(PNG_SIGNATURE)) {
      entries.push([size, 'png']);
      assert.deepEqual(pngSize(data).slice(0, 2), [size, size]);
      continue;
    }
    // BITMAPINFOHEADER: width, doubled height (colour and mask), 32 bits per pixel, no compression.
    assert.deepEqual([data.readUInt32LE(0), data.readInt32LE(4), data.readInt32LE(8), data.readUInt16LE(14), data.readUInt32LE(16)], [40, size, size * 2, 32, 0]);
    const pixels = data.subarray(40, 40 + size * size * 4);
    const alphas = new Set();
    for (let p = 3; p < pixels.length; p += 4) alphas.add(pixels[p]);
    assert.ok(alphas.has(0) && alphas.has(255), `${size}: transparent and opaque pixels`);
    entries.push([size, 'bmp']);
  }
  assert.deepEqual(entries, [
    [16, 'bmp'],
    [24, 'bmp'],
    [32, 'bmp'],
    [48, 'bmp'],
    [64, 'bmp'],
    [256, 'png'],
  ]);
});

test('icon.icns: header, total length and PNG entries', () => {
  const icns = icon('icon.icns');
  assert.equal(icns.toString('latin1', 0, 4), 'icns');
  assert.equal(icns.readUInt32BE(4), icns.length);
  const types = [];
  for (let at = 8; at < icns.length; ) {
    const type = icns.toString('latin1', at, at + 4);
    const length = icns.readUInt32BE(at + 4);
    pngSize(icns.subarray(at + 8, at + length));
    types.push(type);
    at += length;
  }
  assert.deepEqual(types, ['icp4', 'icp5', 'icp6', 'ic07', 'ic08', 'ic09']);
});
