// Browser tests of the page served by `quillmere --serve` (Debian's Chromium,
// headless, through playwright-core) for what a new user met: the map keeps
// covering its container when the rail's panel closes or the toolbar changes
// height; a world's data version picks the generator of its release; a world
// without a player shows its explored Nether in cave mode and asks nothing of
// an End without regions; a server world's players get the player buttons; a
// Bedrock world's controls that cannot work are disabled with the reason and
// no spawn is predicted for it; and a reload opens the world again.
//
// Worlds are copies of the fixtures in the program's own saves folder; the
// level.dat changes are written here as gzip NBT.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for states and requests, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import { gunzipSync, gzipSync } from "node:zlib";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 60_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits.
const TEST_MS = 480_000;
const STOP_TIMEOUT_MS = 5_000;

// ---- a small NBT codec, enough to edit a level.dat ----

function readNbt(buf) {
  let at = 0;
  const u8 = () => buf.readUInt8(at++);
  const name = () => {
    const n = buf.readUInt16BE(at);
    at += 2;
    const s = buf.toString("utf8", at, at + n);
    at += n;
    return s;
  };
  const fixed = { 1: 1, 2: 2, 3: 4, 4: 8, 5: 4, 6: 8 };
  const payload = (type) => {
    if (fixed[type]) {
      const v = buf.subarray(at, at + fixed[type]);
      at += fixed[type];
      return v;
    }
    if (type === 8) return name();
    if (type === 7 || type === 11 || type === 12) {
      const n = buf.readInt32BE(at);
      const size = n * { 7: 1, 11: 4, 12: 8 }[type] + 4;
      const v = buf.subarray(at, at + size);
      at += size;
      return v;
    }
    if (type === 9) {
      const elem = u8();
      const n = buf.readInt32BE(at);
      at += 4;
      const items = [];
      for (let i = 0; i < n; i++) items.push(payload(elem));
      return { elem, items };
    }
    if (type === 10) {
      const entries = [];
      for (;;) {
        const t = u8();
        if (t === 0) return entries;
        entries.push({ type: t, name: name(), value: payload(t) });
      }
    }
    throw new Error(`NBT tag type ${type}`);
  };
  const type = u8();
  return { type, name: name(), value: payload(type) };
}

function writeNbt(root) {
  const parts = [];
  const str = (s) => {
    const b = Buffer.from(s, "utf8");
    const n = Buffer.alloc(2);
    n.writeUInt16BE(b.length);
    parts.push(n, b);
  };
  const payload = (type, v) => {
    if (type === 8) str(v);
    else if (type === 9) {
      const head = Buffer.alloc(5);
      head.writeUInt8(v.elem);
      head.writeInt32BE(v.items.length, 1);
      parts.push(head);
      for (const item of v.items) payload(v.elem, item);
    } else if (type === 10) {
      for (const e of v) {
        parts.push(Buffer.from([e.type]));
        str(e.name);
        payload(e.type, e.value);
      }
      parts.push(Buffer.from([0]));
    } else parts.push(v);
  };
  parts.push(Buffer.from([root.type]));
  str(root.name);
  payload(root.type, root.value);
  return Buffer.concat(parts);
}

/** Rewrites a world's level.dat: `edit` gets the "Data" compound's entries and changes them in place. */
function editLevelDat(worldDir, edit) {
  const file = path.join(worldDir, "level.dat");
  const root = readNbt(gunzipSync(readFileSync(file)));
  const data = root.value.find((e) => e.name === "Data");
  edit(data.value);
  writeFileSync(file, gzipSync(writeNbt(root)));
}

const int32 = (n) => {
  const b = Buffer.alloc(4);
  b.writeInt32BE(n);
  return b;
};

