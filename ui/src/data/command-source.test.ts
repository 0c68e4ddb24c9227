import { describe, expect, it, vi } from "vitest";
import { createCommandDataSource, dialogAnswer, i32, readRegionList, STRUCTURE_REQ_BASE } from "./command-source";

function fakeBridge(answers: Record<string, unknown> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const listeners = new Map<string, (p: unknown) => void>();
  const bridge = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      calls.push([command, args]);
      if (command in answers) return answers[command];
      throw `${command} is not available yet`;
    }),
    listen: vi.fn((event: string, cb: (p: unknown) => void) => {
      listeners.set(event, cb);
      return () => listeners.delete(event);
    }),
    assetUrl: (p: string) => "/asset/" + encodeURIComponent(p),
    getVersion: async () => "2.5.0",
    onFileDrop: vi.fn(() => () => {}),
    windowDrops: false,
  };
  return { bridge, calls, listeners, source: createCommandDataSource(bridge) };
}

describe("command data source", () => {
  it.each([
    ["/saves/W/level.dat", "/saves/W/level.dat"],
    [null, null],
    [{ unavailable: "no window" }, { unavailable: "no window" }],
    [{ unavailable: 3 }, null],
    [42, null],
  ])("reads the dialog answer %j as %j", (raw, answer) => {
    expect(dialogAnswer(raw)).toEqual(answer);
  });

  it.each([
    [1.9, 1],
    [-0.5, -1],
    [-16.0001, -17],
    [3e10, 2147483647],
    [-3e10, -2147483648],
    [Number.NaN, 0],
  ])("sends %d as the 32-bit integer %i", (v, out) => {
    expect(i32(v)).toBe(out);
  });

  it("floors every coordinate and splits the seed into 32-bit halves", async () => {
    const { source, calls } = fakeBridge({ get_slime_chunks: [true, false], is_slime_chunk: true, get_block_at: null });
    await source.getSlimeChunks(-1n, { cx0: -2.5, cz0: 0.2, cx1: 3.9, cz1: 4 });
    await source.isSlimeChunk(4294967296n, -0.1, 7.99);
    await source.getBlockAt({
      worldDir: "/w",
      edition: "java",
      dimension: "overworld",
      hideWater: false,
      caveY: 12.7,
      caveScanLow: -40,
      caveScanHigh: 40,
      blockX: -100.5,
      blockZ: 200.5,
      gameDifficulty: null,
      worldTime: null,
    });
    expect(calls).toEqual([
      ["get_slime_chunks", { seedLow: -1, seedHigh: -1, cx0: -3, cz0: 0, cx1: 3, cz1: 4 }],
      ["is_slime_chunk", { seedLow: 0, seedHigh: 1, cx: -1, cz: 7 }],
      [
        "get_block_at",
        {
          worldDir: "/w",
          edition: "java",
          dimension: "overworld",
          hideWater: false,
          caveY: 12,
          caveScanLow: -40,
          caveScanHigh: 40,
          blockX: -101,
          blockZ: 200,
          gameDifficulty: null,
          worldTime: null,
        },
      ],
    ]);
  });

  it("numbers structure scans above the page's other request ids and cancels the one still running when the next starts", async () => {
    const pending: ((v: unknown) => void)[] = [];
    const calls: [string, Record<string, unknown>][] = [];
    const source = createCommandDataSource({
      ...fakeBridge().bridge,
      invoke: vi.fn((command: string, args: Record<string, unknown> = {}) => {
        calls.push([command, args]);
        if (command === "zadidiva_find_all_structures") return new Promise((resolve) => pending.push(resolve));
        return Promise.resolve(null);
      }),
    });
    const req = { seed: 5n, mcVersion: 35, dimension: "overworld", worldFlags: 0, bx0: 0, bz0: 0, bx1: 511, bz1: 511, enabled: ["village"] };
    const first = source.findAllStructures(req);
    const second = source.findAllStructures({ ...req, bx0: 512 });
    const scans = calls.filter(([c]) => c === "zadidiva_find_all_structures").map(([, a]) => a.reqId as number);
    expect(scans).toEqual([STRUCTURE_REQ_BASE + 1, STRUCTURE_REQ_BASE + 2]);
    expect(calls.filter(([c]) => c === "zadidiva_cancel_request")).toEqual([["zadidiva_cancel_request", { reqId: STRUCTURE_REQ_BASE + 1 }]]);
    pending.forEach((resolve) => resolve([]));
    await Promise.all([first, second]);
    // Nothing is running any more: the next scan cancels nothing.
    await Promise.all([source.findAllStructures(req), Promise.resolve(pending.at(-1)?.([]))]);
    expect(calls.filter(([c]) => c === "zadidiva_cancel_request")).toHaveLength(1);
  });

  it("runs the pieces of one scan side by side; the next scan cancels all of them", async () => {
    const calls: [string, Record<string, unknown>][] = [];
    const source = createCommandDataSource({
      ...fakeBridge().bridge,
      invoke: vi.fn((command: string, args: Record<string, unknown> = {}) => {
        calls.push([command, args]);
        return command === "zadidiva_find_all_structures" ? new Promise(() => {}) : Promise.resolve(null);
      }),
    });
    const req = { seed: 5n, mcVersion: 35, dimension: "overworld", worldFlags: 0, bx0: 0, bz0: 0, bx1: 511, bz1: 511, enabled: ["village"] };
    void source.findAllStructures({ ...req, scan: 7 });
    void source.findAllStructures({ ...req, bx0: 512, scan: 7 });
    const cancels = () => calls.filter(([c]) => c === "zadidiva_cancel_request").map(([, a]) => a.reqId);
    expect(cancels()).toEqual([]);
    void source.findAllStructures({ ...req, scan: 8 });
    expect(cancels()).toEqual([STRUCTURE_REQ_BASE + 1, STRUCTURE_REQ_BASE + 2]);
  });

  it("turns a tile answer into its address with the time, and null into no tile", async () => {
    const { source } = fakeBridge({ render_tile: ["/cache/tile-cache/v13/abc/overworld/4/1_-1.png", 1700000000] });
    const req = { worldDir: "/w", edition: "java", dimension: "overworld", tileX: 1, tileY: -1, zoom: 4, hideWater: false, caveY: null, caveScanLow: -40, caveScanHigh: 40 };
    const tile = await source.renderTile(req);
    expect(tile).toEqual({ path: "/cache/tile-cache/v13/abc/overworld/4/1_-1.png", mtime: 1700000000 });
    expect(source.tileUrl(tile!)).toBe("/asset/%2Fcache%2Ftile-cache%2Fv13%2Fabc%2Foverworld%2F4%2F1_-1.png?v=1700000000");
    const { source: empty } = fakeBridge({ render_tile: null });
    expect(await empty.renderTile(req)).toBeNull();
  });

  it.each([
    ["a tile with its source identity", ["/c/1_-1.png", 1700000000, "00ff00ff00ff00ff"], { path: "/c/1_-1.png", mtime: 1700000000, sourceId: "00ff00ff00ff00ff" }, "/asset/%2Fc%2F1_-1.png?v=1700000000&id=00ff00ff00ff00ff"],
    ["an older answer without one", ["/c/1_-1.png", 1700000000], { path: "/c/1_-1.png", mtime: 1700000000 }, "/asset/%2Fc%2F1_-1.png?v=1700000000"],
    ["a third element that is no identity", ["/c/1_-1.png", 1700000000, "../x?y"], { path: "/c/1_-1.png", mtime: 1700000000 }, "/asset/%2Fc%2F1_-1.png?v=1700000000"],
  ])("reads %s and puts it into the tile's address", async (_what, raw, tile, url) => {
    const { source } = fakeBridge({ render_tile: raw });
    const req = { worldDir: "/w", edition: "bedrock", dimension: "overworld", tileX: 1, tileY: -1, zoom: 4, hideWater: false, caveY: null, caveScanLow: -40, caveScanHigh: 40 };
    const got = await source.renderTile(req);
    expect(got).toEqual(tile);
    expect(source.tileUrl(got!)).toBe(url);
  });

  it("gives a tile drawn again from changed files in the same second another address", async () => {
    const answers: Record<string, unknown> = { render_tile: ["/c/0_0.png", 1700000000, "0123456789abcdef"] };
    const { source } = fakeBridge(answers);
    const req = { worldDir: "/w", edition: "bedrock", dimension: "overworld", tileX: 0, tileY: 0, zoom: 4, hideWater: false, caveY: null, caveScanLow: -40, caveScanHigh: 40 };
    const before = source.tileUrl((await source.renderTile(req))!);
    answers.render_tile = ["/c/0_0.png", 1700000000, "fedcba9876543210"];
    const after = source.tileUrl((await source.renderTile(req))!);
    expect(after).not.toBe(before);
  });

  it("gives a tile of a world read anew another address, so the browser shows no image of the folder's former files", async () => {
    const levelDat = { levelName: "W", seed: "1", edition: "java" };
    const { source } = fakeBridge({ render_tile: ["/cache/t/1_-1.png", 1700000000], read_level_dat: levelDat });
    const tile = (await source.renderTile({ worldDir: "/w", edition: "java", dimension: "overworld", tileX: 1, tileY: -1, zoom: 4, hideWater: false, caveY: null, caveScanLow: -40, caveScanHigh: 40 }))!;
    const urls: string[] = [];
    for (let i = 0; i < 2; i++) {
      await source.readLevelDat("/w/level.dat");
      urls.push(source.tileUrl(tile));
    }
    expect(urls[0]).toContain("?v=1700000000");
    expect(urls[1]).toContain("?v=1700000000");
    expect(urls[0]).not.toBe(urls[1]);
  });

  it("passes a command's error text on and reads events into records", async () => {
    const bridgeAnswers: Record<string, unknown> = { list_saves_worlds: [{ name: "<b>x</b>", levelDatPath: "/s/x/level.dat", modifiedSecs: 5, edition: "java" }, { name: "no path" }] };
    const { source, listeners } = fakeBridge(bridgeAnswers);
    await expect(source.listRegions({ worldDir: "/w", edition: "java", dimension: "overworld" })).rejects.toBe("list_regions is not available yet");
    expect(await source.listSavesWorlds()).toEqual([{ name: "<b>x</b>", levelDatPath: "/s/x/level.dat", modifiedSecs: 5, edition: "java" }]);

    const got: unknown[] = [];
    source.on("region:changed", (p) => got.push(p));
    source.on("seed:changed", (p) => got.push(p.seed));
    source.on("seed:error", (p) => got.push(p));
    const levelDatPath = "/s/W/level.dat";
    bridgeAnswers.watch_world = null;
    await source.watchWorld(levelDatPath);
    listeners.get("region:changed")!({ dimension: "overworld", regions: [[0, -1], ["x", 2], [2, 3]], levelDatPath });
    listeners.get("region:changed")!({ regions: [], levelDatPath });
    listeners.get("seed:changed")!({ seed: "-9223372036854775808", dataVersion: 2865, levelDatPath });
    listeners.get("seed:changed")!({ dataVersion: 2865, levelDatPath });
    listeners.get("seed:error")!({ message: "level.dat: truncated", levelDatPath });
    listeners.get("seed:error")!({ levelDatPath });
    expect(got).toEqual([{ dimension: "overworld", regions: [[0, -1], [2, 3]] }, "-9223372036854775808", "level.dat: truncated"]);
  });

  it("names the watched world only once the program has answered its latest watch, failed or not", async () => {
    const { bridge, source } = fakeBridge();
    const answers: { command: string; settle: (ok: boolean) => void }[] = [];
    bridge.invoke.mockImplementation(
      (command: string) =>
        new Promise((resolve, reject) => answers.push({ command, settle: (ok) => (ok ? resolve(null) : reject("the watcher failed")) })),
    );
    const a = source.watchWorld("/s/A/level.dat");
    expect(source.watchedLevelDat()).toBeNull();
    answers[0].settle(true);
    await a;
    expect(source.watchedLevelDat()).toBe("/s/A/level.dat");

    // Renewing the same world's watch keeps it named; another world's is not named until answered.
    const again = source.watchWorld("/s/A/level.dat");
    expect(source.watchedLevelDat()).toBe("/s/A/level.dat");
    answers[1].settle(true);
    await again;
    const b = source.watchWorld("/s/B/level.dat");
    const c = source.watchWorld("/s/C/level.dat");
    expect(source.watchedLevelDat()).toBeNull();
    answers[2].settle(true);
    await b;
    expect(source.watchedLevelDat(), "an answer overtaken by a later watch names nothing").toBeNull();
    answers[3].settle(false);
    await expect(c).rejects.toBe("the watcher failed");
    expect(source.watchedLevelDat()).toBe("/s/C/level.dat");
  });

  // The program keeps one watch for all its pages; each report names the level.dat of the watch that sent it.
  describe("with another page of the same program", () => {
    const X = "/saves/World/level.dat";
    const Y = "/saves/Dimension Test/level.dat";
    const summary = (levelName: string, dataVersion: number, levelDatPath: unknown) => ({ seed: "1", levelName, dataVersion, levelDatPath });

    function page() {
      const fake = fakeBridge({ watch_world: null });
      const got: unknown[] = [];
      fake.source.on("seed:changed", (p) => got.push(["seed:changed", p.levelName]));
      fake.source.on("seed:error", (p) => got.push(["seed:error", p]));
      fake.source.on("region:changed", (p) => got.push(["region:changed", p.dimension]));
      fake.source.on("watch:changed", (p) => got.push(["watch:changed", p]));
      // What the program sends to every page.
      const send = (event: string, payload: unknown) => fake.listeners.get(event)!(payload);
      return { ...fake, got, send };
    }

    it("drops every report of another world, and one that names none", async () => {
      const p = page();
      await p.source.watchWorld(X);
      p.send("seed:changed", summary("Dimension Test", 2586, Y));
      p.send("seed:error", { message: "level.dat: truncated", levelDatPath: Y });
      p.send("region:changed", { dimension: "*", regions: [], levelDatPath: Y });
      p.send("seed:changed", summary("Unnamed", 1, undefined));
      p.send("region:changed", { dimension: "nether", regions: [] });
      expect(p.got).toEqual([]);
      p.send("seed:changed", summary("World", 2865, X));
      p.send("region:changed", { dimension: "overworld", regions: [[0, 0]], levelDatPath: X });
      expect(p.got).toEqual([["seed:changed", "World"], ["region:changed", "overworld"]]);
    });

    it("says when another world's watch, or the end of the watch, took the place of its own, and when it is its own again", async () => {
      const p = page();
      // Told before the page's own watch is answered: replaced by it, so not passed on.
      let answer!: (v: null) => void;
      p.bridge.invoke.mockImplementationOnce(() => new Promise((r) => (answer = r)));
      const watching = p.source.watchWorld(X);
      p.send("watch:changed", { levelDatPath: Y });
      p.send("watch:changed", { levelDatPath: X });
      answer(null);
      await watching;
      expect(p.got).toEqual([]);

      p.send("watch:changed", { levelDatPath: Y });
      p.send("seed:changed", summary("Dimension Test", 2586, Y));
      p.send("watch:changed", { levelDatPath: null });
      p.send("watch:changed", { levelDatPath: X });
      p.send("seed:changed", summary("World", 2865, X));
      expect(p.got).toEqual([
        ["watch:changed", { levelDatPath: Y, ours: false }],
        ["watch:changed", { levelDatPath: null, ours: false }],
        ["watch:changed", { levelDatPath: X, ours: true }],
        ["seed:changed", "World"],
      ]);
    });

    it.each([
      ["the same spelling", X],
      ["another spelling of it", "/saves//World/./level.dat"],
    ])("keeps the reports of its world when a second page watches it under %s", async (_, second) => {
      const first = page();
      await first.source.watchWorld(X);
      // The second page's watch replaces the first's; both hear of it, and the reports name its spelling.
      first.send("watch:changed", { levelDatPath: second });
      first.send("seed:changed", summary("World", 2865, second));
      first.send("region:changed", { dimension: "overworld", regions: [[1, 2]], levelDatPath: second });
      expect(first.got).toEqual([
        ["watch:changed", { levelDatPath: second, ours: true }],
        ["seed:changed", "World"],
        ["region:changed", "overworld"],
      ]);
    });
  });

  it("asks for markers with the chunk box floored, and keeps only records with a position and a type", async () => {
    const answer = {
      blockEntities: [{ type: "minecraft:chest", x: 1, y: 2, z: 3, lootTable: "chests/simple_dungeon" }, { type: "chest", x: "1", y: 2, z: 3 }, null],
      entities: [{ type: "villager", x: -1, y: 70, z: 4, customName: "<b>Bob</b>" }, { x: 0, y: 0, z: 0 }],
      poi: "not a list",
    };
    const { source, calls } = fakeBridge({ get_region_markers_cmd: answer, get_poi_cmd: [{ kind: "minecraft:home", x: 1, y: 64, z: 2, freeTickets: 0 }, { kind: 5 }] });
    const world = { worldDir: "/w", edition: "java", dimension: "nether" };
    const got = await source.getRegionMarkers(world, { minCx: -3.5, minCz: 0.5, maxCx: 7.9, maxCz: -0.1 });
    expect(got).toEqual({
      blockEntities: [{ type: "chest", x: 1, y: 2, z: 3, lootTable: "chests/simple_dungeon" }],
      entities: [{ type: "villager", x: -1, y: 70, z: 4, customName: "<b>Bob</b>" }],
      poi: [],
    });
    expect(await source.getPoi(world, { minCx: 1.2, minCz: -9.9, maxCx: 2, maxCz: 3 })).toEqual([{ kind: "home", x: 1, y: 64, z: 2, freeTickets: 0 }]);
    expect(calls).toEqual([
      ["get_region_markers_cmd", { ...world, minCx: -4, minCz: 0, maxCx: 7, maxCz: -1 }],
      ["get_poi_cmd", { ...world, minCx: 1, minCz: -10, maxCx: 2, maxCz: 3 }],
    ]);
  });

  it.each([
    ["ids per point", [1, 0, -1], [1, 0, -1]],
    ["an answer that is no list of ids", [1, "ocean"], []],
    ["no answer", null, []],
  ])("asks the biomes along a route leg with the slot set and block points: %s", async (_name, answer, want) => {
    const { source, calls } = fakeBridge({ zadidiva_get_biomes_along_line: answer });
    const slot = { slot: 2, seed: -1n, dimensionId: 0, worldFlags: 0, mcVersion: 22 };
    expect(await source.getBiomesAlongLine(slot, [{ x: -0.5, z: 24 }, { x: 23.9, z: -48.2 }])).toEqual(want);
    expect(calls).toEqual([
      [
        "zadidiva_get_biomes_along_line",
        { slot: 2, seedLow: -1, seedHigh: -1, dimension: 0, worldFlags: 0, mcVersion: 22, points: [{ x: -1, z: 24 }, { x: 23, z: -49 }] },
      ],
    ]);
  });
});

