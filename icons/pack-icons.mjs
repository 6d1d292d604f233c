// Packs rendered PNGs of the monogram into the two container formats the bundle needs:
//   node pack-icons.mjs ico <out.ico> <size>:<file.png|file.rgba> ...
//   node pack-icons.mjs icns <out.icns> <type>:<file.png> ...
// An ".rgba" input is raw 8-bit RGBA, top row first; it becomes a 32-bit BMP entry with alpha
// (the form every icon loader reads). A ".png" input is stored as PNG as it is.
import { readFileSync, writeFileSync } from 'node:fs';

function bmpEntry(rgba, size) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8); // colour rows plus the AND mask rows
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  header.writeUInt32LE(0, 16); // BI_RGB
  header.writeUInt32LE(size * size * 4, 20);
  const pixels = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y += 1) {
    const src = (size - 1 - y) * size * 4; // BMP rows run bottom-up
    for (let x = 0; x < size; x += 1) {
      const s = src + x * 4;
      const d = (y * size + x) * 4;
      pixels[d] = rgba[s + 2];
      pixels[d + 1] = rgba[s + 1];
      pixels[d + 2] = rgba[s];
      pixels[d + 3] = rgba[s + 3];
    }
  }
  const maskRow = Math.ceil(size / 32) * 4;
  const mask = Buffer.alloc(maskRow * size);
  for (let y = 0; y < size; y += 1) {
    const src = (size - 1 - y) * size * 4;
    for (let x = 0; x < size; x += 1) {
      if (rgba[src + x * 4 + 3] === 0) mask[y * maskRow + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return Buffer.concat([header, pixels, mask]);
}

function packIco(out, inputs) {
  const images = inputs.map((entry) => {
    const [sizeText, file] = entry.split(':');
    const size = Number(sizeText);
    const raw = readFileSync(file);
    if (file.endsWith('.rgba')) {
      if (raw.length !== size * size * 4) throw new Error(`${file}: not ${size}x${size} RGBA`);
      return { size, data: bmpEntry(raw, size) };
    }
    return { size, data: raw };
  });
  const dir = Buffer.alloc(6 + 16 * images.length);
  dir.writeUInt16LE(0, 0);
  dir.writeUInt16LE(1, 2);
  dir.writeUInt16LE(images.length, 4);
  let offset = dir.length;
  images.forEach((img, i) => {
    const e = 6 + 16 * i;
    dir.writeUInt8(img.size >= 256 ? 0 : img.size, e);
    dir.writeUInt8(img.size >= 256 ? 0 : img.size, e + 1);
    dir.writeUInt8(0, e + 2);
    dir.writeUInt8(0, e + 3);
    dir.writeUInt16LE(1, e + 4);
    dir.writeUInt16LE(32, e + 6);
    dir.writeUInt32LE(img.data.length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += img.data.length;
  });
  writeFileSync(out, Buffer.concat([dir, ...images.map((img) => img.data)]));
}

function packIcns(out, inputs) {
  const entries = inputs.map((entry) => {
    const [type, file] = entry.split(':');
    if (type.length !== 4) throw new Error(`bad icns type ${type}`);
    const data = readFileSync(file);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'latin1');
    head.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([head, data]);
  });
  const body = Buffer.concat(entries);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'latin1');
  head.writeUInt32BE(body.length + 8, 4);
  writeFileSync(out, Buffer.concat([head, body]));
}

const [kind, out, ...inputs] = process.argv.slice(2);
if (kind === 'ico') packIco(out, inputs);
else if (kind === 'icns') packIcns(out, inputs);
else {
  console.error('usage: pack-icons.mjs ico|icns <out> <entries...>');
  process.exit(2);
}
