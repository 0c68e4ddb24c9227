// Browser test of an exported site's viewer: the page's static build
// (build/ui-dist-static, or QM_STATIC_SITE_DIR) beside a small hand-made site
// (manifest.json with one dimension, tile PNGs, a marker file, a structure
// file, a spawn file) in a temporary folder, served by a tiny static HTTP
// server on 127.0.0.1 and opened in Debian's Chromium (headless, through
// playwright-core). Nothing of the program runs: the viewer reads files only.
//
// The tests wait for states, never for fixed times; the bounds are generous.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import zlib from "node:zlib";
import { launchChromium } from "./headless-chromium.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const viewerDir = process.env.QM_STATIC_SITE_DIR || path.resolve(here, "../../build/ui-dist-static");
const WAIT_MS = 60_000;
const TEST_MS = 180_000;

const SEED = "-4294967296";
const GENERATED = "2024-02-29T23:05:09Z";
const STAMP = Date.UTC(2024, 1, 29, 23, 5, 9);
const SPAWN = { x: 40, z: 24 };
const CHEST = { x: 10, y: 64, z: 20 };
const VILLAGE = { x: 120, z: 200 };
const TEMPLE = { x: 300, z: 264 };
const TILE_RGB = [200, 40, 40];
// The exported overlays: native at zoom 4, ore veins and local difficulty with 512-pixel tiles, carvers without a tile size (256).
// Cave tiles of two presets (zooms 3 and 4, where surface tiles are rendered).
const CAVES = [
  { id: "near-surface", label: "Near Surface (Y -16 to 48)", low: -16, high: 48, rgb: [90, 60, 160] },
  { id: "deepslate", label: "Deepslate (Y -64 to -48)", low: -64, high: -48, rgb: [30, 160, 160] },
];
// Blocks (edges included) where the first preset's cave tiles are empty.
const CAVE_EMPTY = { x0: 256, z0: 256, x1: 319, z1: 319 };
const OVERLAYS = {
  oreVeins: { dir: "ore-veins", tileSize: 512, rgb: [210, 120, 30] },
  carvers: { dir: "carvers", tileSize: undefined, rgb: [56, 132, 156] },
  localDifficulty: { dir: "local-difficulty", tileSize: 512, rgb: [40, 200, 40] },
};

// ---- a PNG of one colour, written with node's zlib ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function solidPng(edge, rgb) {
  return pngOf(edge, () => [...rgb, 255]);
}
// A PNG whose pixel (x, y) is rgbaAt(x, y).
function pngOf(edge, rgbaAt) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(edge, 0);
  ihdr.writeUInt32BE(edge, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const rows = Array.from({ length: edge }, (_, y) => {
    const row = Buffer.alloc(1 + edge * 4);
    for (let x = 0; x < edge; x++) row.set(rgbaAt(x, y), 1 + x * 4);
    return row;
  });
  const raw = Buffer.concat(rows);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr), chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// ---- the site ----

const site = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-static-"));
const put = (rel, body) => {
  const to = path.join(site, rel);
  mkdirSync(path.dirname(to), { recursive: true });
  writeFileSync(to, typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body));
};
const layer = (name) => ({ path: `${SEED}/tiles/overworld/${name}`, minZoom: 0, maxZoom: 8, tileSize: 128 });

