import { describe, expect, it } from "vitest";
import type { LevelInfo } from "../../data/types";
import { readLevelInfo } from "../../data/types";
import {
  DEFAULT_SITE_LAYERS,
  LOOT_STRUCTURES,
  alwaysIncludedText,
  caveTilesLabel,
  imageEstimate,
  imageEstimateText,
  isAbsolutePath,
  mapExportProgressText,
  proposedImageName,
  proposedImagePath,
  readMapExportProgress,
  readUnreadable,
  regionsFoundText,
  resolutionLabel,
  siteCavePresets,
  siteExportParams,
  siteProgressFraction,
  siteProgressLabel,
  otherWorldsSite,
} from "./export-plan";
import { lastSiteFolder, loadSiteFolder, memoryStore, saveSiteFolder, saveSiteOwner, siteOwnerOf } from "../../state/storage";

const info = readLevelInfo({ seed: "42", levelName: "W", dataVersion: 2865, versionName: "1.18.1", difficulty: 3, worldTime: null, edition: "java", gameRules: { keepInventory: "true" } }) as LevelInfo;

describe("map image export", () => {
  it("estimates regions -1..1 × 0..2 at 2 blocks per pixel as 1280 px each way and 6 MB", () => {
    const regions: [number, number][] = [[-1, 0], [1, 2], [0, 1]];
    const e = imageEstimate(regions, 2)!;
    expect(e).toEqual({ width: 1280, height: 1280, megabytes: 6 });
    expect(imageEstimateText(e)).toBe("~1280×1280px · ~6MB TIFF");
  });

  it.each([
    ["one region at full detail", [[0, 0]] as [number, number][], 1, { width: 1536, height: 1536, megabytes: 9 }],
    ["a row at 4 blocks per pixel", [[-3, 5], [2, 5]] as [number, number][], 4, { width: 1024, height: 384, megabytes: 2 }],
  ])("estimate: %s", (_n, regions, bpp, e) => {
    expect(imageEstimate(regions, bpp)).toEqual(e);
  });

  it("has no estimate without regions", () => {
    expect(imageEstimate([], 1)).toBeNull();
  });

  it.each([
    ["/home/me/saves/My World", "My World_2026-03-04_05-06-07.tiff"],
    ["C:\\Users\\me\\saves\\Island", "Island_2026-03-04_05-06-07.tiff"],
  ])("proposes a file name for %s", (dir, name) => {
    expect(proposedImageName(dir, new Date(Date.UTC(2026, 2, 4, 5, 6, 7)))).toBe(name);
  });

  // A typed path must be absolute: the proposal lies beside the world folder, never inside it.
  it.each([
    ["/home/me/saves/My World", "/home/me/saves/a.tiff"],
    ["/home/me/saves/My World/", "/home/me/saves/a.tiff"],
    ["/world", "/a.tiff"],
    ["C:\\Users\\me\\saves\\Island", "C:\\Users\\me\\saves\\a.tiff"],
  ])("proposes a full path for %s", (dir, path) => {
    expect(proposedImagePath(dir, "a.tiff")).toBe(path);
    expect(isAbsolutePath(proposedImagePath(dir, "a.tiff"))).toBe(true);
  });

  it.each([
    [null, "…"],
    [1, "1 region"],
    [4, "4 regions"],
  ])("regions found %j", (n, text) => {
    expect(regionsFoundText(n)).toBe(text);
  });

  it("labels resolutions and progress", () => {
    expect(resolutionLabel(1)).toBe("1px / block (full detail)");
    expect(resolutionLabel(4)).toBe("1px / 4 blocks");
    expect(mapExportProgressText(null)).toBe("Starting…");
    // One figure, the share of the image's regions filled; 100 % only once the image is whole.
    expect(mapExportProgressText(readMapExportProgress({ done_biome: 3, done_chunk: 2, total: 16 }))).toBe("31 % done");
    expect(mapExportProgressText({ done_biome: 100, done_chunk: 14, total: 380 })).toBe("30 % done");
    expect(mapExportProgressText({ done_biome: 336, done_chunk: 43, total: 380 })).toBe("99 % done");
    expect(mapExportProgressText({ done_biome: 336, done_chunk: 44, total: 380 })).toBe("100 % done");
    expect(mapExportProgressText({ done_biome: 0, done_chunk: 0, total: 0 })).toBe("0 % done");
    expect(readMapExportProgress({ done_biome: "3", done_chunk: 2, total: 16 })).toBeNull();
  });
});

