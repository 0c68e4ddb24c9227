// Browser tests of the map's markers, on the page served by `quillmere --serve`
// (Debian's Chromium, headless, through playwright-core): markers stand at
// their blocks, groups toggle them, a click opens the record's pop-up, and
// texts from the world show as text without running anything. Every world is
// a copy in a temporary folder; the escaping test writes its chest and sign
// into that copy with a small NBT helper.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { editChunk, nbt, TAG } from "./region-edit.mjs";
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
const MARKUP = "<img src=x onerror=alert(1)>";

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-markers-"));
const copyOf = (fixture, name) => {
  const to = path.join(home, "worlds", name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  return to;
};
const village = copyOf("java/1.16.5-default", "village");
const dungeons = copyOf("java/1.18.1-default", "dungeons");
const bedrock = copyOf("bedrock/1.18.0-default", "bedrock");
const markup = copyOf("java/1.18.1-default", "markup");

// The markup world: a dungeon chest holding an item named with markup, and a sign beside it reading the same;
// also three empty chests in one column, at y 70, 64 and 12.
const CHEST = { x: -130, y: -37, z: -204 };
const SIGN = { x: -131, y: -37, z: -203 };
const COLUMN = { x: -138, z: -200, ys: [64, 12, 70] };
editChunk(path.join(markup, "region", "r.-1.-1.mca"), CHEST.x >> 4, CHEST.z >> 4, (root) => {
  const level = root.get("Level")?.value ?? root;
  const list = (level.get("block_entities") ?? level.get("TileEntities")).value;
  const at = (c, k) => c.get(k)?.value;
  const chest = list.items.find((be) => at(be.value, "x") === CHEST.x && at(be.value, "y") === CHEST.y && at(be.value, "z") === CHEST.z);
  if (!chest) throw new Error("the fixture's dungeon chest moved");
  const name = JSON.stringify({ text: MARKUP });
  chest.value.delete("LootTable");
  chest.value.delete("LootTableSeed");
  chest.value.set("CustomName", nbt.string(name));
  chest.value.set(
    "Items",
    nbt.list(TAG.Compound, [
      nbt.compound({ Slot: nbt.byte(0), id: nbt.string("minecraft:diamond"), Count: nbt.byte(3), tag: nbt.compound({ display: nbt.compound({ Name: nbt.string(name) }) }) }),
    ]),
  );
  list.items.push(
    nbt.compound({
      id: nbt.string("minecraft:sign"),
      x: nbt.int(SIGN.x),
      y: nbt.int(SIGN.y),
      z: nbt.int(SIGN.z),
      keepPacked: nbt.byte(0),
      Text1: nbt.string(name),
      Text2: nbt.string('{"text":""}'),
      Text3: nbt.string('{"text":""}'),
      Text4: nbt.string('{"text":""}'),
    }),
  );
  for (const y of COLUMN.ys) {
    list.items.push(
      nbt.compound({ id: nbt.string("minecraft:chest"), x: nbt.int(COLUMN.x), y: nbt.int(y), z: nbt.int(COLUMN.z), keepPacked: nbt.byte(0), Items: nbt.list(TAG.End, []) }),
    );
  }
});

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

// A fresh page with a world open, markers on and only the named groups enabled; `problems` collects script errors and dialogs.
async function openWorld(worldDir, groups) {
  const { context, page, problems } = await openServedPage(browser, serverUrl, { waitMs: WAIT_MS, ready: "app" });
  await page.evaluate(
    async ({ levelDat, groups }) => {
      const app = window.quillmere;
      const data = await app.source.readLevelDat(levelDat);
      app.store.dispatch({ type: "SET_SEED", path: levelDat, data });
      app.store.dispatch({ type: "SET_ALL_MARKER_GROUPS", enabled: false });
      for (const id of groups) app.store.dispatch({ type: "SET_MARKER_GROUP", id, enabled: true });
      if (!app.store.getState().view.showMarkers) app.store.dispatch({ type: "TOGGLE_MARKERS" });
    },
    { levelDat: path.join(worldDir, "level.dat"), groups },
  );
  await page.waitForFunction(() => window.quillmere.map());
  return { context, page, problems };
}

// Centres the map on a block at a zoom where markers load.
const viewBlock = (page, x, z, zoom = 8) =>
  page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { x, z, zoom });

