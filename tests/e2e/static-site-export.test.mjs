// Browser test of a site the program exports itself: the program runs with
// --serve, the page's data source starts `export_static_site` over a copy of
// a saved world with a small border (the generation box is then the regions'
// bounds, so the export takes seconds), and the test waits for
// "static-export:done". The written folder is then checked on disk and served
// by a tiny static server on 127.0.0.1 (not by the program) to Debian's
// Chromium (headless, through playwright-core): the page loads the export's
// tiles, a chest of the world and a structure of the seed show at their
// places, the overlays draw the export's overlay tiles, every block shows in
// the colour of its exported (merged) tile, a Bedrock Nether cave preset
// draws the cave floors the program's hover names, and a share link opens at
// its place. A last test keeps the static server inside its folder.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for events and states, never for fixed times; the bounds are generous.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { servedProgram, servedSuite } from "./served-program.mjs";
import { serveFolder } from "./static-server.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const STOP_TIMEOUT_MS = 5_000;
const EXPORT_MS = 600_000;
const WAIT_MS = 90_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits.
const TEST_MS = 600_000;

// The generator's version index of 1.18 worlds, as the page's version table sends it.
const MC_1_18 = 22;
// The layers an overworld gets from its regions, in manifest order (biomes from the seed).
const SURFACE_LAYERS = ["biome", "underground", "chunk", "chunkHideWater", "cave"];
// The layers a Bedrock world's overworld gets: nothing predicted from the seed (only Java
// generation is predicted), as the page shows none.
const BEDROCK_LAYERS = ["chunk", "chunkHideWater", "cave"];
const NOT_FOR_BEDROCK_SEED = "Not available for Bedrock worlds: this layer is predicted from the seed by Java world generation";
const CAVE_PRESETS = {
  overworld: [
    { id: "near-surface", label: "Near Surface (Y -16 to 48)", low: -16, high: 48 },
    { id: "deepslate", label: "Deepslate (Y -64 to -48)", low: -64, high: -48 },
  ],
  nether: [{ id: "upper-nether", label: "Upper Nether (Y 96 to 127)", low: 96, high: 127 }],
};
// The colour of a tile's block without data.
const NO_DATA_RGB = [20, 20, 28];

// The overlays of the static page that draw exported tiles, with their switches.
const OVERLAYS = [
  { key: "oreVeins", toggle: "TOGGLE_ORE_VEINS" },
  { key: "carvers", toggle: "TOGGLE_CARVERS" },
  { key: "localDifficulty", toggle: "TOGGLE_LOCAL_DIFFICULTY" },
];

// The exported worlds, each asked for every layer. A Bedrock world's export computes nothing
// from the seed: no biome, ore-vein or carver tiles, no structures, and the world's own spawn.
const WORLDS = [
  {
    name: "Java",
    fixture: "java/1.18.1-default",
    edition: "java",
    about: "every layer",
    seedLayers: { oreVeins: true, carvers: true },
    // Only the overworld has regions: the other dimensions have nothing to show.
    dimensions: ["overworld"],
    overworldRegions: [
      [-1, -1],
      [-1, 0],
      [0, -1],
      [0, 0],
    ],
    overworldLayers: [...SURFACE_LAYERS, "oreVeins", "carvers", "localDifficulty"],
    // The base layers the page shows by default, and whether it has overlays over exported tiles.
    baseLayers: ["chunk", "biome"],
    overlays: true,
  },
  {
    name: "Bedrock",
    fixture: "bedrock/1.18.0-default",
    edition: "bedrock",
    about: "every layer asked for, none predicted from the seed",
    seedLayers: { oreVeins: true, carvers: true },
    dimensions: ["overworld", "nether", "end"],
    overworldRegions: null,
    // No local difficulty for Bedrock worlds.
    overworldLayers: BEDROCK_LAYERS,
    // The page shows no seed layers (biomes, ore veins, carvers) for Bedrock worlds.
    baseLayers: ["chunk"],
    overlays: false,
  },
];

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-site-export-"));
const program = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });
let programUrl = null;
let browser = null;

/** A writable copy of a fixture world in the test's folder. */
function copyWorld(fixture, name) {
  const to = path.join(home, "worlds", name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  const writable = (p) => {
    chmodSync(p, statSync(p).mode | 0o200);
    if (statSync(p).isDirectory()) for (const e of readdirSync(p)) writable(path.join(p, e));
  };
  writable(to);
  return to;
}

/** Every file below a folder, as paths relative to it with "/" between parts. */
function filesBelow(folder) {
  const out = [];
  const walk = (dir, rel) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const r = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(path.join(dir, e.name), r);
      else out.push(r);
    }
  };
  if (existsSync(folder)) walk(folder, "");
  return out;
}

const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));

async function newPage(url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  context.setDefaultTimeout(WAIT_MS);
  const page = await context.newPage();
  const problems = [];
  // A file the page asks for that is not there shows in the console as a failed load.
  const notFound = [];
  page.on("console", (m) => {
    if (m.type() === "error" && m.text().includes("404")) notFound.push(`${m.location().url}: ${m.text()}`);
  });
  page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
  page.on("dialog", (d) => {
    problems.push(`dialog: ${d.message()}`);
    void d.dismiss();
  });
  await page.goto(url, { waitUntil: "load" });
  return { context, page, problems, notFound };
}