describe("export commands", () => {
  it("sends the map export with the seed in halves and the site export's record under params", async () => {
    const { source, calls } = fakeBridge({ export_world_map: null, export_static_site: null, select_export_path: { unavailable: "no window" }, select_export_dir: "/out" });
    await source.exportWorldMap({ worldDir: "/w", edition: "java", dimension: "overworld", outputPath: "/o.tiff", hideWater: true, blocksPerPixel: 2, seed: -4294967296n, mcVersion: 22, worldFlags: 1 });
    await source.exportStaticSite({ outputDir: "/out" });
    expect(await source.selectExportPath("W_2026.tiff")).toEqual({ unavailable: "no window" });
    expect(await source.selectExportDir(null)).toBe("/out");
    expect(calls).toEqual([
      ["export_world_map", { worldDir: "/w", edition: "java", dimension: "overworld", outputPath: "/o.tiff", hideWater: true, blocksPerPixel: 2, seedLow: 0, seedHigh: -1, mcVersion: 22, worldFlags: 1 }],
      ["export_static_site", { params: { outputDir: "/out" } }],
      ["select_export_path", { defaultName: "W_2026.tiff" }],
      ["select_export_dir", { defaultPath: null }],
    ]);
  });

  it("passes a failed export's error text on", async () => {
    const { source } = fakeBridge();
    await expect(source.exportStaticSite({})).rejects.toBe("export_static_site is not available yet");
  });
});

describe("the region list", () => {
  it.each([
    ["a world read whole", [[0, 0], [-1, 2]], { regions: [[0, 0], [-1, 2]], unreadable: null }],
    ["a dimension without chunks", [], { regions: [], unreadable: null }],
    [
      "a world part of which could not be read",
      { regions: [[3, 4]], unreadable: { message: "2 of 40 tables could not be read", tables: 2 } },
      { regions: [[3, 4]], unreadable: "2 of 40 tables could not be read" },
    ],
    ["an unreadable part without words", { regions: [[3, 4]], unreadable: {} }, { regions: [[3, 4]], unreadable: "Part of this world could not be read." }],
    ["an object that reads whole", { regions: [[1, 1], "x"], unreadable: null }, { regions: [[1, 1]], unreadable: null }],
    ["an answer of no known shape", "nonsense", { regions: [], unreadable: null }],
  ])("%s", (_name, raw, expected) => {
    expect(readRegionList(raw)).toEqual(expected);
  });
});
