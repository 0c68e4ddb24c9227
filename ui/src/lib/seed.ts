// Seeds: signed 64-bit integers kept as BigInt (or decimal text) from end to
// end; they are split into two signed 32-bit halves only for commands.

const INT64_MIN = -(1n << 63n);
const INT64_MAX = (1n << 63n) - 1n;

/** The game's String.hashCode: h = 31 × h + c over UTF-16 code units, as a signed 32-bit integer. */
export function javaStringHash(text: string): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(31, h) + text.charCodeAt(i)) | 0;
  return h;
}

/** Reads a signed 64-bit integer written in decimal (optional sign) or "0x" hexadecimal; null when it is none. */
export function parseInt64(text: string): bigint | null {
  const m = /^([+-]?)(0[xX][0-9a-fA-F]+|[0-9]+)$/.exec(text);
  if (!m) return null;
  let value = BigInt(m[2]);
  if (m[1] === "-") value = -value;
  if (value < INT64_MIN || value > INT64_MAX) return null;
  return value;
}

/**
 * The seed a user typed: the trimmed text as a 64-bit integer, else the Java
 * string hash of the trimmed text; null for an empty text.
 */
export function parseSeedText(text: string): bigint | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  return parseInt64(trimmed) ?? BigInt(javaStringHash(trimmed));
}

/** A seed from the program (a decimal text) or from the page; null when it is not a 64-bit integer. */
export function toSeed(value: unknown): bigint | null {
  if (typeof value === "bigint") return value >= INT64_MIN && value <= INT64_MAX ? value : null;
  if (typeof value === "string") return parseInt64(value.trim());
  if (typeof value === "number" && Number.isSafeInteger(value)) return BigInt(value);
  return null;
}

export interface SeedHalves {
  seedLow: number;
  seedHigh: number;
}

/** The two signed 32-bit halves sent to commands: low 32 bits, and the seed shifted right by 32. */
export function seedHalves(seed: bigint): SeedHalves {
  return {
    seedLow: Number(BigInt.asIntN(32, seed)),
    seedHigh: Number(BigInt.asIntN(32, seed >> 32n)),
  };
}

/** The seed written as in storage keys: lower-case hexadecimal, "-" + magnitude for a negative seed. */
export function seedHexKey(seed: bigint): string {
  return seed < 0n ? "-" + (-seed).toString(16) : seed.toString(16);
}

/** 64 random bits from the cryptographic source, read as a signed integer. */
export function randomSeed(): bigint {
  const words = crypto.getRandomValues(new Uint32Array(2));
  return BigInt.asIntN(64, (BigInt(words[0]) << 32n) | BigInt(words[1]));
}