/**
 * Exports a world through the served page's data source and waits for "static-export:done".
 * Returns the output folder, the world's summary as the program read it, the export's
 * wall time and the progress events it sent.
 */
async function exportSite(worldDir, { layers, name }) {
  const { context, page, problems } = await newPage(programUrl);
  try {
    await page.waitForFunction(() => window.quillmere?.source);
    const info = await page.evaluate((levelDat) => window.quillmere.source.readLevelDat(levelDat), path.join(worldDir, "level.dat"));
    const seed = BigInt(info.seed);
    const outputDir = path.join(home, "sites", name);
    const params = {
      worldDir,
      edition: info.edition,
      outputDir,
      seedLow: Number(BigInt.asIntN(32, seed)),
      seedHigh: Number(BigInt.asIntN(32, seed >> 32n)),
      mcVersion: MC_1_18,
      worldFlags: 0,
      levelName: info.levelName,
      dataVersion: info.dataVersion,
      versionName: info.versionName,
      worldType: info.worldType,
      difficulty: info.difficulty,
      worldTime: info.worldTime ?? 0,
      // A border smaller than the regions' bounds: the generation box is the bounds themselves.
      borderCenterX: 0,
      borderCenterZ: 0,
      borderSize: 100,
      gameRules: info.gameRules,
      allowCommands: info.allowCommands ?? null,
      dimensions: ["overworld", "nether", "end"],
      includeBiomeTiles: true,
      includeUndergroundTiles: true,
      includeChunkTiles: true,
      includeChunkHideWaterTiles: true,
      caveRangePresets: CAVE_PRESETS,
      includeOreVeins: layers.oreVeins,
      includeCarvers: layers.carvers,
      includeLocalDifficulty: true,
      rollLootFor: [],
      defaultSettings: {},
      markerGroups: null,
    };
    // Listen first, then start; the command's own answer comes after the done event.
    await page.evaluate(() => {
      const src = window.quillmere.source;
      window.siteExport = { events: [], answer: null };
      const log = (name) => (payload) => window.siteExport.events.push({ name, payload, at: Date.now() });
      for (const name of ["static-export:progress", "static-export:done", "static-export:error"]) src.on(name, log(name));
    });
    const started = Date.now();
    await page.evaluate((params) => {
      window.quillmere.source.exportStaticSite(params).then(
        () => (window.siteExport.answer = { ok: true }),
        (err) => (window.siteExport.answer = { ok: false, error: String(err?.message ?? err) }),
      );
    }, params);
    await page.waitForFunction(() => window.siteExport.events.some((e) => e.name !== "static-export:progress"), null, { timeout: EXPORT_MS, polling: 250 });
    const seconds = (Date.now() - started) / 1000;
    await page.waitForFunction(() => window.siteExport.answer !== null);
    const { events, answer } = await page.evaluate(() => window.siteExport);
    const ended = events.find((e) => e.name !== "static-export:progress");
    assert.equal(ended.name, "static-export:done", `the export ended with ${JSON.stringify(ended.payload)}`);
    assert.deepEqual(answer, { ok: true });
    assert.deepEqual(problems, []);
    return { outputDir, info, seconds, progress: events.filter((e) => e.name === "static-export:progress") };
  } finally {
    await context.close();
  }
}

/** The longest quiet time between two progress reports, in seconds. */
function longestSilence(progress) {
  let longest = 0;
  for (let i = 1; i < progress.length; i++) longest = Math.max(longest, (progress[i].at - progress[i - 1].at) / 1000);
  return longest;
}

/** Opens the exported site from the static server; resolves once the world of the manifest is loaded. */
async function openSite(site, query = "") {
  const opened = await newPage(site.url + "index.html" + query);
  await opened.page.waitForFunction(() => window.quillmere?.map() && window.quillmere.store.getState().world.seedData);
  return opened;
}

const viewBlock = (page, x, z, zoom) =>
  page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { x, z, zoom });

/** Distance in pixels between an element's centre and block (x, z)'s centre on the map. */
async function offsetFromBlock(page, locator, x, z) {
  const box = await locator.boundingBox();
  const want = await page.evaluate(
    ({ x, z }) => {
      const m = window.quillmere.map().map;
      const p = m.latLngToContainerPoint([-(z + 0.5) / 16, (x + 0.5) / 16]);
      const r = m.getContainer().getBoundingClientRect();
      return { x: r.left + p.x, y: r.top + p.y };
    },
    { x, z },
  );
  return Math.hypot(box.x + box.width / 2 - want.x, box.y + box.height / 2 - want.y);
}