const markerAt = (page, key) => page.locator(`#map .qm-marker-box[data-key="${key}"]`);

// The marker's centre on screen and the screen point of its block's centre.
async function markerOffset(page, key) {
  const box = await markerAt(page, key).boundingBox();
  const [x, , z] = key.split(":").map(Number);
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

async function popupLines(page, key) {
  await markerAt(page, key).click();
  const popup = page.locator(".leaflet-popup .qm-popup");
  await popup.waitFor();
  return {
    title: await popup.locator(".qm-popup-title").textContent(),
    coords: await popup.locator(".qm-popup-coords").textContent(),
    lines: await popup.locator(".qm-popup-line").allTextContents(),
  };
}

describe("markers on the map", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("Java 1.18.1: dungeon chests and spawners stand at their blocks, toggle with their groups and open their pop-ups", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld(dungeons, ["storage", "spawners"]);
    try {
      await viewBlock(page, -129, -205);
      const chest = "-130:-37:-204:chest";
      const spawner = "-128:-37:-204:mob_spawner";
      await markerAt(page, chest).waitFor();
      await markerAt(page, spawner).waitFor();
      assert.ok((await markerOffset(page, chest)) < 2, "the chest marker sits on its block");

      await page.evaluate(() => window.quillmere.store.dispatch({ type: "SET_MARKER_GROUP", id: "storage", enabled: false }));
      await markerAt(page, chest).waitFor({ state: "detached" });
      assert.equal(await markerAt(page, spawner).count(), 1, "the spawner stays while its group is on");
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "SET_MARKER_GROUP", id: "storage", enabled: true }));
      await markerAt(page, chest).waitFor();

      assert.deepEqual(await popupLines(page, chest), {
        title: "Chest",
        coords: "X: -130, Y: -37, Z: -204",
        lines: ["★ Moderate", "Unopened chest", "Simple Dungeon"],
      });
      await page.keyboard.press("Escape");
      const s = await popupLines(page, spawner);
      assert.deepEqual([s.title, s.lines], ["Spawner", ["Spawns: Skeleton"]]);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Java 1.16.5: a villager's trades without a second price show none; beds of the village show", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld(village, ["villagers"]);
    try {
      await viewBlock(page, 6, 31);
      const villager = "6:72:31:villager";
      await markerAt(page, villager).waitFor();
      await markerAt(page, "15:72:29:bed").waitFor();
      assert.ok((await markerOffset(page, villager)) < 2);
      const p = await popupLines(page, villager);
      assert.equal(p.title, "Shepherd");
      assert.deepEqual(p.lines.slice(0, 4), ["◇ Novice", "Shepherd · Plains", "Trades (2)", "×18 White Wool → ×1 Emerald (0/16)"]);
      assert.ok(!p.lines.some((l) => l.includes("Air")), p.lines.join(" | "));

      // The right-click menu names the marker.
      await page.keyboard.press("Escape");
      await markerAt(page, villager).click({ button: "right" });
      const header = await page.locator("#context-menu .menu-header").textContent();
      assert.ok(header.startsWith("Entity: Shepherd"), header);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Java 1.16.5: a horse carries its speed and jump badges and tiers", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld(village, ["mounts"]);
    try {
      await viewBlock(page, -6, -16);
      const horse = "-6:73:-16:horse";
      await markerAt(page, horse).waitFor();
      const badges = await markerAt(page, horse).locator(".qm-marker-badge").allTextContents();
      assert.deepEqual(badges, ["3", "2"]);
      const p = await popupLines(page, horse);
      assert.deepEqual([p.title, p.lines], ["Horse", ["Black", "Wild", "Speed: ★★ Good · 9.1 bps", "Jump: ★ Fair · 2.8 blk"]]);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Bedrock 1.18.0: loot chests show with their tier and table", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld(bedrock, ["storage"]);
    try {
      await viewBlock(page, -760, -1016);
      const chest = "-760:59:-1016:chest";
      await markerAt(page, chest).waitFor();
      assert.ok((await markerOffset(page, chest)) < 2);
      assert.deepEqual((await popupLines(page, chest)).lines, ["★ Moderate", "Unopened chest", "Buried Treasure"]);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("names and sign texts written as markup show as text and run nothing", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld(markup, ["storage", "decoration"]);
    try {
      await viewBlock(page, CHEST.x, CHEST.z);
      const chest = `${CHEST.x}:${CHEST.y}:${CHEST.z}:chest`;
      const sign = `${SIGN.x}:${SIGN.y}:${SIGN.z}:sign`;
      await markerAt(page, chest).waitFor();
      await markerAt(page, sign).waitFor();

      const c = await popupLines(page, chest);
      assert.deepEqual(c.lines, ["Contents", `×3 Diamond “${MARKUP}”`]);
      await page.keyboard.press("Escape");
      const s = await popupLines(page, sign);
      assert.deepEqual([s.title, s.lines], ["Sign", [MARKUP]]);

      // The sign's tooltip and menu carry no markup either (the label shows on a hover with the pop-up closed).
      await page.locator(".leaflet-popup-close-button").click();
      await page.locator(".leaflet-popup").waitFor({ state: "detached" });
      await markerAt(page, sign).hover();
      await page.locator(".leaflet-tooltip").first().waitFor();
      assert.equal(await page.locator('img[src="x"]').count(), 0, "no element was made from the texts");
      assert.equal(await page.evaluate(() => document.querySelectorAll(".qm-popup img, .leaflet-tooltip img").length), 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("three chests in one column form a stack that fans out from the top, clockwise by height", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openWorld(markup, ["storage"]);
    try {
      await viewBlock(page, COLUMN.x, COLUMN.z);
      const keys = [70, 64, 12].map((y) => `${COLUMN.x}:${y}:${COLUMN.z}:chest`);
      const stack = page.locator(`#map .qm-marker-stack[data-key="${keys[0]}"]`);
      await stack.waitFor();
      assert.equal(await stack.locator(".qm-marker-count").textContent(), "3");
      assert.equal(await markerAt(page, keys[1]).count(), 0, "the lower chests are inside the stack");

      await stack.click();
      await page.locator(".qm-fan-backdrop").waitFor();
      const centre = await stack.boundingBox();
      const spots = [];
      for (const key of keys) {
        const b = await page.locator(`.qm-fanned .qm-marker-box[data-key="${key}"]`).boundingBox();
        spots.push({ dx: b.x - centre.x, dy: b.y - centre.y });
      }
      // On a circle of 16 + 4 × 3 = 28 pixels: the top, then clockwise.
      for (const s of spots) assert.ok(Math.abs(Math.hypot(s.dx, s.dy) - 28) < 2, JSON.stringify(spots));
      assert.ok(Math.abs(spots[0].dx) < 2 && spots[0].dy < 0, "y 70 sits at the top");
      assert.ok(spots[1].dx > 0 && spots[1].dy > 0, "y 64 follows clockwise");
      assert.ok(spots[2].dx < 0 && spots[2].dy > 0, "y 12 comes last");

      const fanned = await popupLines(page, keys[2]);
      assert.deepEqual([fanned.coords, fanned.lines], [`X: ${COLUMN.x}, Y: 12, Z: ${COLUMN.z}`, ["Empty"]]);
      // The backdrop closes the fan.
      await page.keyboard.press("Escape");
      await page.mouse.click(centre.x + 200, centre.y + 150);
      await page.locator(".qm-fan-backdrop").waitFor({ state: "detached" });
      assert.equal(await page.locator(".qm-fanned").count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