describe("site export", () => {
  const params = (dimensions: string[], cave: boolean) =>
    siteExportParams({
      worldDir: "/w",
      outputDir: "/out",
      info,
      seedLow: 42,
      seedHigh: 0,
      mcVersion: 22,
      worldFlags: 0,
      worldType: "default",
      dimensions,
      layers: { ...DEFAULT_SITE_LAYERS, includeCaveTiles: cave },
      defaultSettings: { zoom: 2 },
      markerGroups: [],
    });

  it("sends cave presets for the overworld only when overworld and End are checked", () => {
    const p = params(["overworld", "end"], true);
    const presets = p.caveRangePresets as Record<string, { id: string; low: number; high: number }[]>;
    expect(Object.keys(presets)).toEqual(["overworld"]);
    expect(presets.overworld.map((x) => x.id)).toEqual(["above-ground", "near-surface", "mid", "deepslate"]);
  });

  it.each([
    ["a Java 1.18 world", { edition: "java", versionName: "1.18.1", dataVersion: 2865 }, ["above-ground", "near-surface", "mid", "deepslate"]],
    ["a Bedrock 1.18 world", { edition: "bedrock", versionName: "1.18.0", dataVersion: 0 }, ["above-ground", "near-surface", "mid", "deepslate"]],
    ["a Bedrock 1.16 world", { edition: "bedrock", versionName: "1.16.100", dataVersion: 0 }, ["above-ground", "near-surface"]],
    ["a Java 1.17 world", { edition: "java", versionName: "1.17.1", dataVersion: 2730 }, ["above-ground", "near-surface"]],
  ] as const)("the overworld's presets of %s are those inside its heights", (_n, version, ids) => {
    const presets = siteCavePresets(["overworld", "nether"], true, version);
    expect(presets.overworld.map((p) => p.id)).toEqual(ids);
    expect(presets.nether.map((p) => p.id)).toEqual(["upper-nether", "mid-nether", "lava-sea"]);
  });

  // The dialog's texts say what the export of the world open really holds.
  const java117 = { edition: "java", versionName: "1.17.1", dataVersion: 2730 } as const;
  const java118 = { edition: "java", versionName: "1.18.1", dataVersion: 2865 } as const;
  const bedrock117 = { edition: "bedrock", versionName: "1.17.40", dataVersion: 0 } as const;
  const bedrock118 = { edition: "bedrock", versionName: "1.18.0", dataVersion: 0 } as const;
  it.each([
    ["a Java 1.18 world, all dimensions", java118, ["overworld", "nether", "end"], "Cave-mode tiles (presets: 4 overworld, 3 nether)"],
    ["a Java 1.17 world, all dimensions", java117, ["overworld", "nether", "end"], "Cave-mode tiles (presets: 2 overworld, 3 nether)"],
    ["a Bedrock 1.17 world, all dimensions", bedrock117, ["overworld", "nether", "end"], "Cave-mode tiles (presets: 2 overworld, 3 nether)"],
    ["a Bedrock 1.18 world, overworld", bedrock118, ["overworld"], "Cave-mode tiles (presets: 4 overworld)"],
    ["a Java 1.17 world, the Nether", java117, ["nether"], "Cave-mode tiles (presets: 3 nether)"],
    ["the End alone", java118, ["end"], "Cave-mode tiles (none for the End)"],
    ["no dimension", java118, [], "Cave-mode tiles"],
  ] as const)("the cave layer's label for %s", (_n, world, dims, label) => {
    expect(caveTilesLabel(dims, world)).toBe(label);
    // The count is that of the presets the export is sent.
    const sent = siteCavePresets(dims, true, world);
    for (const [d, list] of Object.entries(sent)) expect(label).toContain(`${list.length} ${d}`);
  });

  it.each([
    ["java", true],
    [undefined, true],
    ["bedrock", false],
  ] as const)("what every site of a %s world holds", (edition, predicted) => {
    const text = alwaysIncludedText(edition);
    // The list runs from the colon to the end of the first sentence.
    const listed = text.split(":")[1].split(".")[0];
    for (const kept of ["block entities", "entities", "POI", "custom marker groups", "the spawn marker"]) expect(listed).toContain(kept);
    expect(listed.includes("structures")).toBe(predicted);
    expect(listed.includes("gateway links")).toBe(predicted);
  });

  it.each([
    ["nether with cave tiles", ["nether"], true, ["nether"]],
    ["cave tiles off", ["overworld", "nether"], false, []],
  ])("cave presets: %s", (_n, dims, cave, keys) => {
    expect(Object.keys(params(dims, cave).caveRangePresets as object)).toEqual(keys);
  });

  it("fills the world's facts, unknown time as 0 and an unknown border as the game's default", () => {
    const p = params(["overworld"], false);
    expect(p).toMatchObject({ borderCenterX: 0, borderCenterZ: 0, borderSize: 60000000 });
    expect(p).toMatchObject({ worldTime: 0, difficulty: 3, levelName: "W", dataVersion: 2865, versionName: "1.18.1", allowCommands: null, dimensions: ["overworld"], edition: "java", includeBiomeTiles: true, includeChunkTiles: true, includeUndergroundTiles: false });
    expect(p.gameRules).toEqual({ keepInventory: "true" });
  });

  it("rolls by default the loot of every structure kind with chests, the 13 the map's pop-ups list loot for, and none when unticked", () => {
    expect(params(["overworld"], false).rollLootFor).toEqual([
      "desert_temple", "jungle_temple", "stronghold", "shipwreck", "igloo", "outpost", "ruined_portal",
      "abandoned_camp", "buried_treasure", "fortress", "bastion", "ruined_portal_nether", "end_city",
    ].sort((a, b) => LOOT_STRUCTURES.indexOf(a) - LOOT_STRUCTURES.indexOf(b)));
    expect(LOOT_STRUCTURES).toHaveLength(13);
    const off = siteExportParams({
      worldDir: "/w", outputDir: "/out", info, seedLow: 42, seedHigh: 0, mcVersion: 22, worldFlags: 0, worldType: "default",
      dimensions: ["overworld"], layers: { ...DEFAULT_SITE_LAYERS, includeStructureLoot: false }, defaultSettings: {}, markerGroups: [],
    });
    expect(off.rollLootFor).toEqual([]);
  });

  it.each([
    ["before the first report", null, "Starting…", 0],
    ["with a total", { stage: "tiles", dimension: "nether", done: 3, total: 40 }, "tiles — nether (3 / 40)", 3 / 40],
    ["count only", { stage: "data", done: 7, total: 0 }, "data (7)", 0],
    ["nothing yet", { stage: "manifest", done: 0, total: 0 }, "manifest", 0],
    ["over the total is capped", { stage: "tiles", done: 50, total: 40 }, "tiles (50 / 40)", 1],
  ])("progress %s", (_n, p, label, fraction) => {
    expect(siteProgressLabel(p)).toBe(label);
    expect(siteProgressFraction(p)).toBe(fraction);
  });
});

