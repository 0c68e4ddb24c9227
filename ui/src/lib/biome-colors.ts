// The colours the program paints biome tiles with (generator biome id →
// RRGGBB), and the way back from a tile pixel to its biome: a pixel is the
// biome's colour, or that colour shaded for relief by 220/255 or 180/255 with
// each channel rounded. A colour that several biomes share names the lowest
// id among those the game still generates from 1.18 on, else the lowest id.
// Pure data and functions.

const COLORS: [number, number][] = [
  [0, 0x000070], [1, 0x8db360], [2, 0xfa9418], [3, 0x606060], [4, 0x056621], [5, 0x0b6659], [6, 0x6b752f], [7, 0x3c64f0],
  [8, 0xb41e1e], [9, 0x8080ff], [10, 0x0000ac], [11, 0x64b4ff], [12, 0xffffff], [13, 0xa0a0a0], [14, 0x9650b4], [15, 0x783c96],
  [16, 0xfade55], [17, 0xd25f12], [18, 0x22551c], [19, 0x167062], [20, 0x72789a], [21, 0x537b09], [22, 0x446607], [23, 0x304c05],
  [24, 0x070891], [25, 0x828282], [26, 0xfafaf5], [27, 0x22551c], [28, 0x3b6435], [29, 0x1d4a18], [30, 0x3a5c50], [31, 0x24352f],
  [32, 0x596651], [33, 0x454f3e], [34, 0x484848], [35, 0xbdb25f], [36, 0xa79d64], [37, 0xd94515], [38, 0xb09765], [39, 0x401109],
  [40, 0xaaaaff], [41, 0x64c864], [42, 0x3c963c], [43, 0x505096], [44, 0x0000c8], [45, 0x0000b4], [46, 0x181898], [47, 0x00328c],
  [48, 0x000078], [49, 0x0a0a55], [50, 0x181870], [129, 0xb6d052], [130, 0xd27812], [131, 0x507050], [132, 0x78aa3c],
  [133, 0x004d36], [134, 0x606a25], [140, 0xb0c0c0], [149, 0x446607], [151, 0x304c05], [155, 0x31622c], [156, 0x457341],
  [157, 0x40511a], [158, 0x24352f], [160, 0x596651], [161, 0x596651], [162, 0x505046], [163, 0xa79d64], [164, 0xa79d64],
  [165, 0xd94515], [166, 0xb09765], [167, 0x401109], [168, 0x537b09], [169, 0x386407], [170, 0x506482], [171, 0xbe3232],
  [172, 0x1aa09d], [173, 0x525252], [174, 0x785a3c], [175, 0x50a050], [177, 0xa9c770], [178, 0x326446], [179, 0xd2ebe1],
  [180, 0x64646e], [181, 0xaac8d7], [182, 0x6e5f50], [183, 0x080e18], [184, 0x38855a], [185, 0xe164a0], [186, 0xc3cdb4],
  [187, 0xc8b43c], [188, 0xeb9234],
];

export const BIOME_COLORS: ReadonlyMap<number, number> = new Map(COLORS);

/** Biome ids the game stopped generating with 1.18. */
const BEFORE_118_ONLY = new Set([13, 15, 17, 18, 19, 20, 22, 28, 31, 33, 39, 130, 133, 134, 149, 151, 156, 157, 158, 161, 162, 164, 166, 167, 169]);

/** The relief shades of a biome tile pixel, plain first. */
export const RELIEF_FACTORS = [1, 220 / 255, 180 / 255] as const;

const key = (r: number, g: number, b: number) => (r << 16) | (g << 8) | b;

/** One channel shaded as the program shades it (single precision, rounded, clamped). */
export function shadeChannel(channel: number, factor: number): number {
  return Math.min(255, Math.max(0, Math.round(Math.fround(channel * Math.fround(factor)))));
}

/** Every colour a biome pixel can have, with its biome, in the order that settles shared colours. */
const PIXELS: readonly { r: number; g: number; b: number; id: number }[] = (() => {
  const rank = (id: number) => (BEFORE_118_ONLY.has(id) ? 1000 : 0) + id;
  const ids = [...COLORS].sort((a, b) => rank(a[0]) - rank(b[0]));
  return RELIEF_FACTORS.flatMap((f) =>
    ids.map(([id, c]) => ({ r: shadeChannel((c >> 16) & 255, f), g: shadeChannel((c >> 8) & 255, f), b: shadeChannel(c & 255, f), id })),
  );
})();

const BY_PIXEL: ReadonlyMap<number, number> = (() => {
  const m = new Map<number, number>();
  for (const p of PIXELS) if (!m.has(key(p.r, p.g, p.b))) m.set(key(p.r, p.g, p.b), p.id);
  return m;
})();

/**
 * How far a channel read back from a canvas may stray: tiles are painted
 * partly transparent, and a canvas keeps its pixels premultiplied by alpha.
 */
export const PIXEL_TOLERANCE = 3;

/** The biome a biome-tile pixel shows, or −1 for a transparent or unknown colour. */
export function biomeOfPixel(r: number, g: number, b: number, a: number): number {
  if (a === 0) return -1;
  const exact = BY_PIXEL.get(key(r, g, b));
  if (exact !== undefined) return exact;
  let best = -1;
  let bestDiff = PIXEL_TOLERANCE + 1;
  for (const p of PIXELS) {
    const diff = Math.max(Math.abs(p.r - r), Math.abs(p.g - g), Math.abs(p.b - b));
    if (diff < bestDiff) {
      best = p.id;
      bestDiff = diff;
    }
  }
  return best;
}