/** In the page: the colour [r, g, b, a] that a tile layer of the map (by its kind's name) shows at block (x, z)'s centre, or null without a tile there. */
function mapPixel({ kind, x, z }) {
  const view = window.quillmere.map();
  const layer = view.layer(kind);
  let got = null;
  if (layer) {
    const p = view.map.latLngToContainerPoint([-(z + 0.5) / 16, (x + 0.5) / 16]);
    const r = view.map.getContainer().getBoundingClientRect();
    const sx = r.left + p.x;
    const sy = r.top + p.y;
    for (const c of layer.getContainer().querySelectorAll("canvas")) {
      const b = c.getBoundingClientRect();
      if (sx < b.left || sx >= b.right || sy < b.top || sy >= b.bottom) continue;
      const px = Math.floor(((sx - b.left) * c.width) / b.width);
      const py = Math.floor(((sy - b.top) * c.height) / b.height);
      got = [...c.getContext("2d").getImageData(px, py, 1, 1).data];
      break;
    }
  }
  return got;
}

const viewCentre = (page) =>
  page.evaluate(() => {
    const m = window.quillmere.map().map;
    const c = m.getCenter();
    return { x: c.lng * 16, z: -c.lat * 16, zoom: m.getZoom(), search: location.search, dimension: window.quillmere.store.getState().world.dimension };
  });

/** The viewer files: index.html and everything it refers to below the output folder. */
function checkViewerFiles(outputDir) {
  const html = readFileSync(path.join(outputDir, "index.html"), "utf8");
  const refs = [...html.matchAll(/(?:src|href)="\.\/([^"]+)"/g)].map((m) => m[1]);
  assert.ok(refs.some((r) => /^assets\/.+\.js$/.test(r)), `index.html loads a script: ${refs}`);
  assert.ok(refs.some((r) => /^assets\/.+\.css$/.test(r)), `index.html loads a style sheet: ${refs}`);
  assert.ok(refs.includes("favicon.png"), `index.html names its icon: ${refs}`);
  for (const r of refs) assert.ok(statSync(path.join(outputDir, r)).size > 0, `${r} is written`);
}

/**
 * Checks a dimension's tile layers against the folder: each layer of `want` is listed in
 * this order, and each holds tiles named zoom/x_y.png within its zoom range.
 */
function checkTileLayers(outputDir, dim, want) {
  assert.deepEqual(Object.keys(dim.tiles), want, `${dim.dimension}'s layers`);
  const entries = Object.entries(dim.tiles).flatMap(([key, e]) => (key === "cave" ? Object.entries(e).map(([id, c]) => [`cave/${id}`, c]) : [[key, e]]));
  for (const [key, e] of entries) {
    const files = filesBelow(path.join(outputDir, e.path));
    assert.ok(files.length > 0, `${key} has tiles in ${e.path}`);
    for (const f of files) {
      const m = /^(-?\d+)\/(-?\d+)_(-?\d+)\.png$/.exec(f);
      assert.ok(m, `${key}: ${f} is named like a tile`);
      const zoom = Number(m[1]);
      assert.ok(zoom >= e.minZoom && zoom <= e.maxZoom, `${key}: ${f} lies in zooms ${e.minZoom}..${e.maxZoom}`);
    }
  }
  if (dim.tiles.cave) assert.deepEqual(Object.keys(dim.tiles.cave).sort(), CAVE_PRESETS.overworld.map((p) => p.id).sort());
}

/**
 * The data files of a dimension: marker files only for regions of the manifest, lists of
 * records, each set exactly the files its entry lists; the spawn (the world's own for a Bedrock
 * world) and gateway files; nothing predicted from the seed for a Bedrock world.
 */
function checkDataFiles(outputDir, dim, w, info) {
  const regions = new Set(dim.regions.map(([x, z]) => `${x}_${z}.json`));
  const listed = (entry) => entry.files.map(([x, z]) => `${x}_${z}.json`).sort();
  for (const kind of ["poi", "blockEntities", "entities"]) {
    const entry = dim.data[kind];
    assert.ok(entry, `${dim.dimension} has ${kind}`);
    const files = filesBelow(path.join(outputDir, entry.path));
    assert.deepEqual(listed(entry), files.sort(), `${dim.dimension} ${kind}: the files the manifest lists`);
    for (const f of files) {
      assert.ok(regions.has(f), `${dim.dimension} ${kind}/${f} belongs to a region of the manifest`);
      assert.ok(Array.isArray(readJson(path.join(outputDir, entry.path, f))), `${dim.dimension} ${kind}/${f} is a list`);
    }
  }
  if (w.edition === "bedrock") {
    assert.deepEqual([dim.data.structures, dim.data.gatewayLinks], [undefined, undefined], `${dim.dimension}: nothing of the seed`);
    if (dim.dimension === "overworld") assert.deepEqual(readJson(path.join(outputDir, dim.data.spawn)), { x: info.spawnX, z: info.spawnZ }, "the world's own spawn");
    return;
  }
  // Structure files per 8192-block cell; a dimension without structures in its bounds has none.
  const structures = filesBelow(path.join(outputDir, dim.data.structures.path));
  assert.deepEqual(listed(dim.data.structures), structures.sort(), `${dim.dimension} structures: the files the manifest lists`);
  for (const f of structures) {
    assert.match(f, /^-?\d+_-?\d+\.json$/, `${dim.dimension} structures/${f}`);
    assert.ok(Array.isArray(readJson(path.join(outputDir, dim.data.structures.path, f))), `${dim.dimension} structures/${f} is a list`);
  }
  const point = (p) => Number.isInteger(p.x) && Number.isInteger(p.z);
  if (dim.dimension === "overworld") assert.ok(point(readJson(path.join(outputDir, dim.data.spawn))), "the spawn file");
  if (dim.dimension === "end") {
    const links = readJson(path.join(outputDir, dim.data.gatewayLinks));
    assert.ok(links.length > 0 && links.every((l) => [l.srcX, l.srcZ, l.dstX, l.dstZ].every(Number.isInteger)), "the gateway links");
  }
}