function writeSite() {
  cpSync(viewerDir, site, { recursive: true });
  put("manifest.json", {
    formatVersion: "1.0.0",
    generatedAt: GENERATED,
    generator: { app: "quillmere", appVersion: "2.5.0+VA26.3" },
    world: {
      levelName: "Tiny Isle",
      seed: SEED,
      mcVersion: 35,
      dataVersion: 2865,
      versionName: "1.18.1",
      edition: "java",
      worldType: "default",
      difficulty: 2,
      borderCenterX: 0.0,
      borderCenterZ: 0.0,
      borderSize: 60000000.0,
      gameRules: { keepInventory: "true", doDaylightCycle: "true" },
    },
    tileGrid: { tileSize: 128 },
    dimensions: [
      {
        dimension: "overworld",
        bounds: { minBlockX: 0, minBlockZ: 0, maxBlockX: 511, maxBlockZ: 511 },
        regions: [[0, 0]],
        caveRangePresets: CAVES.map(({ id, label, low, high }) => ({ id, label, low, high })),
        tiles: {
          chunk: layer("chunk"),
          cave: Object.fromEntries(CAVES.map((c) => [c.id, { path: `${SEED}/tiles/overworld/cave/${c.id}`, minZoom: 3, maxZoom: 4, tileSize: 128 }])),
          ...Object.fromEntries(
            Object.entries(OVERLAYS).map(([key, o]) => [key, { path: `${SEED}/tiles/overworld/${o.dir}`, minZoom: 4, maxZoom: 4, ...(o.tileSize ? { tileSize: o.tileSize } : {}) }]),
          ),
        },
        data: {
          blockEntities: { path: `${SEED}/data/overworld/blockEntities`, format: "json" },
          structures: { path: `${SEED}/data/overworld/structures`, format: "json" },
          spawn: `${SEED}/data/overworld/spawn.json`,
        },
      },
    ],
    defaultSettings: null,
    markerGroups: null,
  });
  put(`${SEED}/data/overworld/blockEntities/0_0.json`, [{ type: "minecraft:chest", ...CHEST, items: [{ id: "minecraft:diamond", count: 3 }] }]);
  put(`${SEED}/data/overworld/structures/0_0.json`, [
    {
      structType: "village",
      ...VILLAGE,
      flags: 0,
      variantTag: "plains",
      variantColor: "#8db360",
      loot: [{ chestX: 130, chestZ: 210, item: "minecraft:bread", count: 4, enchantments: [] }],
      chests: [{ chestX: 130, chestZ: 210, table: "chests/village/village_plains_house", isShip: false }],
    },
    {
      structType: "desert_temple",
      ...TEMPLE,
      flags: 0,
      loot: [
        { chestX: 300, chestZ: 254, item: "minecraft:gold_ingot", count: 3, enchantments: [] },
        { chestX: 300, chestZ: 254, item: "minecraft:enchanted_book", count: 1, enchantments: [{ name: "minecraft:sharpness", level: 3 }] },
      ],
      chests: [{ chestX: 300, chestZ: 254, table: "chests/desert_pyramid", isShip: false }],
    },
  ]);
  put(`${SEED}/data/overworld/spawn.json`, SPAWN);
  // The chunk layer's pyramid over region 0, 0: every tile of the zooms the map may ask for.
  const png = solidPng(128, TILE_RGB);
  for (let z = 0; z <= 8; z++) {
    const n = Math.max(1, 2 ** z / 4);
    for (let x = -1; x <= n; x++) for (let y = -1; y <= n; y++) put(`${SEED}/tiles/overworld/chunk/${z}/${x}_${y}.png`, png);
  }
  for (const c of CAVES) {
    const tile = solidPng(128, c.rgb);
    for (let z = 3; z <= 4; z++) {
      const n = 2 ** z / 4;
      for (let x = -1; x <= n; x++) for (let y = -1; y <= n; y++) put(`${SEED}/tiles/overworld/cave/${c.id}/${z}/${x}_${y}.png`, tile);
    }
  }
  // Columns in which the first preset's window holds no block: an empty (transparent) square of its tiles.
  const { x0, z0, x1, z1 } = CAVE_EMPTY;
  put(
    `${SEED}/tiles/overworld/cave/${CAVES[0].id}/4/2_2.png`,
    pngOf(128, (x, y) => (x + 256 >= x0 && x + 256 <= x1 && y + 256 >= z0 && y + 256 <= z1 ? [0, 0, 0, 0] : [...CAVES[0].rgb, 255])),
  );
  put(
    `${SEED}/tiles/overworld/cave/${CAVES[0].id}/3/1_1.png`,
    pngOf(128, (x, y) => (2 * x + 256 >= x0 && 2 * x + 256 <= x1 && 2 * y + 256 >= z0 && 2 * y + 256 <= z1 ? [0, 0, 0, 0] : [...CAVES[0].rgb, 255])),
  );
  for (const o of Object.values(OVERLAYS)) {
    const edge = o.tileSize ?? 256;
    const tile = solidPng(edge, o.rgb);
    const span = Math.ceil(2048 / edge);
    for (let x = -span; x <= span; x++) for (let y = -span; y <= span; y++) put(`${SEED}/tiles/overworld/${o.dir}/4/${x}_${y}.png`, tile);
  }
}

// ---- a static server that logs what it served ----

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".png": "image/png" };
const served = [];
let server;
let baseUrl;