// ---- the program's saves ----

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-world-kinds-"));
const saves = path.join(home, ".minecraft", "saves");
mkdirSync(saves, { recursive: true });
const copyOf = (fixture, name) => {
  const to = path.join(saves, name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  return to;
};

copyOf("java/1.18.1-default", "Fixture World");
const withoutHost = (worldDir) =>
  editLevelDat(worldDir, (data) => {
    const at = data.findIndex((e) => e.name === "Player");
    assert.ok(at >= 0, "the fixture's level.dat has a Player");
    data.splice(at, 1);
  });
// A server world: its level.dat holds no player; its players live in playerdata/ alone.
withoutHost(copyOf("java/1.18.1-default", "Server World"));
// A world without any player, whose Nether holds a region (the fixture's Nether has none) and whose End holds none.
const playerless = copyOf("java/1.18.1-default", "Playerless World");
withoutHost(playerless);
rmSync(path.join(playerless, "playerdata"), { recursive: true, force: true });
mkdirSync(path.join(playerless, "DIM-1", "region"), { recursive: true });
const [someRegion] = readdirSync(path.join(playerless, "region")).filter((f) => f.endsWith(".mca"));
cpSync(path.join(playerless, "region", someRegion), path.join(playerless, "DIM-1", "region", someRegion));
// Worlds saved by 1.19, 1.19.2 and 1.19.3 (their first and last data versions).
const DATA_VERSIONS = [
  // [data version, version key, mcVersion]
  [3105, "MC_1_19_2", 23],
  [3217, "MC_1_19_2", 23],
  [3218, "MC_1_19", 24],
];
for (const [dv] of DATA_VERSIONS) {
  editLevelDat(copyOf("java/1.18.1-default", `Data ${dv}`), (data) => {
    const e = data.find((x) => x.name === "DataVersion");
    e.value = int32(dv);
  });
}
copyOf("bedrock/1.18.0-default", "Bedrock World");
// A world without any player whose Nether holds one region, (0, 0): blocks 0 to 511 each way.
const farNether = copyOf("java/1.18.1-default", "Far Nether World");
withoutHost(farNether);
rmSync(path.join(farNether, "playerdata"), { recursive: true, force: true });
mkdirSync(path.join(farNether, "DIM-1", "region"), { recursive: true });
cpSync(path.join(farNether, "region", "r.0.0.mca"), path.join(farNether, "DIM-1", "region", "r.0.0.mca"));

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

/**
 * A fresh page on the start screen (its own storage). `problems` collects
 * script errors and dialogs; `calls` every command the page sends, with its
 * arguments, in order.
 */
async function freshPage(viewport = { width: 1280, height: 800 }) {
  const calls = [];
  const opened = await openServedPage(browser, serverUrl, {
    waitMs: WAIT_MS,
    viewport,
    consoleErrors: true,
    ready: "start-screen",
    beforeLoad: (page) =>
      page.on("request", (req) => {
        const m = /\/invoke\/([a-z_]+)/.exec(req.url());
        if (m && req.method() === "POST") calls.push({ command: m[1], args: req.postDataJSON() ?? {} });
      }),
  });
  return { ...opened, calls };
}

async function openSavedWorld(page, name) {
  await page.locator("button.saved-world", { hasText: name }).click();
  await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
  await page.waitForFunction(() => window.quillmere.store.getState().world.isWatching);
}

const pageState = (page) => page.evaluate(() => window.quillmere.store.getState());

/** Waits until a command with matching arguments was sent; the first such call. */
async function waitForCall(page, calls, command, matches = () => true) {
  const found = () => calls.find((c) => c.command === command && matches(c.args));
  const deadline = Date.now() + WAIT_MS;
  while (!found() && Date.now() < deadline) await page.waitForTimeout(100);
  return found() ?? null;
}

/** The map's size as Leaflet knows it and the size of its container on the page. */
const mapSizes = (page) =>
  page.evaluate(() => {
    const m = window.quillmere.map().map;
    const c = m.getContainer();
    const s = m.getSize();
    return { leaflet: [s.x, s.y], container: [c.clientWidth, c.clientHeight] };
  });

/** Waits until the map knows its container's size; the sizes then. */
async function mapCoversContainer(page) {
  await page
    .waitForFunction(() => {
      const m = window.quillmere.map().map;
      const c = m.getContainer();
      const s = m.getSize();
      return s.x === c.clientWidth && s.y === c.clientHeight;
    })
    .catch(() => {}); // the caller's assertion reports the sizes
  return mapSizes(page);
}

/**
 * "Go" to a block through the coordinate jump; once the map's pan has ended
 * (Leaflet's own centre is there), the block at the middle of the container,
 * which differs from Leaflet's centre when the map has a wrong idea of its size.
 */
async function goTo(page, x, z) {
  // What the map did after the click, for the report of a jump that does not arrive.
  await page.evaluate(() => {
    const m = window.quillmere.map().map;
    window.jumpStart = performance.now();
    window.jumpLog = [];
    if (window.jumpLogging) return;
    window.jumpLogging = true;
    for (const type of ["movestart", "moveend", "zoomstart", "zoomend", "resize", "viewreset"]) {
      m.on(type, () => {
        const c = m.getCenter();
        window.jumpLog.push(`${Math.round(performance.now() - window.jumpStart)} ms ${type} at ${(c.lng * 16).toFixed(1)}, ${(-c.lat * 16).toFixed(1)} zoom ${m.getZoom()}`);
      });
    }
  });
  await page.locator("#jump-x").fill(String(x));
  await page.locator("#jump-z").fill(String(z));
  await page.locator("#jump-go").click();
  // Leaflet pans by whole pixels (a pixel is 16 / 2^zoom blocks), dropping what is less than one, and
  // reports as its centre the one last set, which lies up to half a pixel beside the middle pixel of a
  // map of odd size: a view already within a pixel of the block does not move, and its centre may
  // then be found up to one and a half pixels away (seen: 1.007).
  await page
    .waitForFunction(
      ([bx, bz]) => {
        const m = window.quillmere.map().map;
        const c = m.getCenter();
        const pixel = 16 / 2 ** m.getZoom();
        return Math.abs(c.lng * 16 - (bx + 0.5)) <= 2 * pixel && Math.abs(-c.lat * 16 - (bz + 0.5)) <= 2 * pixel;
      },
      [x, z],
    )
    .catch(async (err) => {
      const seen = await page.evaluate(() => {
        const m = window.quillmere.map().map;
        const c = m.getCenter();
        const box = m.getContainer();
        return {
          centre: [c.lng * 16, -c.lat * 16],
          zoom: m.getZoom(),
          size: [m.getSize().x, m.getSize().y],
          container: [box.clientWidth, box.clientHeight],
          fields: [document.getElementById("jump-x").value, document.getElementById("jump-z").value],
          events: window.jumpLog,
        };
      });
      throw new Error(`Go ${x}, ${z} did not arrive: ${JSON.stringify(seen)} (${err.message})`);
    });
  return page.evaluate(() => {
    const m = window.quillmere.map().map;
    const c = m.getContainer();
    const ll = m.containerPointToLatLng([c.clientWidth / 2, c.clientHeight / 2]);
    return { x: ll.lng * 16, z: -ll.lat * 16, pixel: 16 / 2 ** m.getZoom() };
  });
}

/** Within two pixels of the middle of block (x, z). */
const near = (p, x, z) => Math.abs(p.x - (x + 0.5)) <= 2 * p.pixel && Math.abs(p.z - (z + 0.5)) <= 2 * p.pixel;

describe("quillmere --serve, round three", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("the map covers its container after the rail's panel closes and after a dimension switch", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openSavedWorld(page, "Fixture World");
      assert.equal(await page.locator("#rail-panel .layers-panel").count(), 1, "the Layers panel is open at start");
      let sizes = await mapCoversContainer(page);
      assert.deepEqual(sizes.leaflet, sizes.container);

      // The toolbar has fewer controls in the Nether and the End: it wraps onto fewer rows, the map is higher.
      const toolbarHeight = () => page.evaluate(() => document.getElementById("toolbar").offsetHeight);
      const overworldToolbar = await toolbarHeight();
      for (const dimension of ["nether", "end", "overworld"]) {
        await page.locator(`#toolbar button[data-dimension="${dimension}"]`).click();
        await page.waitForFunction((d) => window.quillmere.store.getState().world.dimension === d, dimension);
        if (dimension === "end") assert.ok((await toolbarHeight()) < overworldToolbar, "the End's toolbar is lower than the overworld's");
        sizes = await mapCoversContainer(page);
        assert.deepEqual(sizes.leaflet, sizes.container, `in the ${dimension}`);
        const centre = await goTo(page, 100, -200);
        assert.ok(near(centre, 100, -200), `in the ${dimension}, Go 100, -200 shows ${JSON.stringify(centre)} at the middle of the map`);
      }

      // Closing the panel widens the map's container.
      const widthWithPanel = sizes.container[0];
      await page.locator('#rail .rail-button[data-panel="layers"]').click();
      await page.waitForFunction((w) => document.getElementById("map").clientWidth > w + 100, widthWithPanel);
      sizes = await mapCoversContainer(page);
      assert.deepEqual(sizes.leaflet, sizes.container, "after the panel closed");
      const centre = await goTo(page, 0, 0);
      assert.ok(near(centre, 0, 0), `Go 0, 0 shows ${JSON.stringify(centre)} at the middle of the map`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the data version picks the generator of its release: 1.19 to 1.19.2 send 23, 1.19.3 sends 24", { timeout: TEST_MS }, async () => {
    for (const [dv, key, mcVersion] of DATA_VERSIONS) {
      const { context, page, problems, calls } = await freshPage();
      try {
        await openSavedWorld(page, `Data ${dv}`);
        const s = await pageState(page);
        assert.equal(s.world.seedData.dataVersion, dv);
        assert.equal(s.world.selectedVersion, key, `data version ${dv}`);
        const setup = await waitForCall(page, calls, "zadidiva_setup_generator");
        assert.ok(setup, "the page set up a generator");
        assert.equal(setup.args.mcVersion, mcVersion, `data version ${dv}`);
        // The Seed panel names the row.
        await page.locator('#rail .rail-button[data-panel="seed"]').click();
        const row = await page.locator("#rail-panel .seed-panel select").first().locator("option:checked").textContent();
        assert.equal(row, key === "MC_1_19" ? "Java 1.19.3 – 1.19.4" : "Java 1.19 – 1.19.2");
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    }
  });

  test("a world without a player shows its Nether in cave mode on the Mid Nether window, and asks nothing of its empty End", { timeout: TEST_MS }, async () => {
    const { context, page, problems, calls } = await freshPage();
    try {
      await openSavedWorld(page, "Playerless World");
      let s = await pageState(page);
      assert.equal(s.world.seedData.playerY, null, "the world has no player");
      assert.deepEqual(s.world.seedData.players, []);
      assert.equal(await page.locator('#rail-panel input[data-name="caveMode"]').isDisabled(), false, "Cave Mode can be switched on");

      await page.locator('#toolbar button[data-dimension="nether"]').click();
      await page.waitForFunction(() => window.quillmere.store.getState().view.caveMode);
      s = await pageState(page);
      assert.deepEqual([s.view.yFilterLockedToPlayer, s.view.yFilterAnchorY, s.view.yFilterLow, s.view.yFilterHigh], [false, 0, 32, 95]);
      const tile = await waitForCall(page, calls, "render_tile", (a) => a.dimension === "nether");
      assert.ok(tile, "the page asked for a Nether chunk tile");
      assert.deepEqual([tile.args.caveY, tile.args.caveScanLow, tile.args.caveScanHigh], [0, 32, 95]);

      // The gauge names the window in use; there is no player to follow.
      await page.locator("#y-gauge").waitFor();
      assert.equal(await page.locator("#y-gauge .gauge-values").textContent(), "Ceiling Y 95Mid Nether windowFloor Y 32");
      assert.equal(await page.locator("#y-gauge .gauge-presets button.active").textContent(), "Mid Nether");
      assert.equal(await page.locator("#y-gauge .gauge-lock").isVisible(), false);
      // Another preset asks for that window, and the gauge says so.
      await page.locator("#y-gauge .gauge-presets button", { hasText: "Lava Sea" }).click();
      assert.ok(await waitForCall(page, calls, "render_tile", (a) => a.dimension === "nether" && a.caveScanLow === 0 && a.caveScanHigh === 31));
      assert.equal(await page.locator("#y-gauge .gauge-window").textContent(), "Lava Sea window");

      // The End has no region files: its list says so, and no chunk tile of it is asked for.
      await page.locator('#toolbar button[data-dimension="end"]').click();
      assert.ok(await waitForCall(page, calls, "list_regions", (a) => a.dimension === "end"));
      await page.waitForFunction(() => window.quillmere.work.chunk.activeCount + window.quillmere.work.chunk.pendingCount === 0);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.deepEqual(calls.filter((c) => c.command === "render_tile" && c.args.dimension === "end"), []);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a server world's players, kept in playerdata/ alone, get the player buttons", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openSavedWorld(page, "Server World");
      const s = await pageState(page);
      assert.equal(s.world.seedData.playerX, null, "level.dat holds no player");
      assert.ok(s.world.seedData.players.length > 0, "the world lists its players");
      const dimension = { "minecraft:the_nether": "nether", "minecraft:the_end": "end" }[s.world.seedData.players[0].dimension] ?? "overworld";
      if (dimension !== s.world.dimension) {
        await page.locator(`#toolbar button[data-dimension="${dimension}"]`).click();
        await page.waitForFunction((d) => window.quillmere.store.getState().world.dimension === d, dimension);
      }
      await page.locator("#player-centre").waitFor();
      await page.locator("#player-follow").click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.followPlayer);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a Bedrock world disables the controls that cannot work, with the reason, and predicts no spawn", { timeout: TEST_MS }, async () => {
    const { context, page, problems, calls } = await freshPage();
    const SEED = "Not available for Bedrock worlds: this layer is predicted from the seed by Java world generation";
    const DATA = "Not available for Bedrock worlds: this layer is read from Java world files";
    try {
      await openSavedWorld(page, "Bedrock World");
      assert.equal((await pageState(page)).world.seedData.edition, "bedrock");
      const control = (name) =>
        page.evaluate((n) => {
          const input = document.querySelector(`#rail-panel input[data-name="${n}"]`);
          return { disabled: input.disabled, checked: input.checked, title: input.closest("label").title };
        }, name);
      const expected = [
        ["showBiomes", SEED],
        ["showSlimeChunks", SEED],
        ["showOreVeins", SEED],
        ["showOreFeatures", SEED],
        ["showCarvers", SEED],
        ["showLocalDifficulty", DATA],
        ["showForcedChunks", DATA],
      ];
      for (const [name, title] of expected) assert.deepEqual(await control(name), { disabled: true, checked: false, title }, name);
      // What does work for Bedrock stays usable.
      for (const name of ["showChunkData", "caveMode", "hideWater", "showChunkGrid"]) assert.equal((await control(name)).disabled, false, name);
      assert.equal(await page.locator("#toggle-biomes").isVisible(), false);
      // Keys of those layers do nothing.
      await page.locator("#map").click();
      await page.keyboard.press("b");
      assert.equal((await pageState(page)).view.showBiomes, true, "the stored setting is kept for Java worlds");

      await page.locator('#rail .rail-button[data-panel="seed"]').click();
      assert.deepEqual(await control("showStructures"), { disabled: true, checked: false, title: SEED });
      const boxes = page.locator("#rail-panel input[data-structure]");
      assert.ok((await boxes.count()) > 0);
      for (const box of await boxes.all()) assert.equal(await box.isDisabled(), true);

      // The world's own spawn alone: nothing is asked of the generator for it.
      await page.locator('.qm-spawn-dot[data-spawn="set"]').waitFor({ state: "attached" });
      const s = await pageState(page);
      await page.waitForFunction(() => window.quillmere.work.chunk.activeCount + window.quillmere.work.chunk.pendingCount === 0);
      assert.equal(await page.locator('.qm-spawn-dot[data-spawn="predicted"]').count(), 0);
      assert.equal(calls.filter((c) => c.command === "zadidiva_get_spawn").length, 0);
      const set = await page.evaluate(() => {
        const m = window.quillmere.map().map;
        let at = null;
        m.eachLayer((l) => {
          if (l.getLatLng && l.getElement?.()?.querySelector('[data-spawn="set"]')) at = l.getLatLng();
        });
        return at && { x: Math.floor(at.lng * 16), z: Math.floor(-at.lat * 16) };
      });
      assert.deepEqual(set, { x: s.world.seedData.spawnX, z: s.world.seedData.spawnZ });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("over a column where the cave window holds no block the hover bar says so instead of a height", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openSavedWorld(page, "Fixture World");
      // A window frozen at Y 0 from Y 200 to 300: above this world's land, so no column has a floor in it.
      await page.evaluate(() => {
        const { store } = window.quillmere;
        store.dispatch({ type: "TOGGLE_CAVE_MODE" });
        store.dispatch({ type: "SET_CAVE_LOCK", locked: false, anchorY: 0 });
        store.dispatch({ type: "SET_CAVE_SCAN_RANGE", low: 200, high: 300 });
      });
      await page.waitForFunction(() => window.quillmere.map().map.getZoom() >= 4);
      const box = await page.locator("#map").boundingBox();
      const at = await page.evaluate(([px, py]) => {
        const m = window.quillmere.map().map;
        const ll = m.containerPointToLatLng([px, py]);
        return { x: Math.floor(ll.lng * 16), z: Math.floor(-ll.lat * 16) };
      }, [box.width / 2, box.height / 2]);
      // The world itself says the column holds no block in that window.
      const answer = await page.evaluate(async ({ x, z }) => {
        const s = window.quillmere.store.getState();
        return window.quillmere.source.getBlockAt({
          worldDir: s.world.worldDir, edition: "java", dimension: "overworld", hideWater: false,
          caveY: 0, caveScanLow: 200, caveScanHigh: 300, blockX: x, blockZ: z, gameDifficulty: null, worldTime: null,
        });
      }, at);
      assert.ok(answer && answer.blockY === undefined && answer.blockName === null, JSON.stringify(answer));

      await page.mouse.move(box.x + box.width / 2 + 5, box.y + box.height / 2 + 5);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const bar = page.locator("#hover-bar");
      await bar.locator(".no-block").waitFor();
      assert.equal(await bar.locator(".no-block").textContent(), "No block in Y 200 to 300");
      const text = await bar.textContent();
      assert.ok(!text.includes("Y: "), `no height beside it: ${text}`);
      assert.match(text, /^X: -?\d+No block in Y 200 to 300Z: -?\d+/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a reload opens the world again; a new window starts on the start screen", { timeout: TEST_MS }, async () => {
    const { context, page, problems, calls } = await freshPage();
    try {
      await openSavedWorld(page, "Fixture World");
      const before = (await pageState(page)).world.levelDatPath;
      await page.reload({ waitUntil: "load" });
      await page.waitForFunction((p) => window.quillmere?.store.getState().world.levelDatPath === p, before);
      await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
      assert.equal(await page.locator("#start-screen").count(), 0);
      await page.waitForFunction(() => window.quillmere.store.getState().world.isWatching);
      assert.ok(calls.some((c) => c.command === "watch_world" && c.args.levelDatPath === before), "the world is watched again");

      // Another window starts on the start screen.
      const other = await context.newPage();
      await other.goto(serverUrl, { waitUntil: "load" });
      await other.locator("#start-screen .start-buttons").waitFor();
      await other.close();
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a dimension switch without a player moves a view showing nothing explored to the explored block nearest the converted centre", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openSavedWorld(page, "Far Nether World");
      assert.deepEqual((await pageState(page)).world.seedData.players, []);
      await page.evaluate(() => window.quillmere.map().map.setZoom(4, { animate: false }));
      // Far east of anything explored in the Nether: its centre ÷ 8 is (375, -125), north of the Nether's one region.
      assert.ok(near(await goTo(page, 3000, -1000), 3000, -1000));
      const switchTo = async (dimension) => {
        await page.locator(`#toolbar button[data-dimension="${dimension}"]`).click();
        await page.waitForFunction((d) => window.quillmere.store.getState().world.dimension === d, dimension);
        await page.evaluate(() => window.quillmere.map().dimensionSwitched());
        return page.evaluate(() => {
          const m = window.quillmere.map().map;
          const c = m.getCenter();
          return { x: c.lng * 16, z: -c.lat * 16, pixel: 16 / 2 ** m.getZoom() };
        });
      };
      const inNether = await switchTo("nether");
      assert.ok(near(inNether, 375, 0), `the Nether opens on ${JSON.stringify(inNether)}`);
      // Back in the overworld the view holds explored regions: it stays (× 8 would be 3000, 0).
      const back = await switchTo("overworld");
      assert.ok(near(back, 375, 0), `the overworld stays on ${JSON.stringify(back)}`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("in a 390-pixel window the route card lies below the toolbar: both stay usable", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage({ width: 390, height: 844 });
    try {
      await openSavedWorld(page, "Fixture World");
      await page.locator("#toggle-routes").click();
      const card = page.locator("#route-panel");
      await card.getByText("Click on the map to place waypoints").waitFor();
      // Every control of the toolbar and the card's buttons take a pointer at their middle.
      const covered = () =>
        page.evaluate(() => {
          const out = [];
          const controls = [...document.querySelectorAll("#toolbar button, #toolbar input, #route-panel button, #route-panel select")];
          for (const c of controls) {
            const r = c.getBoundingClientRect();
            if (r.width === 0 || r.height === 0 || c.closest("[hidden]")) continue;
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            if (!hit || !(c === hit || c.contains(hit))) out.push(`${c.id || c.textContent || c.getAttribute("aria-label")} under ${hit?.className}`);
          }
          return out;
        });
      assert.deepEqual(await covered(), []);
      const toolbar = await page.locator("#toolbar").boundingBox();
      const box = await card.boundingBox();
      assert.ok(box.y >= toolbar.y + toolbar.height, `the card (top ${box.y}) lies below the toolbar (bottom ${toolbar.y + toolbar.height})`);
      assert.ok(box.x >= 0 && box.x + box.width <= 390, `the card fits the window: ${JSON.stringify(box)}`);
      // The coordinate jump works with the card open, and the card's Close button closes it.
      const centre = await goTo(page, 100, -200);
      assert.ok(near(centre, 100, -200), JSON.stringify(centre));
      await card.getByRole("button", { name: "✕" }).click();
      await card.waitFor({ state: "hidden" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
