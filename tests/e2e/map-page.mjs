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