function startServer() {
  server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, "") || "index.html";
    const file = path.resolve(site, rel);
    const inside = file.startsWith(site + path.sep);
    const status = inside && existsSync(file) ? 200 : 404;
    served.push({ path: "/" + rel, query: url.search, status });
    if (status !== 200) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}/`)));
}

let browser;

async function openPage(query = "") {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  context.setDefaultTimeout(WAIT_MS);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  await page.goto(baseUrl + "index.html" + query, { waitUntil: "load" });
  await page.waitForFunction(() => window.quillmere?.map() && window.quillmere.store.getState().world.seedData);
  return { context, page, problems };
}

const viewCentre = (page) =>
  page.evaluate(() => {
    const m = window.quillmere.map().map;
    const c = m.getCenter();
    return { x: c.lng * 16, z: -c.lat * 16, zoom: m.getZoom(), search: location.search, dimension: window.quillmere.store.getState().world.dimension };
  });

describe("an exported site in the browser", () => {
  before(async () => {
    assert.ok(existsSync(path.join(viewerDir, "index.html")), `${viewerDir} holds no static build: build the target ui_static_site first`);
    writeSite();
    baseUrl = await startServer();
    browser = await launchChromium();
  });

  after(async () => {
    try {
      if (browser) await browser.close();
    } finally {
      server?.close();
      rmSync(site, { recursive: true, force: true });
    }
  });

  test("opens the world of the manifest, shows its tiles, its chest marker and its structure", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const world = await page.evaluate(() => window.quillmere.store.getState().world.seedData);
      assert.equal(world.seed, SEED);
      assert.equal(world.levelName, "Tiny Isle");
      assert.deepEqual([world.spawnX, world.spawnZ], [SPAWN.x, SPAWN.z]);
      assert.equal(await page.locator("#version-tag").textContent(), "v2.5.0+VA26.3");

      // Tiles: the chunk layer's files, asked for with the manifest's version stamp.
      await page.waitForFunction(() => performance.getEntriesByType("resource").some((e) => e.name.includes("/tiles/overworld/chunk/")));
      const tiles = served.filter((s) => s.path.includes("/tiles/overworld/chunk/"));
      assert.ok(tiles.length > 0, "tiles were requested");
      assert.ok(tiles.every((t) => t.query === `?v=${STAMP}`), JSON.stringify(tiles.slice(0, 3)));
      assert.ok(tiles.some((t) => t.status === 200), "a tile of the site was served");

      // The chest from the marker file, at its block.
      await page.evaluate(({ x, z }) => {
        const app = window.quillmere;
        app.store.dispatch({ type: "SET_ALL_MARKER_GROUPS", enabled: true });
        if (!app.store.getState().view.showMarkers) app.store.dispatch({ type: "TOGGLE_MARKERS" });
        app.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], 8, { animate: false });
      }, CHEST);
      await page.locator(`#map .qm-marker-box[data-key="${CHEST.x}:${CHEST.y}:${CHEST.z}:chest"]`).waitFor();

      // The structure file, read by the page over HTTP, and the loot remembered with it.
      const found = await page.evaluate(() => window.quillmere.source.structuresIn("overworld", 0, 0, 511, 511, ["village"]));
      assert.deepEqual(found, [{ struct_type: "village", x: VILLAGE.x, z: VILLAGE.z, flags: 0, variant_tag: "plains", variant_color: "#8db360" }]);
      const loot = await page.evaluate(({ x, z }) => window.quillmere.source.structureLoot("overworld", x, z), VILLAGE);
      assert.equal(loot[0].item, "minecraft:bread");

      assert.ok(!served.some((s) => s.path.endsWith("meta.json")), "the viewer never reads meta.json");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the overlays draw the export's zoom-4 tiles, enlarged above zoom 4; the live overlays ask for nothing", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const commands = [];
      await page.exposeFunction("recordCommand", (name) => commands.push(name));
      await page.evaluate(() => {
        const source = window.quillmere.source;
        for (const name of ["getOreVeinColumns", "generateOreFeatures", "getCarvedColumns", "getLocalDifficulties"]) {
          const original = source[name];
          source[name] = (...args) => {
            window.recordCommand(name);
            return original(...args);
          };
        }
        const app = window.quillmere;
        app.map().map.setView([-(200 + 0.5) / 16, (100 + 0.5) / 16], 4, { animate: false });
        for (const t of ["TOGGLE_ORE_VEINS", "TOGGLE_CARVERS", "TOGGLE_LOCAL_DIFFICULTY", "TOGGLE_ORE_FEATURES"]) app.store.dispatch({ type: t });
      });
      const painted = (name, [r, g, b]) =>
        page.waitForFunction(
          ({ name, r, g, b }) =>
            [...document.querySelectorAll(`#map .qm-layer-${name} canvas`)].some((c) => {
              const p = c.getContext("2d").getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
              return p[0] === r && p[1] === g && p[2] === b && p[3] === 255;
            }),
          { name, r, g, b },
        );
      await painted("oreVeinsStatic", OVERLAYS.oreVeins.rgb);
      await painted("carversStatic", OVERLAYS.carvers.rgb);
      await painted("localDifficultyStatic", OVERLAYS.localDifficulty.rgb);
      const edges = await page.evaluate(() =>
        Object.fromEntries(["oreVeinsStatic", "carversStatic", "localDifficultyStatic"].map((n) => [n, document.querySelector(`#map .qm-layer-${n} canvas`).width])),
      );
      assert.deepEqual(edges, { oreVeinsStatic: 512, carversStatic: 256, localDifficultyStatic: 512 });

      // Closer in, the same zoom-4 tiles are enlarged: no tile of another zoom is asked for.
      await page.evaluate(() => window.quillmere.map().map.setZoom(7, { animate: false }));
      await painted("oreVeinsStatic", OVERLAYS.oreVeins.rgb);
      const overlayRequests = served.filter((r) => Object.values(OVERLAYS).some((o) => r.path.includes(`/tiles/overworld/${o.dir}/`)));
      assert.ok(overlayRequests.length > 0);
      assert.deepEqual(overlayRequests.filter((r) => !/\/4\/-?\d+_-?\d+\.png$/.test(r.path)), []);
      assert.ok(overlayRequests.every((r) => r.query === `?v=${STAMP}`));

      assert.deepEqual(commands, [], "the live overlays never ask for tiles");
      assert.equal(await page.locator("#map .qm-layer-oreVeins, #map .qm-layer-carvers, #map .qm-layer-localDifficulty, #map .qm-layer-oreFeatures").count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("controls of layers the export lacks are disabled, and follow the dimension", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const NOT_HERE = "Not available in this export";
      const control = async (name) => {
        const input = page.locator(`.layers-panel input[data-name="${name}"]`);
        const row = page.locator(".layers-panel label", { has: page.locator(`input[data-name="${name}"]`) });
        return { disabled: await input.isDisabled(), title: await row.getAttribute("title") };
      };
      await page.locator(".layers-panel").waitFor();
      // The overworld's export: chunk tiles, cave tiles and the three overlays, nothing else.
      for (const name of ["hideWater", "showOreFeatures"]) assert.deepEqual(await control(name), { disabled: true, title: NOT_HERE }, name);
      for (const name of ["showOreVeins", "showCarvers", "showLocalDifficulty", "showSlimeChunks", "caveMode"]) assert.equal((await control(name)).disabled, false, name);
      const underground = page.locator(".layers-panel .rail-choice button", { hasText: "Underground" });
      assert.equal(await underground.isDisabled(), true);
      assert.equal(await underground.getAttribute("title"), NOT_HERE);
      const ore = page.locator("#toggle-ore-veins");
      assert.equal(await ore.isDisabled(), false);

      // Keys of unavailable layers do nothing; a setting switched on anyway goes off again.
      await page.locator("#map").click();
      await page.keyboard.press("h");
      let view = await page.evaluate(() => window.quillmere.store.getState().view);
      assert.equal(view.hideWater, false);
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "APPLY_SHARE_LINK_FILTERS", filters: { hideWater: true, biomeMode: "underground", showCarvers: true } }));
      view = await page.evaluate(() => window.quillmere.store.getState().view);
      assert.deepEqual([view.hideWater, view.biomeMode, view.showCarvers], [false, "surface", true]);

      // The Nether was not exported: its overlays are unavailable too.
      await page.locator('#toolbar button[data-dimension="nether"]').click();
      for (const name of ["showOreVeins", "showCarvers", "showLocalDifficulty", "hideWater", "caveMode"]) assert.deepEqual(await control(name), { disabled: true, title: NOT_HERE }, name);
      assert.equal(await page.evaluate(() => window.quillmere.store.getState().view.showCarvers), false);
      await page.locator("#map").click();
      await page.keyboard.press("c");
      assert.equal(await page.evaluate(() => window.quillmere.store.getState().view.caveMode), false);
      await page.locator('#toolbar button[data-dimension="overworld"]').click();
      assert.equal((await control("showCarvers")).disabled, false);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("cave mode needs no player: key C shows the first exported preset at Y 0, the gauge offers only the export's presets", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      assert.equal(await page.evaluate(() => window.quillmere.store.getState().world.seedData.playerY), null);
      await page.evaluate(() => window.quillmere.map().map.setView([-(200 + 0.5) / 16, (100 + 0.5) / 16], 4, { animate: false }));
      assert.equal(await page.locator("#cave-mode").isDisabled(), false);
      await page.locator("#map").click();
      await page.keyboard.press("c");
      await page.waitForFunction(() => window.quillmere.store.getState().view.yFilterAnchorY === 0);
      const view = await page.evaluate(() => window.quillmere.store.getState().view);
      assert.deepEqual([view.caveMode, view.yFilterLockedToPlayer, view.yFilterLow, view.yFilterHigh], [true, false, CAVES[0].low, CAVES[0].high]);

      const painted = ([r, g, b]) =>
        page.waitForFunction(
          ({ r, g, b }) =>
            [...document.querySelectorAll("#map .qm-layer-surface canvas")].some((c) => {
              const p = c.getContext("2d").getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
              return p[0] === r && p[1] === g && p[2] === b;
            }),
          { r, g, b },
        );
      await painted(CAVES[0].rgb);
      assert.ok(served.some((r) => r.path.includes(`/tiles/overworld/cave/${CAVES[0].id}/`) && r.status === 200));

      // The gauge: the export's presets by their short names, no lock, nothing to drag.
      const gauge = page.locator("#y-gauge");
      await gauge.waitFor();
      assert.deepEqual(await gauge.locator(".gauge-presets button").allTextContents(), ["Near Surface", "Deepslate"]);
      assert.equal(await gauge.locator(".gauge-lock").isHidden(), true);
      const band = await gauge.locator(".gauge-band").boundingBox();
      await page.mouse.move(band.x + band.width / 2, band.y + band.height / 2);
      await page.mouse.down();
      await page.mouse.move(band.x + band.width / 2, band.y + band.height / 2 - 60, { steps: 4 });
      await page.mouse.up();
      const after = await page.evaluate(() => window.quillmere.store.getState().view);
      assert.deepEqual([after.yFilterLow, after.yFilterHigh], [CAVES[0].low, CAVES[0].high], "the window cannot be dragged");

      await gauge.locator(".gauge-presets button", { hasText: "Deepslate" }).click();
      await painted(CAVES[1].rgb);
      assert.ok(served.some((r) => r.path.includes(`/tiles/overworld/cave/${CAVES[1].id}/`) && r.status === 200));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("in cave mode the hover bar says when the window holds no block in the column under the pointer", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      // Four pixels a block: the pointer lands well inside the block it is aimed at.
      await page.evaluate(() => window.quillmere.map().map.setView([-288 / 16, 288 / 16], 6, { animate: false }));
      await page.locator("#map").click();
      await page.keyboard.press("c");
      await page.waitForFunction(() => window.quillmere.store.getState().view.caveMode);
      const bar = page.locator("#hover-bar");
      const box = await page.locator("#map").boundingBox();
      // The screen point of a block's centre.
      const pointOf = (x, z) =>
        page.evaluate(([x, z]) => window.quillmere.map().map.latLngToContainerPoint([-(z + 0.5) / 16, (x + 0.5) / 16]), [x, z]);
      const hover = async (x, z) => {
        const p = await pointOf(x, z);
        await page.mouse.move(box.x + p.x + 7, box.y + p.y + 7);
        await page.mouse.move(box.x + p.x, box.y + p.y);
        await bar.filter({ hasText: `X: ${x}` }).filter({ hasText: `Z: ${z}` }).waitFor();
      };
      // Columns inside the empty square of the tiles, its far corner included.
      for (const [x, z] of [[288, 288], [CAVE_EMPTY.x1, CAVE_EMPTY.z1]]) {
        await hover(x, z);
        await bar.locator(".no-block").filter({ hasText: "No block in Y -16 to 48" }).waitFor();
        const text = await bar.textContent();
        assert.ok(!text.includes("Y: "), `(${x}, ${z}): no height beside it: ${text}`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the gauge follows the world's heights: a window below a world from Y 0 says so instead of drawing nothing", { timeout: TEST_MS }, async () => {
    // The same site, of a Bedrock 1.16 world, whose overworld has blocks from Y 0 to 255 only.
    const folder = path.join(site, "bedrock-1.16");
    mkdirSync(folder);
    for (const e of readdirSync(site)) if (e !== "bedrock-1.16" && e !== "empty" && !e.startsWith("my site")) cpSync(path.join(site, e), path.join(folder, e), { recursive: true });
    const manifest = JSON.parse(readFileSync(path.join(folder, "manifest.json"), "utf8"));
    Object.assign(manifest.world, { edition: "bedrock", versionName: "1.16.100", dataVersion: 0 });
    writeFileSync(path.join(folder, "manifest.json"), JSON.stringify(manifest));
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    context.setDefaultTimeout(WAIT_MS);
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
    try {
      await page.goto(baseUrl + "bedrock-1.16/index.html", { waitUntil: "load" });
      await page.waitForFunction(() => window.quillmere?.map() && window.quillmere.store.getState().world.seedData);
      await page.locator("#map").click();
      await page.keyboard.press("c");
      const gauge = page.locator("#y-gauge");
      await gauge.waitFor();
      assert.deepEqual(await gauge.locator(".gauge-ticks .tick").allTextContents(), ["256", "192", "128", "64", "0"]);
      assert.equal(await gauge.locator(".gauge-outside").isHidden(), true, "Near Surface reaches into the world");
      await gauge.locator(".gauge-presets button", { hasText: "Deepslate" }).click();
      await gauge.locator(".gauge-outside").waitFor();
      assert.equal(await gauge.locator(".gauge-outside").textContent(), "Nothing to show: this window lies below this world's blocks (Y 0 to 255).");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the World panel shows the world's facts and game rules, no pre-generation and no exports", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await page.locator('.rail-button[data-panel="world"]').click();
      const panel = page.locator(".world-panel");
      await panel.waitFor();
      const facts = await panel.locator(".world-facts").evaluate((dl) => {
        const out = {};
        for (const dt of dl.querySelectorAll("dt")) out[dt.textContent] = dt.nextElementSibling.textContent;
        return out;
      });
      assert.equal(facts.Level, "Tiny Isle");
      assert.equal(facts.Version, "1.18.1");
      assert.equal(facts.Difficulty, "Normal");
      await panel.getByRole("button", { name: "Game rules (2, 1 changed)…" }).click();
      const rows = await panel.locator("table.game-rules tr").evaluateAll((trs) => trs.map((tr) => [tr.children[0].textContent, tr.children[1].textContent, tr.className]));
      assert.deepEqual(rows, [
        ["keepInventory", "true", "changed"],
        ["doDaylightCycle", "true", ""],
      ]);
      const text = await panel.textContent();
      for (const gone of ["My Worlds", "Browse…", "Unlimited cache", "Pre-generate tiles", "Export map as TIFF", "Export as website"]) assert.ok(!text.includes(gone), gone);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the structure layer draws the site's structures at their blocks, with the loot rows in the pop-up", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const centreOn = (zoom) =>
        page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { ...VILLAGE, zoom });
      const marker = page.locator(`#map .qm-structure-box[data-key="village:${VILLAGE.x}:${VILLAGE.z}"]`);
      // Villages and desert temples show from zoom 0 up (their rarity's default); temples once chosen.
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "desert_temple" }));
      await centreOn(3);
      await marker.waitFor();
      assert.equal(await marker.locator("svg.qm-structure-glyph").count(), 1);
      const at = await page.evaluate(({ x, z }) => {
        const m = window.quillmere.map().map;
        const p = m.latLngToContainerPoint([-(z + 0.5) / 16, (x + 0.5) / 16]);
        const r = m.getContainer().getBoundingClientRect();
        return { x: p.x + r.left, y: p.y + r.top };
      }, VILLAGE);
      const box = await marker.boundingBox();
      assert.ok(Math.abs(box.x + box.width / 2 - at.x) <= 1 && Math.abs(box.y + box.height / 2 - at.y) <= 1, JSON.stringify({ box, at }));

      const temple = page.locator(`#map .qm-structure-box[data-key="desert_temple:${TEMPLE.x}:${TEMPLE.z}"]`);
      await temple.locator(".qm-structure-dot").click();
      const popup = page.locator(".qm-structure-popup");
      await popup.locator(".qm-popup-title", { hasText: "Desert Temple" }).waitFor();
      assert.equal(await popup.locator(".qm-popup-coords").textContent(), `X: ${TEMPLE.x}, Z: ${TEMPLE.z}`);
      const chest = popup.locator(".qm-loot-chest");
      await chest.waitFor();
      await chest.locator("summary").click();
      assert.equal(await chest.locator(".qm-loot-title").textContent(), "Pyramid chest");
      assert.equal(await chest.locator(".qm-loot-count").textContent(), "(4 items)");
      assert.deepEqual(await chest.locator(".qm-loot-item").allTextContents(), ["3× gold ingot", "1× enchanted book (sharpness III)"]);

      await centreOn(-2);
      await marker.waitFor({ state: "detached" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a structure's hover label closes when its pop-up opens and stays closed until the marker is hovered again", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await page.evaluate(({ x, z }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], 3, { animate: false }), VILLAGE);
      const dot = page.locator(`#map .qm-structure-box[data-key="village:${VILLAGE.x}:${VILLAGE.z}"] .qm-structure-dot`);
      const label = page.locator(".leaflet-tooltip-pane .leaflet-tooltip", { hasText: "Village" });
      const popup = page.locator(".leaflet-popup.qm-structure-popup");
      await dot.hover();
      await label.waitFor();
      await dot.click();
      await popup.waitFor();
      await label.waitFor({ state: "detached" });
      // A click on the marker closes its pop-up; the pointer still rests on it, and its label stays closed.
      await dot.click();
      await popup.waitFor({ state: "detached" });
      assert.equal(await label.count(), 0, "the label stays closed after the pop-up");
      // Hovered again, it shows.
      await page.mouse.move(5, 5);
      await dot.hover();
      await label.waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the Seed panel offers neither live watching nor a seed alone, which a site cannot do", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await page.locator('.rail-button[data-panel="seed"]').click();
      const panel = page.locator("#rail-panel .seed-panel");
      await panel.locator("#seed-value", { hasText: SEED }).waitFor();
      assert.equal(await panel.locator("#seed-live").isVisible(), false, "Live watching");
      assert.equal(await panel.getByRole("button", { name: "From seed…" }).isVisible(), false, "From seed…");
      assert.equal(await panel.locator(".seed-manual").isVisible(), false, "the manual seed entry");
      assert.equal(await page.evaluate(() => window.quillmere.store.getState().world.isWatching), true, "the site's world counts as watched");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a share link opens at its place and leaves the address clean", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage("?x=100&z=-50&zoom=abc&dim=nether");
    try {
      await page.waitForFunction(() => location.search === "");
      const v = await viewCentre(page);
      assert.equal(v.dimension, "nether");
      assert.equal(v.zoom, 2);
      assert.ok(Math.abs(v.x - 100.5) < 1 && Math.abs(v.z + 49.5) < 1, JSON.stringify(v));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a share link's filters set the listed view settings and nothing else", { timeout: TEST_MS }, async () => {
    const filters = JSON.stringify({ showSlimeChunks: true, biomeOpacity: 0.45, showRegionGrid: true, uiScale: 3, markerMinZoom: -2 });
    const { context, page, problems } = await openPage(`?x=300&z=40&zoom=5&dim=overworld&filters=${encodeURIComponent(filters)}`);
    try {
      await page.waitForFunction(() => location.search === "");
      const view = await page.evaluate(() => window.quillmere.store.getState().view);
      assert.equal(view.showSlimeChunks, true);
      assert.equal(view.biomeOpacity, 0.45);
      assert.equal(view.showRegionGrid, true);
      assert.equal(view.uiScale, 1, "a setting outside the list stays");
      assert.equal(view.markerMinZoom, 3, "a setting outside the list stays");
      const v = await viewCentre(page);
      assert.equal(v.zoom, 5);
      assert.ok(Math.abs(v.x - 300.5) < 1 && Math.abs(v.z - 40.5) < 1, JSON.stringify(v));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a share link whose filters are no JSON object still opens its place", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage("?x=64&z=64&zoom=4&dim=overworld&filters=%5B%22showSlimeChunks%22%5D");
    try {
      await page.waitForFunction(() => location.search === "");
      const v = await viewCentre(page);
      assert.equal(v.zoom, 4);
      assert.ok(Math.abs(v.x - 64.5) < 1 && Math.abs(v.z - 64.5) < 1, JSON.stringify(v));
      assert.equal(await page.evaluate(() => window.quillmere.store.getState().view.showSlimeChunks), false);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Copy link to here: the context menu's dialog copies a link that opens the clicked block", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(baseUrl).origin });
      await page.evaluate(() => {
        const app = window.quillmere;
        app.map().map.setView([-(200 + 0.5) / 16, (100 + 0.5) / 16], 6, { animate: false });
        if (!app.store.getState().view.showSlimeChunks) app.store.dispatch({ type: "TOGGLE_SLIME_CHUNKS" });
      });
      const box = await page.locator("#map").boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
      const item = page.locator("#context-menu .menu-item", { hasText: "Copy link to here..." });
      await item.waitFor();
      const header = (await page.locator("#context-menu .menu-header > div").first().textContent()).split(", ").map(Number);
      await item.click();

      const dialog = page.getByRole("dialog", { name: "Copy link to here" });
      await dialog.waitFor();
      assert.equal(await dialog.locator("h2").textContent(), "Copy link to here");
      assert.equal(
        await dialog.locator(".share-text").textContent(),
        `Opening this link jumps straight to ${header[0]}, ${header[1]} in the Overworld at this zoom level.`,
      );
      const field = dialog.locator("input.share-link");
      assert.equal(await field.getAttribute("readonly"), "");
      const bare = new URL(await field.inputValue());
      assert.equal(bare.origin + bare.pathname, baseUrl + "index.html");
      assert.deepEqual(Object.fromEntries(bare.searchParams), { x: String(header[0]), z: String(header[1]), zoom: "6", dim: "overworld" });

      // The field is selected when it gets the focus.
      await dialog.getByRole("button", { name: "Close" }).focus();
      await field.focus();
      assert.equal(await field.evaluate((f) => f.selectionEnd - f.selectionStart), (await field.inputValue()).length);

      await dialog.getByLabel("Include current filters (which layers are on, opacity, biome mode)").check();
      const withFilters = new URL(await field.inputValue());
      const filters = JSON.parse(withFilters.searchParams.get("filters"));
      assert.equal(filters.showSlimeChunks, true);
      assert.deepEqual(Object.keys(filters), [
        "showBiomes", "biomeOpacity", "showChunkData", "chunkOpacity", "hideWater", "showSlimeChunks", "slimeOpacity",
        "showOreVeins", "showCopperVeins", "showIronVeins", "oreOpacity", "showOreFeatures", "oreFeatureTypes", "showCarvers",
        "carverOpacity", "showChunkGrid", "showRegionGrid", "showSpawnRadius", "showSpawnChunks", "showForcedChunks",
        "showWorldBorder", "showStructures", "showMarkers", "showLocalDifficulty", "biomeMode",
      ]);

      const copy = dialog.locator("button.share-copy");
      await copy.click();
      await page.waitForFunction(() => document.querySelector(".share-dialog button.share-copy")?.textContent === "Copied!");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), withFilters.toString());
      await page.waitForFunction(() => document.querySelector(".share-dialog button.share-copy")?.textContent === "Copy");
      await dialog.getByRole("button", { name: "Close" }).click();
      await dialog.waitFor({ state: "detached" });

      // The copied link, opened in a fresh page, shows that block with those filters.
      const { context: other, page: opened, problems: otherProblems } = await openPage(withFilters.search);
      try {
        await opened.waitForFunction(() => location.search === "");
        const v = await viewCentre(opened);
        assert.equal(v.zoom, 6);
        assert.ok(Math.abs(v.x - (header[0] + 0.5)) < 1 && Math.abs(v.z - (header[1] + 0.5)) < 1, JSON.stringify(v));
        assert.equal(await opened.evaluate(() => window.quillmere.store.getState().view.showSlimeChunks), true);
        assert.deepEqual(otherProblems, []);
      } finally {
        await other.close();
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a share link to an unknown dimension is ignored: the map fits the spawn", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage("?x=100&z=-50&zoom=3&dim=moon");
    try {
      const v = await viewCentre(page);
      assert.equal(v.dimension, "overworld");
      assert.ok(Math.abs(v.x - SPAWN.x) < 16 && Math.abs(v.z - SPAWN.z) < 16, JSON.stringify(v));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("opened from its folder (a file address), the site shows its map or says how to view it, with the folder's path", { timeout: TEST_MS }, async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    context.setDefaultTimeout(WAIT_MS);
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
    try {
      // A folder name a shell would split, as users name them.
      const folder = path.join(site, "my site's copy");
      mkdirSync(folder);
      for (const e of readdirSync(site)) if (path.join(site, e) !== folder) cpSync(path.join(site, e), path.join(folder, e), { recursive: true });
      await page.goto(pathToFileURL(path.join(folder, "index.html")).href, { waitUntil: "load" });
      const shown = await page.waitForFunction(() => (document.getElementById("file-notice") ? "notice" : window.quillmere?.map() ? "map" : null));
      if ((await shown.jsonValue()) === "map") {
        await page.waitForFunction(() => window.quillmere.store.getState().world.seedData);
      } else {
        const text = await page.locator("#file-notice").innerText();
        assert.match(text, /opened as a file/);
        assert.ok(text.includes(`python3 -m http.server --directory '${folder.replace(/'/g, "'\\''")}'`), text);
        assert.ok(text.includes("http://localhost:8000/"), text);
        assert.ok(text.includes(`This map's folder: ${folder}`), text);
        assert.ok(await page.locator("#file-notice").isVisible());
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a site without its manifest says so", { timeout: TEST_MS }, async () => {
    const context = await browser.newContext();
    context.setDefaultTimeout(WAIT_MS);
    const page = await context.newPage();
    try {
      // The same viewer one folder down, where no manifest.json stands.
      cpSync(viewerDir, path.join(site, "empty"), { recursive: true });
      await page.goto(baseUrl + "empty/index.html", { waitUntil: "load" });
      await page.getByText("Could not load manifest.json.").waitFor();
    } finally {
      await context.close();
    }
  });
});
