// Small helpers for browser tests of the map page: open a world as the World
// panel does, wait until the surface tiles are all asked for and drawn, and
// read what the surface tiles show.

/** Opens a world's level.dat as the World panel does (read, then shown); waits for the map. */
export async function showWorld(page, levelDat) {
  await page.waitForFunction(() => window.quillmere?.store);
  await page.evaluate(async (levelDat) => {
    const app = window.quillmere;
    const data = await app.source.readLevelDat(levelDat);
    app.store.dispatch({ type: "SET_SEED", path: levelDat, data });
  }, levelDat);
  await page.waitForFunction((levelDat) => window.quillmere.map() && window.quillmere.store.getState().world.levelDatPath === levelDat, levelDat);
}

/** Waits until the surface layer is on the map and no surface tile is queued, asked for or being decoded. */
export function surfaceIdle(page) {
  return page.waitForFunction(() => {
    const work = window.quillmere.work;
    const q = work.chunk.snapshot();
    return window.quillmere.map().layer("surface") !== null && q.active + q.pending === 0 && work.stats.decodesInFlight === 0;
  });
}

/**
 * In the page: the surface tiles on the map, as "x,y,z" → a fingerprint of
 * their pixels (count of opaque pixels and a sum over the colours), and the
 * opaque pixels in all. With `want` (the `tiles` of an earlier answer) it
 * answers false until exactly those tiles are drawn, so it serves as a wait:
 * page.waitForFunction(drawnSurface, tiles); with "any", until some pixel is
 * drawn. Pass to page.evaluate.
 */
export function drawnSurface(want = null) {
  const tiles = {};
  let opaque = 0;
  const layer = window.quillmere.map().layer("surface");
  for (const { canvas, coords } of layer ? layer.canvases.values() : []) {
    const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    let sum = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i + 3] === 0) continue;
      n++;
      sum = (sum * 31 + d[i] * 65536 + d[i + 1] * 256 + d[i + 2] + i) % 2147483647;
    }
    tiles[`${coords.x},${coords.y},${coords.z}`] = `${n}:${sum}`;
    opaque += n;
  }
  if (want === null) return { tiles, opaque };
  if (want === "any") return opaque > 0;
  const keys = Object.keys(want);
  return keys.length === Object.keys(tiles).length && keys.every((k) => tiles[k] === want[k]);
}

/**
 * In the page: the surface tiles on the map, as "x,y,z" → their RGBA pixels in
 * base64 (for reports of which pixels differ). Pass to page.evaluate.
 */
export function surfacePixels() {
  const tiles = {};
  const layer = window.quillmere.map().layer("surface");
  for (const { canvas, coords } of layer ? layer.canvases.values() : []) {
    const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode(...d.subarray(i, i + 8192));
    tiles[`${coords.x},${coords.y},${coords.z}`] = btoa(s);
  }
  return tiles;
}

/**
 * Node side: how two answers of `surfacePixels` differ, one line per tile that
 * differs ("x,y,z: N of M pixels differ", or that a tile is missing on one side).
 */
export function surfaceDifferences(actual, expected) {
  const lines = [];
  for (const k of new Set([...Object.keys(actual), ...Object.keys(expected)])) {
    if (!(k in actual) || !(k in expected)) {
      lines.push(`${k}: only on the ${k in actual ? "live" : "fresh"} page`);
      continue;
    }
    const a = Buffer.from(actual[k], "base64");
    const b = Buffer.from(expected[k], "base64");
    let differ = 0;
    let blankHere = 0;
    for (let i = 0; i < Math.max(a.length, b.length); i += 4) {
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
        differ++;
        if (a[i + 3] === 0) blankHere++;
      }
    }
    if (differ > 0) lines.push(`${k}: ${differ} of ${b.length / 4} pixels differ (${blankHere} of them blank on the live page)`);
  }
  return lines;
}

/**
 * In the page: starts watching the surface tiles once per animation frame (what
 * the screen shows). A tile that has shown a picture and later shows none is
 * recorded in `window.blankTiles` ("x,y,z" and the time), and so is every frame
 * without a surface layer once a tile had a picture. `stopWatchingTiles` ends it.
 */
export function watchTilesForBlanks() {
  const seen = new Set();
  window.blankTiles = [];
  window.tileSamples = 0;
  let on = true;
  const t0 = performance.now();
  const frame = () => {
    if (!on) return;
    window.tileSamples++;
    const layer = window.quillmere.map().layer("surface");
    if (!layer && seen.size > 0) window.blankTiles.push(`no surface layer at ${Math.round(performance.now() - t0)} ms`);
    for (const { canvas, coords } of layer ? layer.canvases.values() : []) {
      const k = `${coords.x},${coords.y},${coords.z}`;
      const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let picture = false;
      for (let i = 3; i < d.length; i += 4) {
        if (d[i] !== 0) {
          picture = true;
          break;
        }
      }
      if (picture) seen.add(k);
      else if (seen.has(k)) window.blankTiles.push(`${k} blank at ${Math.round(performance.now() - t0)} ms`);
    }
    requestAnimationFrame(frame);
  };
  window.stopWatchingTiles = () => {
    on = false;
    return { blanks: window.blankTiles, samples: window.tileSamples, tilesWithPictures: seen.size };
  };
  requestAnimationFrame(frame);
}