describe("site export folders", () => {
  it("belong to the world they were chosen for; the folder chosen last only starts the dialog", () => {
    const store = memoryStore();
    // A folder stored by an older page, for an unknown world, chooses nothing.
    store.setItem("quillmere.siteOutputDir", "/out/old-site");
    expect([loadSiteFolder(store, "/w/A"), lastSiteFolder(store)]).toEqual([null, "/out/old-site"]);
    saveSiteFolder(store, "/w/A", "/out/A-site");
    const cases: [string, string, string | null][] = [
      ["the world it was chosen for", "/w/A", "/out/A-site"],
      ["another world", "/w/B", null],
    ];
    for (const [name, world, folder] of cases) expect(loadSiteFolder(store, world), name).toBe(folder);
    expect(lastSiteFolder(store)).toBe("/out/A-site");
  });

  it.each([
    ["another world's site", "/out/A-site", "/w/B", "A"],
    ["the open world's own site", "/out/A-site", "/w/A/", null],
    ["the same folder written with a trailing separator", "/out/A-site/", "/w/B", "A"],
    ["a folder this page never exported to", "/out/other", "/w/B", null],
  ])("a folder that holds %s asks before it is replaced when it is another world's", (_n, folder, openWorld, ownerName) => {
    const store = memoryStore();
    saveSiteOwner(store, "/out/A-site", { worldDir: "/w/A", name: "A" });
    expect(otherWorldsSite(siteOwnerOf(store, folder), openWorld)?.name ?? null).toBe(ownerName);
  });
});

describe("typed output paths", () => {
  it.each([
    ["/tmp/w.tiff", true],
    ["C:\\maps\\w.tiff", true],
    ["\\\\server\\share\\w.tiff", true],
    ["w.tiff", false],
    ["../w.tiff", false],
    ["", false],
  ])("%s is absolute: %s", (p, abs) => {
    expect(isAbsolutePath(p)).toBe(abs);
  });
});

describe("what an export says it could not read", () => {
  it.each([
    ["an answer of a whole world", null, null],
    ["an answer that says nothing", {}, null],
    ["an answer of a damaged world", { unreadable: "1 of the 8 tables could not be read whole" }, "1 of the 8 tables could not be read whole"],
    ["a progress event that carries it", { stage: "tiles", done: 1, total: 4, unreadable: "the log ends inside a record" }, "the log ends inside a record"],
    ["an empty text", { unreadable: "" }, null],
    ["a text that is not one", { unreadable: 3 }, null],
  ])("%s", (_, raw, expected) => {
    expect(readUnreadable(raw)).toBe(expected);
  });
});
