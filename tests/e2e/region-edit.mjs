// A small test helper that edits one chunk of a Java region file in place:
// reads the chunk's NBT (big-endian, zlib or gzip), hands it to a callback,
// and writes it back zlib-compressed into fresh sectors at the end of the
// file. Only ever used on copies of test worlds in a temporary folder.

import { readFileSync, writeFileSync } from "node:fs";
import { deflateSync, gunzipSync, inflateSync } from "node:zlib";

export const TAG = { End: 0, Byte: 1, Short: 2, Int: 3, Long: 4, Float: 5, Double: 6, ByteArray: 7, String: 8, List: 9, Compound: 10, IntArray: 11, LongArray: 12 };

// Values are { type, value }: a compound's value is a Map of name → value, a list's { elementType, items }.
function readPayload(buf, at, type) {
  switch (type) {
    case TAG.Byte:
      return [buf.readInt8(at), at + 1];
    case TAG.Short:
      return [buf.readInt16BE(at), at + 2];
    case TAG.Int:
      return [buf.readInt32BE(at), at + 4];
    case TAG.Long:
      return [buf.readBigInt64BE(at), at + 8];
    case TAG.Float:
      return [buf.readFloatBE(at), at + 4];
    case TAG.Double:
      return [buf.readDoubleBE(at), at + 8];
    case TAG.ByteArray: {
      const n = buf.readInt32BE(at);
      return [Buffer.from(buf.subarray(at + 4, at + 4 + n)), at + 4 + n];
    }
    case TAG.String: {
      const n = buf.readUInt16BE(at);
      return [buf.toString("utf8", at + 2, at + 2 + n), at + 2 + n];
    }
    case TAG.List: {
      const elementType = buf.readInt8(at);
      const n = buf.readInt32BE(at + 1);
      let p = at + 5;
      const items = [];
      for (let i = 0; i < n; i++) {
        const [v, q] = readPayload(buf, p, elementType);
        items.push({ type: elementType, value: v });
        p = q;
      }
      return [{ elementType, items }, p];
    }
    case TAG.Compound: {
      const map = new Map();
      let p = at;
      for (;;) {
        const t = buf.readInt8(p);
        if (t === TAG.End) return [map, p + 1];
        const n = buf.readUInt16BE(p + 1);
        const name = buf.toString("utf8", p + 3, p + 3 + n);
        const [v, q] = readPayload(buf, p + 3 + n, t);
        map.set(name, { type: t, value: v });
        p = q;
      }
    }
    case TAG.IntArray:
    case TAG.LongArray: {
      const n = buf.readInt32BE(at);
      const size = type === TAG.IntArray ? 4 : 8;
      return [Buffer.from(buf.subarray(at + 4, at + 4 + n * size)), at + 4 + n * size];
    }
    default:
      throw new Error(`unknown NBT tag ${type} at ${at}`);
  }
}

function writePayload(out, type, value) {
  const b = (n) => Buffer.alloc(n);
  switch (type) {
    case TAG.Byte: {
      const x = b(1);
      x.writeInt8(value);
      return out.push(x);
    }
    case TAG.Short: {
      const x = b(2);
      x.writeInt16BE(value);
      return out.push(x);
    }
    case TAG.Int: {
      const x = b(4);
      x.writeInt32BE(value);
      return out.push(x);
    }
    case TAG.Long: {
      const x = b(8);
      x.writeBigInt64BE(value);
      return out.push(x);
    }
    case TAG.Float: {
      const x = b(4);
      x.writeFloatBE(value);
      return out.push(x);
    }
    case TAG.Double: {
      const x = b(8);
      x.writeDoubleBE(value);
      return out.push(x);
    }
    case TAG.ByteArray:
    case TAG.IntArray:
    case TAG.LongArray: {
      const x = b(4);
      x.writeInt32BE(type === TAG.ByteArray ? value.length : value.length / (type === TAG.IntArray ? 4 : 8));
      return out.push(x, value);
    }
    case TAG.String: {
      const s = Buffer.from(value, "utf8");
      const x = b(2);
      x.writeUInt16BE(s.length);
      return out.push(x, s);
    }
    case TAG.List: {
      const x = b(5);
      x.writeInt8(value.elementType, 0);
      x.writeInt32BE(value.items.length, 1);
      out.push(x);
      for (const it of value.items) writePayload(out, value.elementType, it.value);
      return;
    }
    case TAG.Compound: {
      for (const [name, v] of value) {
        const n = Buffer.from(name, "utf8");
        const x = b(3);
        x.writeInt8(v.type, 0);
        x.writeUInt16BE(n.length, 1);
        out.push(x, n);
        writePayload(out, v.type, v.value);
      }
      return out.push(Buffer.from([TAG.End]));
    }
    default:
      throw new Error(`unknown NBT tag ${type}`);
  }
}

export function readNbt(buf) {
  const type = buf.readInt8(0);
  const n = buf.readUInt16BE(1);
  const name = buf.toString("utf8", 3, 3 + n);
  const [value] = readPayload(buf, 3 + n, type);
  return { name, root: { type, value } };
}

export function writeNbt({ name, root }) {
  const out = [];
  const n = Buffer.from(name, "utf8");
  const head = Buffer.alloc(3);
  head.writeInt8(root.type, 0);
  head.writeUInt16BE(n.length, 1);
  out.push(head, n);
  writePayload(out, root.type, root.value);
  return Buffer.concat(out);
}

// Small builders for the values a test adds.
export const nbt = {
  byte: (v) => ({ type: TAG.Byte, value: v }),
  int: (v) => ({ type: TAG.Int, value: v }),
  string: (v) => ({ type: TAG.String, value: v }),
  compound: (entries) => ({ type: TAG.Compound, value: new Map(Object.entries(entries)) }),
  list: (elementType, items) => ({ type: TAG.List, value: { elementType, items } }),
};

/** Reads chunk (cx, cz) of a region file, lets `edit` change its root compound, and writes it back. */
export function editChunk(regionPath, cx, cz, edit) {
  const file = readFileSync(regionPath);
  const index = (cx & 31) + (cz & 31) * 32;
  const entry = file.readUInt32BE(index * 4);
  const sector = entry >>> 8;
  if (sector === 0) throw new Error(`chunk ${cx}, ${cz} is not in ${regionPath}`);
  const at = sector * 4096;
  const length = file.readUInt32BE(at);
  const compression = file.readUInt8(at + 4);
  const payload = file.subarray(at + 5, at + 4 + length);
  const raw = compression === 1 ? gunzipSync(payload) : compression === 2 ? inflateSync(payload) : Buffer.from(payload);
  const tree = readNbt(raw);
  edit(tree.root.value);
  const packed = deflateSync(writeNbt(tree));
  const head = Buffer.alloc(5);
  head.writeUInt32BE(packed.length + 1);
  head.writeUInt8(2, 4);
  const body = Buffer.concat([head, packed]);
  const sectors = Math.ceil(body.length / 4096);
  const start = Math.ceil(file.length / 4096);
  const out = Buffer.alloc(start * 4096 + sectors * 4096);
  file.copy(out);
  body.copy(out, start * 4096);
  out.writeUInt32BE(((start << 8) | sectors) >>> 0, index * 4);
  writeFileSync(regionPath, out);
}
