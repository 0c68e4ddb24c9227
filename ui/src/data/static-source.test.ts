import { describe, expect, it } from "vitest";
import type { SurfaceTileRequest } from "./source";
import { ALL_CAPABILITIES, lacksLayer as exportLacks, layerTileEdge as exportedTileEdge, type DataSource } from "./source";
import { createStaticSiteDataSource, exportedCavePresets, NOT_IN_STATIC, versionStamp, type ExportLayerKey, type FetchLike } from "./static-source";

const GENERATED = "2024-02-29T23:05:09Z";
const STAMP = Date.UTC(2024, 1, 29, 23, 5, 9);

function layer(path: string, maxZoom = 8, tileSize?: number) {
  return { path, minZoom: 0, maxZoom, ...(tileSize ? { tileSize } : {}) };
}

function manifest(overrides: Record<string, unknown> = {}) {
  return {
    formatVersion: "1.0.0",
    generatedAt: GENERATED,
    generator: { app: "quillmere", appVersion: "2.5.0+VA26.3" },
    world: {
      levelName: "Isle",
      seed: "-4294967296",
      mcVersion: 35,
      dataVersion: 2865,
      versionName: "1.18.1",
      edition: "java",
      worldType: "default",
      difficulty: 3,
      borderCenterX: 0.5,
      borderCenterZ: 0.0,
      borderSize: 60000000.0,
      gameRules: { doDaylightCycle: "true" },
      allowCommands: false,
    },
    dimensions: [
      {
        dimension: "overworld",
        regions: [
          [-1, 0],
          [0, 0],
          [3, 3],
        ],
        caveRangePresets: [{ id: "deep", label: "Deep", low: -64, high: 0 }],
        tiles: {
          biome: layer("S/tiles/overworld/biome"),
          chunk: layer("S/tiles/overworld/chunk"),
          cave: { deep: layer("S/tiles/overworld/cave-deep") },
          oreVeins: layer("S/tiles/overworld/oreVeins", 4, 512),
          carvers: layer("S/tiles/overworld/carvers", 4),
        },
        data: {
          blockEntities: { path: "S/data/overworld/blockEntities", format: "json" },
          entities: { path: "S/data/overworld/entities" },
          poi: { path: "S/data/overworld/poi" },
          structures: { path: "S/data/overworld/structures" },
          spawn: "S/data/overworld/spawn.json",
        },
      },
      { dimension: "end", regions: [], caveRangePresets: [], tiles: {}, data: { gatewayLinks: "S/data/end/gateway-links.json" } },
    ],
    defaultSettings: null,
    markerGroups: null,
    ...overrides,
  };
}

/** A site in memory: path → JSON body (or a status for a failing answer); every request is recorded. */
function site(files: Record<string, unknown>) {
  const requests: string[] = [];
  const fetchFn: FetchLike = async (path) => {
    requests.push(path);
    const body = files[path];
    if (body === undefined) return { ok: false, status: 404, json: async () => null };
    if (typeof body === "number") return { ok: false, status: body, json: async () => null };
    return { ok: true, status: 200, json: async () => JSON.parse(JSON.stringify(body)) };
  };
  return { requests, source: createStaticSiteDataSource(fetchFn) };
}

const world = { worldDir: "Isle", edition: "java", dimension: "overworld" };

function surface(over: Partial<SurfaceTileRequest>): SurfaceTileRequest {
  // Tile (3, 2) at zoom 5: blocks 192..255 by 128..191, inside region (0, 0).
  return { ...world, tileX: 3, tileY: 2, zoom: 5, hideWater: false, caveY: null, caveScanLow: -64, caveScanHigh: 320, ...over };
}

const blockEntity = (x: number, z: number, type = "minecraft:chest") => ({ type, x, y: 64, z });