/** The first record that passes `keep` in the JSON list files of a folder of the site (in name order). */
function firstRecord(outputDir, folder, keep) {
  for (const f of filesBelow(path.join(outputDir, folder)).sort()) {
    const hit = readJson(path.join(outputDir, folder, f)).find(keep);
    if (hit) return hit;
  }
  return null;
}

describe("a site exported by the program", () => {
  servedSuite([program], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    programUrl = url;
    browser = b;
  });

  for (const w of WORLDS) {
    describe(`of a ${w.name} world`, () => {
      let site = null;
      let exported = null;
      let manifest = null;
      const dimension = (name) => manifest.dimensions.find((d) => d.dimension === name);

      before(
        async () => {
          const world = copyWorld(w.fixture, w.name);
          exported = await exportSite(world, { name: w.name, layers: w.seedLayers });
          console.log(
            `# ${w.fixture}, border 100, ${w.about}: export took ${exported.seconds.toFixed(1)} s ` +
              `(longest gap between progress reports ${longestSilence(exported.progress).toFixed(1)} s)`,
          );
          manifest = readJson(path.join(exported.outputDir, "manifest.json"));
          site = await serveFolder(exported.outputDir);
        },
        { timeout: EXPORT_MS + START_TIMEOUT_MS },
      );

      after(async () => {
        await site?.close();
      });

      test("the folder holds the viewer, the manifest of every layer of the overworld and their files", () => {
        const out = exported.outputDir;
        checkViewerFiles(out);
        assert.equal(manifest.world.seed, exported.info.seed);
        assert.equal(manifest.world.edition, w.edition);
        assert.equal(manifest.world.borderSize, 100);
        assert.deepEqual(
          manifest.dimensions.map((d) => d.dimension),
          w.dimensions,
        );
        const overworld = dimension("overworld");
        if (w.overworldRegions) assert.deepEqual(overworld.regions, w.overworldRegions);
        assert.deepEqual(overworld.caveRangePresets, CAVE_PRESETS.overworld);
        checkTileLayers(out, overworld, w.overworldLayers);
        for (const d of manifest.dimensions) checkDataFiles(out, d, w, exported.info);
        const meta = readJson(path.join(out, "meta.json"));
        assert.deepEqual(meta.dimensions, w.dimensions);
        assert.equal(
          meta.regions,
          manifest.dimensions.reduce((n, d) => n + d.regions.length, 0),
        );
        const leftovers = filesBelow(out).filter((f) => f.endsWith(".tmp"));
        assert.deepEqual(leftovers, [], "no temporary file is left");
      });

      test("served from a plain folder, the page loads the export's tiles of every layer it shows", { timeout: TEST_MS }, async () => {
        const { context, page, problems } = await openSite(site);
        try {
          const world = await page.evaluate(() => window.quillmere.store.getState().world.seedData);
          assert.equal(world.seed, exported.info.seed);
          assert.equal(world.edition, w.edition);
          const overworld = dimension("overworld");
          const stamp = `?v=${Date.parse(manifest.generatedAt)}`;
          await viewBlock(page, 0, 0, 3);

          // The base layers: the page asks for their files, and a file it got loads as an image of the manifest's edge.
          for (const key of w.baseLayers) {
            const layer = overworld.tiles[key];
            const prefix = `/${layer.path}/`;
            await page.waitForFunction((prefix) => performance.getEntriesByType("resource").some((e) => new URL(e.name).pathname.startsWith(prefix) && e.responseStatus === 200), prefix);
            const asked = site.served.filter((s) => s.path.startsWith(prefix));
            assert.ok(
              asked.every((s) => s.query === stamp),
              `${key} tiles carry the manifest's stamp: ${JSON.stringify(asked.slice(0, 2))}`,
            );
            const got = asked.find((s) => s.status === 200);
            const width = await page.evaluate(async (url) => {
              const img = document.createElement("img");
              img.src = url;
              await img.decode();
              return img.naturalWidth;
            }, site.url + got.path.slice(1) + got.query);
            assert.equal(width, layer.tileSize, `${got.path} loads`);
          }

          assert.deepEqual(
            site.served.filter((s) => s.status !== 200 && !s.path.includes("/tiles/")),
            [],
            "every file but a tile outside the exported area is found",
          );
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      });

      test("the page asks for no file that the export did not write, in any dimension", { timeout: TEST_MS }, async () => {
        const from = site.served.length;
        const { context, page, problems, notFound } = await openSite(site);
        try {
          // Every data file the map can ask for, over each exported dimension's whole extent,
          // through the page's own data source.
          await page.evaluate(async (dims) => {
            const src = window.quillmere.source;
            const w = window.quillmere.store.getState().world;
            for (const d of dims) {
              const b = d.bounds;
              const ref = { worldDir: w.worldDir, edition: w.seedData.edition, dimension: d.dimension };
              const box = { minCx: Math.floor(b.minBlockX / 16), minCz: Math.floor(b.minBlockZ / 16), maxCx: Math.floor(b.maxBlockX / 16), maxCz: Math.floor(b.maxBlockZ / 16) };
              await src.getRegionMarkers(ref, box);
              await src.getPoi(ref, box);
              await src.structuresIn(d.dimension, b.minBlockX, b.minBlockZ, b.maxBlockX, b.maxBlockZ, []);
              await src.spawn(d.dimension);
            }
            await src.gatewayLinks();
          }, manifest.dimensions);
          const asked = site.served.slice(from);
          assert.ok(asked.some((s) => s.path.includes("/data/") && s.status === 200), "the page read data files");
          assert.deepEqual(
            asked.filter((s) => s.status !== 200),
            [],
            "every file the page asked for is there",
          );
          assert.deepEqual(notFound, []);
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      });

      if (w.edition === "bedrock") {
        test("like the page, the site offers no layer predicted from the seed and shows the world's own spawn", { timeout: TEST_MS }, async () => {
          const { context, page, problems } = await openSite(site);
          try {
            await page.locator(".layers-panel").waitFor();
            const control = (name) =>
              page.evaluate((n) => {
                const input = document.querySelector(`.layers-panel input[data-name="${n}"]`);
                return { disabled: input.disabled, checked: input.checked, title: input.closest("label").title };
              }, name);
            for (const name of ["showBiomes", "showSlimeChunks"]) assert.deepEqual(await control(name), { disabled: true, checked: false, title: NOT_FOR_BEDROCK_SEED }, name);
            const d = await page.evaluate(() => window.quillmere.store.getState().world.seedData);
            assert.deepEqual([d.spawnX, d.spawnZ], [exported.info.spawnX, exported.info.spawnZ]);
            assert.deepEqual(problems, []);
          } finally {
            await context.close();
          }
        });

        test("the Nether's top preset draws the cave floors under its roof, of several block kinds, and the hover names the block of the tile", { timeout: TEST_MS }, async () => {
          const preset = CAVE_PRESETS.nether[0];
          const layer = dimension("nether").tiles.cave?.[preset.id];
          assert.ok(layer, "the Nether has the preset's cave tiles");
          const zoom = layer.maxZoom;
          const edge = layer.tileSize * (16 / 2 ** zoom);
          const files = filesBelow(path.join(exported.outputDir, layer.path)).filter((f) => f.startsWith(`${zoom}/`));
          assert.ok(files.length > 0, "the preset has tiles");
          const site_ = await openSite(site);
          const served = await newPage(programUrl);
          try {
            // The tiles as the site's page loads them: the distinct colours of their blocks (not
            // those without data), and the tile with the most blocks, whose pixels are sampled.
            const drawn = await site_.page.evaluate(
              async ({ base, files, noData }) => {
                const colours = new Set();
                let best = null;
                for (const f of files) {
                  const img = document.createElement("img");
                  img.src = base + f;
                  await img.decode();
                  const canvas = document.createElement("canvas");
                  canvas.width = img.naturalWidth;
                  canvas.height = img.naturalHeight;
                  const ctx = canvas.getContext("2d");
                  ctx.drawImage(img, 0, 0);
                  const d = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
                  const painted = [];
                  const unpainted = [];
                  for (let i = 0; i < d.length; i += 4) {
                    if (d[i + 3] === 0) continue;
                    if (d[i] === noData[0] && d[i + 1] === noData[1] && d[i + 2] === noData[2]) {
                      unpainted.push(i / 4);
                      continue;
                    }
                    painted.push(i / 4);
                    colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
                  }
                  if (!best || painted.length > best.blocks) {
                    // 48 blocks spread over those the tile shows, and a few it shows without data.
                    const pick = (list, n) => Array.from({ length: Math.min(n, list.length) }, (_, k) => list[Math.floor((k * list.length) / Math.min(n, list.length))]);
                    const samples = [...pick(painted, 48), ...pick(unpainted, 8)].map((p) => {
                      const i = 4 * p;
                      return { px: p % canvas.width, pz: Math.floor(p / canvas.width), rgba: [d[i], d[i + 1], d[i + 2], d[i + 3]] };
                    });
                    best = { f, blocks: painted.length, samples };
                  }
                }
                return { colours: colours.size, best };
              },
              { base: `${site.url}${layer.path}/`, files, noData: NO_DATA_RGB },
            );
            // One block kind, as the roof, would show in at most the three shades of its colour.
            assert.ok(drawn.colours > 3, `the preset's tiles show ${drawn.colours} colours`);

            // The program's hover at the sampled blocks: the block the tile shows there.
            const [, tx, tz] = /^\d+\/(-?\d+)_(-?\d+)\.png$/.exec(drawn.best.f).map(Number);
            const perPixel = edge / layer.tileSize;
            await served.page.waitForFunction(() => window.quillmere?.source);
            await served.page.evaluate((levelDat) => window.quillmere.source.readLevelDat(levelDat), path.join(exported.info.worldDir, "level.dat"));
            const hovered = await served.page.evaluate(
              async ({ worldDir, preset, blocks }) =>
                Promise.all(
                  blocks.map((b) =>
                    window.quillmere.source.getBlockAt({
                      worldDir,
                      edition: "bedrock",
                      dimension: "nether",
                      hideWater: false,
                      caveY: 0,
                      caveScanLow: preset.low,
                      caveScanHigh: preset.high,
                      blockX: b.x,
                      blockZ: b.z,
                      gameDifficulty: null,
                      worldTime: null,
                    }),
                  ),
                ),
              {
                worldDir: exported.info.worldDir,
                preset,
                blocks: drawn.best.samples.map((s) => ({ x: tx * edge + s.px * perPixel, z: tz * edge + s.pz * perPixel })),
              },
            );
            const names = new Set();
            const colourOf = new Map();
            drawn.best.samples.forEach((s, i) => {
              const h = hovered[i];
              const at = `block ${tx * edge + s.px * perPixel}, ${tz * edge + s.pz * perPixel}: hover ${JSON.stringify(h)}, tile ${JSON.stringify(s.rgba)}`;
              const empty = s.rgba[3] === 0 || NO_DATA_RGB.every((v, k) => s.rgba[k] === v);
              if (!h?.blockName) {
                assert.ok(empty, at);
                return;
              }
              assert.ok(!empty, at);
              assert.ok(h.blockY >= preset.low && h.blockY < preset.high, `${at}: a floor inside the window, under the roof`);
              names.add(h.blockName);
              // A colour of the tile belongs to one block kind.
              const key = s.rgba.slice(0, 3).join(",");
              assert.equal(colourOf.get(key) ?? h.blockName, h.blockName, `${at}: the colour of ${colourOf.get(key)} elsewhere`);
              colourOf.set(key, h.blockName);
            });
            assert.ok(names.size > 1, `the hover names ${[...names].join(", ") || "nothing"} in ${drawn.best.f}`);
            assert.deepEqual(site_.problems, []);
            assert.deepEqual(served.problems, []);
          } finally {
            await site_.context.close();
            await served.context.close();
          }
        });
      }

      if (w.overlays) {
        test(
        "the overlays switched on draw from the export's overlay tiles",
        { timeout: TEST_MS },
        async () => {
          const overworld = dimension("overworld");
          const overlays = OVERLAYS.filter((o) => overworld.tiles[o.key]);
          const { context, page, problems } = await openSite(site);
          try {
            for (const { toggle } of overlays) await page.evaluate((type) => window.quillmere.store.dispatch({ type }), toggle);
            await viewBlock(page, 0, 0, 5);
            // Local files: once a layer is on, its first request leaves at once.
            await page
              .waitForFunction(
                (prefixes) => prefixes.every((prefix) => performance.getEntriesByType("resource").some((e) => new URL(e.name).pathname.startsWith(prefix) && e.responseStatus === 200)),
                overlays.map((o) => `/${overworld.tiles[o.key].path}/`),
                { timeout: WAIT_MS },
              )
              .catch(() => {});
            const fetched = await page.evaluate(() => performance.getEntriesByType("resource").filter((e) => e.responseStatus === 200).map((e) => new URL(e.name).pathname));
            for (const o of overlays) assert.ok(fetched.some((p) => p.startsWith(`/${overworld.tiles[o.key].path}/`)), `${o.key} tiles are drawn`);
            assert.deepEqual(problems, []);
          } finally {
            await context.close();
          }
        },
      );
      }

      // The export merges the biome, surface and cave layers into larger tiles and names their
      // edge in the manifest: the map's grid must follow it, or the area shrinks around the origin.
      test(
        "the map shows each block in the colour of its exported tile",
        { timeout: TEST_MS },
        async () => {
          const overworld = dimension("overworld");
          const chest = firstRecord(exported.outputDir, overworld.data.blockEntities.path, (r) => r.type === "chest");
          // The biome layer covers every block of the bounds; the surface layer the world's chunks, where its chests are.
          const cases = [
            { key: "biome", kind: "biomes", zoom: 2, x: 700, z: 700 },
            { key: "chunk", kind: "surface", zoom: 3, x: chest.x, z: chest.z },
          ].filter((c) => w.baseLayers.includes(c.key));
          const { context, page, problems } = await openSite(site);
          try {
            for (const c of cases) {
              const layer = overworld.tiles[c.key];
              const blocksPerPixel = 16 / 2 ** c.zoom;
              const edge = layer.tileSize * blocksPerPixel;
              const tx = Math.floor(c.x / edge);
              const tz = Math.floor(c.z / edge);
              const url = `${site.url}${layer.path}/${c.zoom}/${tx}_${tz}.png`;
              const px = Math.floor((c.x - tx * edge) / blocksPerPixel);
              const pz = Math.floor((c.z - tz * edge) / blocksPerPixel);
              const want = await page.evaluate(
                async ({ url, px, pz }) => {
                  const img = document.createElement("img");
                  img.src = url;
                  await img.decode();
                  const canvas = document.createElement("canvas");
                  canvas.width = img.naturalWidth;
                  canvas.height = img.naturalHeight;
                  const ctx = canvas.getContext("2d");
                  ctx.drawImage(img, 0, 0);
                  return [...ctx.getImageData(px, pz, 1, 1).data];
                },
                { url, px, pz },
              );
              assert.ok(want[3] > 0, `the export painted block ${c.x}, ${c.z} in ${c.key}`);
              await viewBlock(page, c.x, c.z, c.zoom);
              // Once the layer has drawn every tile of the view, and the tiles of the zoom before are
              // gone (Leaflet drops them a frame after the new ones have loaded), the block's pixel
              // must be the exported one.
              await page.waitForFunction(
                ({ kind, zoom }) => {
                  const layer = window.quillmere.map().layer(kind);
                  return layer !== null && !layer.isLoading() && layer.getContainer().querySelector("canvas") !== null && layer.visibleTiles().every((t) => t.z === zoom);
                },
                { kind: c.kind, zoom: c.zoom },
              );
              const got = await page.evaluate(mapPixel, { kind: c.kind, x: c.x, z: c.z });
              const near = got !== null && got.every((v, i) => Math.abs(v - want[i]) <= 3);
              assert.ok(near, `${c.key} at block ${c.x}, ${c.z}: map ${JSON.stringify(got)}, exported tile ${JSON.stringify(want)}`);
            }
            assert.deepEqual(problems, []);
          } finally {
            await context.close();
          }
        },
      );

      test("a chest of the world shows at its block", { timeout: TEST_MS }, async () => {
        const overworld = dimension("overworld");
        const chest = firstRecord(exported.outputDir, overworld.data.blockEntities.path, (r) => r.type === "chest");
        assert.ok(chest, "the world's chests are in the marker files");
        const { context, page, problems } = await openSite(site);
        try {
          await page.evaluate(() => {
            const app = window.quillmere;
            app.store.dispatch({ type: "SET_ALL_MARKER_GROUPS", enabled: true });
            if (!app.store.getState().view.showMarkers) app.store.dispatch({ type: "TOGGLE_MARKERS" });
          });
          await viewBlock(page, chest.x, chest.z, 8);
          const marker = page.locator(`#map .qm-marker-box[data-key="${chest.x}:${chest.y}:${chest.z}:chest"]`);
          await marker.waitFor();
          assert.ok((await offsetFromBlock(page, marker, chest.x, chest.z)) < 2, "the chest marker sits on its block");
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      });

      // The page shows structures for Java worlds only.
      if (w.edition === "java") {
        test("a structure of the seed shows at its place", { timeout: TEST_MS }, async () => {
          const overworld = dimension("overworld");
          const b = overworld.bounds;
          const inside = (r) => r.x >= b.minBlockX + 512 && r.x <= b.maxBlockX - 512 && r.z >= b.minBlockZ + 512 && r.z <= b.maxBlockZ - 512;
          const village = firstRecord(exported.outputDir, overworld.data.structures.path, (r) => r.structType === "village" && inside(r));
          assert.ok(village, "the seed has villages inside the world's regions");
          const { context, page, problems } = await openSite(site);
          try {
            await page.evaluate(() => {
              const app = window.quillmere;
              if (!app.store.getState().view.showStructures) app.store.dispatch({ type: "TOGGLE_STRUCTURES" });
              if (!app.store.getState().world.enabledStructures.includes("village")) app.store.dispatch({ type: "TOGGLE_STRUCTURE", structType: "village" });
            });
            await viewBlock(page, village.x, village.z, 3);
            const structure = page.locator(`#map .qm-structure-box[data-key="village:${village.x}:${village.z}"]`);
            await structure.waitFor();
            assert.ok((await offsetFromBlock(page, structure, village.x, village.z)) < 2, "the village marker sits on its block");
            assert.deepEqual(problems, []);
          } finally {
            await context.close();
          }
        });
      }

      test("a share link opens the Nether at its place and leaves the address clean", { timeout: TEST_MS }, async () => {
        const { context, page, problems } = await openSite(site, "?x=-300&z=250&zoom=4&dim=nether");
        try {
          await page.waitForFunction(() => location.search === "");
          const v = await viewCentre(page);
          assert.equal(v.dimension, "nether");
          assert.equal(v.zoom, 4);
          assert.ok(Math.abs(v.x + 299.5) < 1 && Math.abs(v.z - 250.5) < 1, JSON.stringify(v));
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      });
    });
  }

  test("a Bedrock world's export dialog disables the layers its map cannot show, with the Layers panel's reasons, and asks for none of them", { timeout: TEST_MS }, async () => {
    const world = copyWorld("bedrock/1.18.0-default", "Bedrock dialog");
    const outputDir = path.join(home, "sites", "Bedrock dialog");
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    context.setDefaultTimeout(WAIT_MS);
    // The output folder is chosen for this world.
    await context.addInitScript(([world, dir]) => localStorage.setItem("quillmere.siteOutputDirs", JSON.stringify({ [world]: dir })), [world, outputDir]);
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
    // The export itself is not run: its request is kept and refused.
    let params = null;
    await page.route("**/invoke/export_static_site**", (route) => {
      params = route.request().postDataJSON()?.params ?? null;
      return route.abort();
    });
    try {
      await page.goto(programUrl, { waitUntil: "load" });
      await page.waitForFunction(() => window.quillmere?.store);
      await page.evaluate(async (levelDat) => {
        const app = window.quillmere;
        app.store.dispatch({ type: "SET_SEED", path: levelDat, data: await app.source.readLevelDat(levelDat) });
      }, path.join(world, "level.dat"));
      await page.locator('.rail-button[data-panel="world"]').click();
      const section = page.locator(".world-panel .site-export");
      await section.locator(".world-section-head").click();
      const box = (name) =>
        section.locator(`input[data-layer="${name}"]`).evaluate((input) => ({ disabled: input.disabled, checked: input.checked, title: input.closest("label").title }));
      const DATA = "Not available for Bedrock worlds: this layer is read from Java world files";
      const off = [
        ["includeBiomeTiles", NOT_FOR_BEDROCK_SEED],
        ["includeUndergroundTiles", NOT_FOR_BEDROCK_SEED],
        ["includeOreVeins", NOT_FOR_BEDROCK_SEED],
        ["includeCarvers", NOT_FOR_BEDROCK_SEED],
        ["includeLocalDifficulty", DATA],
        ["includeStructureLoot", NOT_FOR_BEDROCK_SEED],
      ];
      for (const [name, title] of off) assert.deepEqual(await box(name), { disabled: true, checked: false, title }, name);
      assert.deepEqual(await box("includeChunkTiles"), { disabled: false, checked: true, title: "" });

      await section.getByRole("button", { name: "Export", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Export as website" });
      await dialog.getByRole("button", { name: "Do it" }).click();
      await dialog.locator("h2", { hasText: "Export failed" }).waitFor();
      assert.ok(params, "the export was asked for");
      assert.equal(params.edition, "bedrock");
      assert.deepEqual(
        [params.includeBiomeTiles, params.includeUndergroundTiles, params.includeOreVeins, params.includeCarvers, params.includeLocalDifficulty, params.rollLootFor],
        [false, false, false, false, false, []],
      );
      assert.equal(params.includeChunkTiles, true);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

// The server the sites are opened from must not hand out files beside the site.
describe("the static server of the exported sites", () => {
  const root = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-static-server-"));
  let server = null;

  /** GET (or another method) of a raw request path, as a client that does not clean it up sends it. */
  const request = (rawPath, method = "GET") =>
    new Promise((resolve, reject) => {
      const u = new URL(server.url);
      const req = http.request({ host: u.hostname, port: u.port, path: rawPath, method }, (res) => {
        const body = [];
        res.on("data", (b) => body.push(b));
        res.on("end", () => resolve({ status: res.statusCode, type: res.headers["content-type"] ?? null, body: Buffer.concat(body).toString() }));
      });
      req.on("error", reject);
      req.end();
    });

  before(async () => {
    mkdirSync(path.join(root, "site", "assets"), { recursive: true });
    mkdirSync(path.join(root, "site-2"));
    writeFileSync(path.join(root, "site", "index.html"), "<!doctype html>");
    writeFileSync(path.join(root, "site", "manifest.json"), "{}");
    writeFileSync(path.join(root, "site", "assets", "a b.js"), "1");
    writeFileSync(path.join(root, "secret.txt"), "secret");
    writeFileSync(path.join(root, "site-2", "secret.txt"), "secret");
    symlinkSync(path.join(root, "secret.txt"), path.join(root, "site", "link.txt"));
    server = await serveFolder(path.join(root, "site"));
  });

  after(async () => {
    await server?.close();
    rmSync(root, { recursive: true, force: true });
  });

  test("serves the folder's files with their types and nothing outside it", async () => {
    const cases = [
      { what: "the entry page", path: "/", status: 200, type: "text/html; charset=utf-8" },
      { what: "a data file", path: "/manifest.json?v=1", status: 200, type: "application/json" },
      { what: "an escaped name", path: "/assets/a%20b.js", status: 200, type: "text/javascript; charset=utf-8" },
      { what: "a missing file", path: "/nothing.png", status: 404 },
      { what: "a folder", path: "/assets", status: 404 },
      { what: "the parent folder", path: "/../secret.txt", status: 404 },
      { what: "the parent folder, escaped", path: "/%2e%2e/secret.txt", status: 404 },
      { what: "the parent folder, escaped slash", path: "/..%2fsecret.txt", status: 404 },
      { what: "a sibling whose name starts like the folder's", path: "/../site-2/secret.txt", status: 404 },
      { what: "a link that leads out", path: "/link.txt", status: 404 },
      { what: "a broken escape", path: "/%E0%A4%A", status: 404 },
      { what: "a NUL", path: "/index.html%00.png", status: 404 },
    ];
    for (const c of cases) {
      const got = await request(c.path);
      assert.equal(got.status, c.status, c.what);
      if (c.type) assert.equal(got.type, c.type, c.what);
      assert.ok(!got.body.includes("secret"), c.what);
    }
    assert.equal((await request("/manifest.json", "POST")).status, 405, "only GET and HEAD");
    const head = await request("/manifest.json", "HEAD");
    assert.deepEqual([head.status, head.body], [200, ""], "HEAD without a body");
  });
});