describe("static site data source", () => {
  it("loads the manifest once and fails with its HTTP status", async () => {
    const good = site({ "manifest.json": manifest() });
    await Promise.all([good.source.appVersion(), good.source.getAutoLoadData(), good.source.listRegions(world)]);
    expect(good.requests.filter((p) => p === "manifest.json")).toHaveLength(1);

    const missing = site({ "manifest.json": 404 });
    await expect(missing.source.getAutoLoadData()).rejects.toBe("manifest.json: HTTP 404");
    await expect(missing.source.appVersion()).rejects.toBe("manifest.json: HTTP 404");
  });

  it("builds the world summary from the manifest and the overworld's spawn file", async () => {
    const { source } = site({ "manifest.json": manifest(), "S/data/overworld/spawn.json": { x: 120, z: -48 } });
    const auto = await source.getAutoLoadData();
    expect(auto?.path).toBe("Isle/level.dat");
    expect(auto?.data).toMatchObject({
      seed: "-4294967296",
      worldDir: "Isle",
      levelName: "Isle",
      dataVersion: 2865,
      difficulty: 3,
      spawnX: 120,
      spawnZ: -48,
      spawnChunkRadius: null,
      playerX: null,
      playerDimension: null,
      dayTime: null,
      worldTime: null,
      players: [],
      serverBrands: [],
      borderCenterX: 0.5,
      borderSize: 60000000,
      gameRules: { doDaylightCycle: "true" },
      allowCommands: false,
    });
    expect(await source.appVersion()).toBe("2.5.0+VA26.3");
  });

  it("names a world without a level name static-export and puts spawn at 0, 0 without a spawn file", async () => {
    const m = manifest();
    delete (m.world as Record<string, unknown>).levelName;
    const { source } = site({ "manifest.json": m });
    const auto = await source.getAutoLoadData();
    expect(auto?.path).toBe("static-export/level.dat");
    expect(auto?.data).toMatchObject({ spawnX: 0, spawnZ: 0, worldDir: "static-export" });
  });

  it.each([
    ["2024-02-29T23:05:09Z", STAMP],
    ["not a date", 0],
    ["", 0],
  ])("takes the version stamp of %j as %d", (text, stamp) => {
    expect(versionStamp(text)).toBe(stamp);
  });

  it.each<[string, Partial<SurfaceTileRequest>, string | null]>([
    ["a surface tile", {}, "S/tiles/overworld/chunk/5/3_2.png"],
    ["zoom 0 at the bottom of the range", { zoom: 0, tileX: 0, tileY: 0 }, "S/tiles/overworld/chunk/0/0_0.png"],
    ["a tile that meets no exported region", { tileY: -2 }, null],
    ["a tile beside an exported region, inside the bounds", { tileX: 16 }, null],
    ["zoom 9 above maxZoom 8", { zoom: 9 }, null],
    ["hidden water, a layer this export lacks", { hideWater: true }, null],
    ["a cave window matching a preset", { caveY: -30, caveScanLow: -64, caveScanHigh: 0 }, "S/tiles/overworld/cave-deep/5/3_2.png"],
    ["a cave window matching no preset", { caveY: -30, caveScanLow: -64, caveScanHigh: 10 }, null],
    ["a dimension that was not exported", { dimension: "nether" }, null],
  ])("answers %s", async (_name, over, path) => {
    const { source } = site({ "manifest.json": manifest() });
    const tile = await source.renderTile(surface(over));
    expect(tile).toEqual(path === null ? null : { path, mtime: STAMP });
    if (tile) expect(source.tileUrl(tile)).toBe(`${path}?v=${STAMP}`);
  });

  it("serves biome, underground and overlay layers from the export", async () => {
    const { source } = site({ "manifest.json": manifest() });
    const biome = { slot: 0, seed: 0n, mcVersion: 35, worldFlags: 0, dimension: "overworld", tileX: -1, tileY: 4, zoom: 2 };
    expect(await source.renderBiomeTile(biome)).toEqual({ path: "S/tiles/overworld/biome/2/-1_4.png", mtime: STAMP });
    expect(await source.renderUndergroundBiomeTile(biome)).toBeNull();
    expect(await source.overlayTile("overworld", "oreVeins", 1, 2, 4)).toEqual({ path: "S/tiles/overworld/oreVeins/4/1_2.png", mtime: STAMP });
    expect(await source.overlayTile("overworld", "oreVeins", 1, 2, 5)).toBeNull();
    expect(await source.overlayTile("overworld", "oreFeatures", 1, 2, 4)).toBeNull();
    expect(await source.overlayTileSize("overworld", "oreVeins")).toBe(512);
    expect(await source.overlayTileSize("overworld", "carvers")).toBe(256);
    expect(await source.tileSourceMtime({ ...world, tileX: 0, tileY: 0, zoom: 0 })).toBe(STAMP);
    expect(await source.hasLayer("overworld", "cave")).toBe(true);
    expect(await source.hasLayer("overworld", "chunkHideWater")).toBe(false);
    expect(await source.hasLayer("end", "cave")).toBe(false);
  });

  it("joins the marker files of the regions a chunk box meets and keeps only the box's blocks", async () => {
    const { source, requests } = site({
      "manifest.json": manifest(),
      "S/data/overworld/blockEntities/-1_0.json": [blockEntity(-17, 5), blockEntity(-16, 5), blockEntity(-1, 511)],
      "S/data/overworld/blockEntities/0_0.json": [blockEntity(0, 0, "minecraft:barrel"), blockEntity(47, 47), blockEntity(48, 0)],
      "S/data/overworld/entities/0_0.json": [{ type: "minecraft:cow", x: 3.5, y: 70, z: 2.5 }],
      "S/data/overworld/poi/0_0.json": "not a list",
    });
    // Chunks -1..2 by 0..2: blocks -16..47 by 0..47.
    const m = await source.getRegionMarkers(world, { minCx: -1, minCz: 0, maxCx: 2, maxCz: 2 });
    expect(m.blockEntities.map((b) => [b.type, b.x, b.z])).toEqual([
      ["chest", -16, 5],
      ["barrel", 0, 0],
      ["chest", 47, 47],
    ]);
    expect(m.entities.map((e) => e.type)).toEqual(["cow"]);
    expect(m.poi).toEqual([]);
    // Regions not in the export are not asked for; asking again fetches nothing new.
    const before = requests.length;
    await source.getRegionMarkers(world, { minCx: -1, minCz: 0, maxCx: 2, maxCz: 2 });
    expect(requests.length).toBe(before);
    expect(requests.filter((p) => p.includes("3_3"))).toEqual([]);
  });

  it("asks only for the data files the manifest lists as written, when it lists them", async () => {
    const m = manifest();
    const d = m.dimensions[0] as { data: Record<string, unknown>; bounds?: unknown };
    d.bounds = { minBlockX: -1024, minBlockZ: -512, maxBlockX: 9215, maxBlockZ: 2559 };
    d.data.blockEntities = { path: "S/data/overworld/blockEntities", format: "block-entities", files: [[0, 0]] };
    d.data.entities = { path: "S/data/overworld/entities", format: "entities", files: [] };
    d.data.structures = { path: "S/data/overworld/structures", format: "structures", files: [[1, 0]] };
    const { source, requests } = site({
      "manifest.json": m,
      "S/data/overworld/blockEntities/0_0.json": [blockEntity(5, 5)],
      "S/data/overworld/poi/-1_0.json": [],
      "S/data/overworld/structures/1_0.json": [{ structType: "village", x: 8200, z: 20, flags: 0, loot: [], chests: [] }],
    });
    const markers = await source.getRegionMarkers(world, { minCx: -1, minCz: 0, maxCx: 2, maxCz: 2 });
    expect(markers.blockEntities.map((b) => [b.x, b.z])).toEqual([[5, 5]]);
    expect((await source.structuresIn("overworld", -100, 0, 9000, 200, ["village"])).map((h) => h.x)).toEqual([8200]);
    // Without a list (the points of interest here) every exported region that meets the box is asked for.
    expect(requests.filter((p) => p !== "manifest.json").sort()).toEqual([
      "S/data/overworld/blockEntities/0_0.json",
      "S/data/overworld/poi/-1_0.json",
      "S/data/overworld/poi/0_0.json",
      "S/data/overworld/structures/1_0.json",
    ]);
  });

  it("answers structures of the enabled kinds inside the rectangle and remembers their loot and chests", async () => {
    const loot = [{ chestX: 8200, chestZ: 20, item: "minecraft:diamond", count: 2, enchantments: [] }];
    const chests = [{ chestX: 8200, chestZ: 20, table: "chests/buried_treasure", isShip: false }];
    // Bounds reaching past x 8192, so that the generation box holds two structure cells.
    const m = manifest();
    (m.dimensions[0] as Record<string, unknown>).bounds = { minBlockX: -1024, minBlockZ: -512, maxBlockX: 9215, maxBlockZ: 2559 };
    const { source, requests } = site({
      "manifest.json": m,
      "S/data/overworld/structures/0_0.json": [
        { structType: "village", x: 8000, z: 100, flags: 1, variantTag: "plains", variantColor: "#aabbcc", loot: [], chests: [] },
        { structType: "monument", x: 100, z: 100, flags: 0, loot: [], chests: [] },
      ],
      "S/data/overworld/structures/1_0.json": [{ structType: "buried_treasure", x: 8200, z: 20, flags: 0, loot, chests }],
      "S/data/overworld/structures/-1_0.json": "broken",
    });
    const found = await source.structuresIn("overworld", 7000, 0, 9000, 200, ["village", "buried_treasure", "monument"]);
    expect(found).toEqual([
      { struct_type: "village", x: 8000, z: 100, flags: 1, variant_tag: "plains", variant_color: "#aabbcc" },
      { struct_type: "buried_treasure", x: 8200, z: 20, flags: 0 },
    ]);
    expect(await source.structuresIn("overworld", -100, 0, 9000, 200, ["village"])).toEqual([
      { struct_type: "village", x: 8000, z: 100, flags: 1, variant_tag: "plains", variant_color: "#aabbcc" },
    ]);
    expect(requests.filter((p) => p.endsWith("0_0.json") && p.includes("structures"))).toHaveLength(1);
    expect(await source.structureLoot("overworld", 8200, 20)).toEqual(loot);
    expect(await source.structureChests("overworld", 8200, 20)).toEqual(chests);
    const slot = { slot: 0, seed: 1n, dimensionId: 0, worldFlags: 0, mcVersion: 35 };
    expect(await source.getStructureLoot(slot, 3, 8200, 20)).toEqual([{ chestX: 8200, chestZ: 20, item: "minecraft:diamond", count: 2, potion: null, enchantments: [] }]);
    expect(await source.getStructureChests(slot, 3, 8200, 20)).toEqual([{ x: 8200, z: 20, table: "chests/buried_treasure", isShip: false }]);
    expect(await source.getStructureChests({ ...slot, dimensionId: 1 }, 3, 8200, 20)).toEqual([]);
    expect(await source.findAllStructures({ seed: 1n, mcVersion: 35, dimension: "overworld", worldFlags: 0, bx0: 7000, bz0: 0, bx1: 9000, bz1: 200, enabled: ["buried_treasure"] })).toEqual([
      { type: "buried_treasure", x: 8200, z: 20, flags: 0, variantTag: null, variantColor: null },
    ]);
    expect(await source.structureLoot("end", 8200, 20)).toEqual([]);
    expect(await source.structureChests("overworld", 1, 1)).toEqual([]);
    // Cells beyond the generation box (border half edge 8000 or the bounds) are never asked for.
    const before = requests.length;
    expect(await source.structuresIn("overworld", 20000, 20000, 30000, 30000, ["village"])).toEqual([]);
    expect(requests.length).toBe(before);
  });

  it("asks for seed-based tiles only inside the generation box: the bounds widened to the border, at most 8000 blocks from its centre", async () => {
    const small = manifest();
    (small.world as Record<string, unknown>).borderSize = 1000;
    const { source } = site({ "manifest.json": small });
    const biome = (tileX: number, tileY: number, zoom = 2) => source.renderBiomeTile({ slot: 0, seed: 0n, mcVersion: 35, worldFlags: 0, dimension: "overworld", tileX, tileY, zoom });
    // Zoom 2: 512 blocks per tile. Bounds x -1024..2559, z -512..2559; the border (half 500) lies inside.
    expect(await biome(-2, -1)).not.toBeNull();
    expect(await biome(4, 4)).not.toBeNull();
    expect(await biome(-3, 0)).toBeNull();
    expect(await biome(5, 0)).toBeNull();
    // The game's border of 60,000,000 widens the box to 8000 blocks around its centre.
    const wide = site({ "manifest.json": manifest() }).source;
    expect(await wide.renderBiomeTile({ slot: 0, seed: 0n, mcVersion: 35, worldFlags: 0, dimension: "overworld", tileX: -16, tileY: 15, zoom: 2 })).not.toBeNull();
    expect(await wide.renderBiomeTile({ slot: 0, seed: 0n, mcVersion: 35, worldFlags: 0, dimension: "overworld", tileX: -17, tileY: 0, zoom: 2 })).toBeNull();
  });

  it("reads the hover's biome back from the exported biome tile, relief shade included, and never asks outside the export", async () => {
    const decoded: string[] = [];
    // A 128-pixel zoom-2 tile (4 blocks per pixel): plains, plains shaded 180/255 at pixel (1, 0), transparent at (2, 0).
    const pixels = new Uint8ClampedArray(128 * 128 * 4);
    const put = (col: number, row: number, rgba: number[]) => pixels.set(rgba, (row * 128 + col) * 4);
    put(0, 0, [0x8d, 0xb3, 0x60, 255]);
    put(1, 0, [100, 126, 68, 255]);
    put(2, 0, [0, 0, 0, 0]);
    put(3, 1, [0x22, 0x55, 0x1c, 255]);
    // As a canvas reads a partly transparent pixel back: a channel off by one.
    put(4, 0, [0x8e, 0xb3, 0x60, 220]);
    const files = { "manifest.json": manifest({}) };
    const requests: string[] = [];
    const source = createStaticSiteDataSource(
      async (path) => {
        requests.push(path);
        const body = (files as Record<string, unknown>)[path];
        return body === undefined ? { ok: false, status: 404, json: async () => null } : { ok: true, status: 200, json: async () => body };
      },
      async (path) => {
        decoded.push(path);
        return path.startsWith("S/tiles/overworld/biome/2/0_0.png") ? { width: 128, pixels } : null;
      },
    );
    const slot = { slot: 0, seed: 1n, dimensionId: 0, worldFlags: 0, mcVersion: 35 };
    expect(await source.getHoverBiome(slot, 2, 3, "surface")).toBe(1);
    expect(await source.getHoverBiome(slot, 5, 0, "surface")).toBe(1);
    expect(await source.getHoverBiome(slot, 9, 0, "surface")).toBe(-1);
    // Birch forest's colour, which the older forest hills share: the biome the game still makes.
    expect(await source.getHoverBiome(slot, 13, 4, "surface")).toBe(27);
    expect(await source.getHoverBiome(slot, 17, 0, "surface")).toBe(1);
    expect(decoded).toEqual([`S/tiles/overworld/biome/2/0_0.png?v=${STAMP}`]);
    // No underground layer, and far outside the generation box: nothing is loaded.
    expect(await source.getHoverBiome(slot, 0, 0, "underground")).toBe(-1);
    expect(await source.getHoverBiome(slot, 100000, 0, "surface")).toBe(-1);
    expect(decoded).toHaveLength(1);
    expect(requests.filter((p) => p.endsWith(".png"))).toEqual([]);
  });

  it("tells from the exported cave tile whether the preset's window holds a block in a column", async () => {
    // A 128-pixel zoom-4 tile (a pixel a block) of the preset "deep": empty at blocks (5, 7) and (127, 127).
    const pixels = new Uint8ClampedArray(128 * 128 * 4).fill(255);
    for (const [col, row] of [[5, 7], [127, 127]]) pixels.set([0, 0, 0, 0], (row * 128 + col) * 4);
    const decoded: string[] = [];
    const { source } = (() => {
      const files: Record<string, unknown> = { "manifest.json": manifest({}) };
      return {
        source: createStaticSiteDataSource(
          async (path) => (files[path] === undefined ? { ok: false, status: 404, json: async () => null } : { ok: true, status: 200, json: async () => files[path] }),
          async (path) => {
            decoded.push(path);
            return path.startsWith("S/tiles/overworld/cave-deep/4/0_0.png") ? { width: 128, pixels } : null;
          },
        ),
      };
    })();
    await source.manifest();
    const layers = source.capabilities().layers("overworld");
    if (layers === "all") throw new Error("an export holds some layers only");
    const rows: [string, number, number, number, number, boolean | null][] = [
      ["an empty pixel", 5, 7, -64, 0, true],
      ["the tile's last pixel", 127, 127, -64, 0, true],
      ["a block beside it", 6, 7, -64, 0, false],
      ["a block inside a fraction of a block", 5.9, 6.2, -64, 0, false],
      ["a window no preset has", 5, 7, -16, 48, null],
      ["a tile that cannot be loaded", 130, 7, -64, 0, null],
      ["outside the exported regions", 100000, 7, -64, 0, null],
    ];
    for (const [name, x, z, low, high, want] of rows) expect(await layers.caveColumnEmpty(x, z, low, high), name).toBe(want);
    expect(decoded).toEqual([`S/tiles/overworld/cave-deep/4/0_0.png?v=${STAMP}`, `S/tiles/overworld/cave-deep/4/1_0.png?v=${STAMP}`]);
  });

  it("reads spawn and gateway links, and answers nothing when their files are missing", async () => {
    const links = [{ srcX: 96, srcZ: 0, dstX: 1000, dstZ: 12 }];
    const full = site({ "manifest.json": manifest(), "S/data/overworld/spawn.json": { x: 5, z: 6 }, "S/data/end/gateway-links.json": links });
    expect(await full.source.spawn("overworld")).toEqual({ x: 5, z: 6 });
    expect(await full.source.gatewayLinks()).toEqual(links);
    const bare = site({ "manifest.json": manifest() });
    expect(await bare.source.spawn("overworld")).toBeNull();
    expect(await bare.source.spawn("nether")).toBeNull();
    expect(await bare.source.gatewayLinks()).toBeNull();
    const end = { slot: 0, seed: 1n, dimensionId: 1, worldFlags: 0, mcVersion: 35 };
    expect(await full.source.getEndGatewayLinks(end)).toEqual(links);
    expect(await bare.source.getEndGatewayLinks(end)).toEqual([]);
    expect(await full.source.getSpawn({ ...end, dimensionId: 0 })).toEqual({ x: 5, z: 6 });
    expect(await full.source.getBiomesAlongLine(end, [{ x: 0, z: 0 }, { x: 5, z: 5 }])).toEqual([-1, -1]);
  });

  it("computes slime chunks: for seed 0 exactly four in -3..3", async () => {
    const { source } = site({ "manifest.json": manifest() });
    const flags = await source.getSlimeChunks(0n, { cx0: -3, cz0: -3, cx1: 3, cz1: 3 });
    const slime: [number, number][] = [];
    flags.forEach((f, i) => f && slime.push([(i % 7) - 3, Math.floor(i / 7) - 3]));
    expect(slime.sort()).toEqual(
      [
        [-2, 0],
        [1, -3],
        [2, -3],
        [2, 2],
      ].sort(),
    );
    expect(await source.isSlimeChunk(0n, 0, 0)).toBe(false);
    expect(await source.isSlimeChunk(0n, 2, 2)).toBe(true);
  });

  it("answers the calls it cannot serve with fixed values and texts", async () => {
    const { source, requests } = site({ "manifest.json": manifest() });
    const slot = { slot: 0, seed: 1n, dimensionId: 0, worldFlags: 0, mcVersion: 35 };
    const rect = { cx0: 0, cz0: 0, cx1: 2, cz1: 1 };
    await expect(source.readLevelDat("x/level.dat")).rejects.toBe(NOT_IN_STATIC.readLevelDat);
    expect(NOT_IN_STATIC.readLevelDat).toBe("readSeed: not available in a static export");
    await expect(source.exportWorldMap({ ...world, outputPath: "m.tif", hideWater: false, blocksPerPixel: 1, seed: 1n, mcVersion: 35, worldFlags: 0 })).rejects.toBe(
      "Export not available in a static site.",
    );
    await expect(source.exportStaticSite({ outputDir: "/x" })).rejects.toBe("Nested export not available in a static site.");
    expect(await source.selectExportPath("map.tif")).toBeNull();
    expect(await source.selectExportDir(null)).toBeNull();
    await source.cancelExport();
    await source.cancelStaticExport();
    expect(await source.setupGenerator(1n, 35, 0, 0)).toBe(0);
    expect(await source.getHoverBiome(slot, 0, 0, "surface")).toBe(-1);
    // A site holds no heights: unknown, not 0.
    expect(await source.getHeightRegion(slot, 0, 0, 3, 2)).toEqual([null, null, null, null, null, null]);
    expect(await source.getLocalDifficulties("Isle", "overworld", rect, 3, 0)).toEqual([0, 0, 0, 0, 0, 0]);
    expect(await source.getOreVeinColumns(slot, rect, 1)).toEqual([]);
    expect(await source.generateOreFeatures(slot, [1], rect, 1)).toEqual([]);
    expect(await source.getCarvedColumns(slot, rect, 1)).toEqual([]);
    expect(await source.getOreVeinColumnAt(slot, 0, 0)).toEqual([]);
    expect(await source.getBlockAt({ ...surface({}), blockX: 0, blockZ: 0, gameDifficulty: null, worldTime: null })).toBeNull();
    expect(await source.selectLevelDat()).toBeNull();
    expect(await source.selectWorldDir()).toBeNull();
    expect(await source.listSavesWorlds()).toEqual([]);
    expect(await source.listChunkTickets(world)).toEqual([]);
    await source.watchWorld("Isle/level.dat");
    await source.invalidateMarkerCache("Isle", "overworld", [[0, 0]]);
    source.on("region:changed", () => {})();
    expect(await source.listRegions(world)).toEqual([
      [-1, 0],
      [0, 0],
      [3, 3],
    ]);
    expect(await source.listRegions({ ...world, dimension: "nether" })).toEqual([]);
    expect(requests).toEqual(["manifest.json"]);
  });
});

describe("which layers an export lacks", () => {
  // The manifest above: the overworld has biome, chunk, one cave preset, ore veins and carvers; the End has no tiles; the Nether is not exported.
  it.each<[ExportLayerKey, string, boolean]>([
    ["cave", "overworld", false],
    ["oreVeins", "overworld", false],
    ["carvers", "overworld", false],
    ["underground", "overworld", true],
    ["chunkHideWater", "overworld", true],
    ["oreFeatures", "overworld", true],
    ["localDifficulty", "overworld", true],
    ["carvers", "end", true],
    ["cave", "nether", true],
  ])("%s in the %s: lacking %s", async (key, dimension, lacking) => {
    const { source } = site({ "manifest.json": manifest() });
    await source.manifest();
    expect(exportLacks(source, dimension, key)).toBe(lacking);
  });

  it("a cave entry without a readable layer does not count, and the desktop build lacks nothing", async () => {
    const m = manifest();
    const dims = m.dimensions as { tiles: Record<string, unknown> }[];
    dims[0].tiles.cave = { deep: { path: 5 } };
    const { source } = site({ "manifest.json": m });
    await source.manifest();
    expect(exportLacks(source, "overworld", "cave")).toBe(true);
    expect(exportLacks({ capabilities: () => ALL_CAPABILITIES } as unknown as DataSource, "overworld", "cave")).toBe(false);
  });

  it("answers what an export can do: nothing generated, no other worlds, share links, and no layer before the manifest", async () => {
    const { source } = site({ "manifest.json": manifest() });
    const before = source.capabilities();
    expect([before.generates, before.opensWorlds, before.shareLinks]).toEqual([false, false, true]);
    const early = before.layers("overworld");
    expect(early !== "all" && (early.has("biome") || early.layer("chunk") !== null || early.cavePresets.length > 0)).toBe(false);
    await source.manifest();
    const now = source.capabilities().layers("overworld");
    expect(now !== "all" && now.has("biome") && now.layer("oreVeins")?.tileSize).toBe(512);
    expect(ALL_CAPABILITIES.layers("overworld")).toBe("all");
  });

  it("offers only the cave presets the export holds tiles for, in the manifest's order", async () => {
    const m = manifest();
    const overworld = (m.dimensions as Record<string, unknown>[])[0];
    overworld.caveRangePresets = [
      { id: "high", label: "High", low: 0, high: 64 },
      { id: "missing", label: "Missing", low: 64, high: 128 },
      { id: "deep", label: "Deep", low: -64, high: 0 },
    ];
    (overworld.tiles as Record<string, unknown>).cave = { deep: layer("S/tiles/overworld/cave-deep"), high: layer("S/tiles/overworld/cave-high") };
    const { source } = site({ "manifest.json": m });
    expect(exportedCavePresets(await source.manifest(), "overworld").map((p) => p.id)).toEqual(["high", "deep"]);
    expect(exportedCavePresets(await source.manifest(), "nether")).toEqual([]);
  });
});

describe("the tile edge of an exported layer", () => {
  // Compositing merges tiles into larger ones and names the new edge; the map's grid must follow it.
  function merged() {
    const m = manifest();
    const tiles = (m.dimensions as { tiles: Record<string, unknown> }[])[0].tiles;
    tiles.biome = layer("S/tiles/overworld/biome", 2, 512);
    tiles.chunk = layer("S/tiles/overworld/chunk", 4, 1024);
    tiles.cave = { deep: layer("S/tiles/overworld/cave-deep", 4, 256) };
    return m;
  }
  it.each<[string, string, string, { low: number; high: number } | undefined, number]>([
    ["biome tiles merged to 512", "overworld", "biome", undefined, 512],
    ["surface tiles merged to 1024", "overworld", "chunk", undefined, 1024],
    ["the cave preset of the window", "overworld", "cave", { low: -64, high: 0 }, 256],
    ["a cave window of no preset", "overworld", "cave", { low: 0, high: 64 }, 128],
    ["a layer without tiles", "overworld", "chunkHideWater", undefined, 128],
    ["a dimension not exported", "nether", "chunk", undefined, 128],
  ])("%s", async (_what, dimension, key, window, edge) => {
    const { source } = site({ "manifest.json": merged() });
    await source.manifest();
    expect(exportedTileEdge(source, dimension, key, 128, window)).toBe(edge);
  });

  it("a layer that names no edge, and the desktop build, keep the program's edge", async () => {
    const { source } = site({ "manifest.json": manifest() });
    await source.manifest();
    expect(exportedTileEdge(source, "overworld", "chunk", 128)).toBe(128);
    expect(exportedTileEdge({ capabilities: () => ALL_CAPABILITIES } as unknown as DataSource, "overworld", "chunk", 128)).toBe(128);
  });
});
