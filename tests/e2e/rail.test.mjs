// Browser tests of the rail and its panels, on the page served by
// `quillmere --serve` (Debian's Chromium, headless, through playwright-core):
// the rail opens and closes its panels and keeps its width, and each panel
// changes what it says and what the page does. Worlds are copies in a
// temporary folder.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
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

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-rail-"));
const copyOf = (fixture, name) => {
  const to = path.join(home, "worlds", name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  return to;
};

// A level.dat with another LevelName (a TAG_String named "LevelName").
function renameLevel(worldDir, name) {
  const file = path.join(worldDir, "level.dat");
  const raw = gunzipSync(readFileSync(file));
  const key = Buffer.from("LevelName");
  const at = raw.indexOf(Buffer.concat([Buffer.from([8, 0, key.length]), key]));
  if (at < 0) throw new Error("the fixture's level.dat has no LevelName");
  const lenAt = at + 3 + key.length;
  const oldLen = raw.readUInt16BE(lenAt);
  const text = Buffer.from(name, "utf8");
  const len = Buffer.alloc(2);
  len.writeUInt16BE(text.length);
  writeFileSync(file, gzipSync(Buffer.concat([raw.subarray(0, lenAt), len, text, raw.subarray(lenAt + 2 + oldLen)])));
}

const world = copyOf("java/1.18.1-default", "gold");
renameLevel(world, "§6Gold §lWorld");
const levelDat = path.join(world, "level.dat");

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

// A fresh page (its own storage); `problems` collects script errors and dialogs.
function freshPage() {
  return openServedPage(browser, serverUrl, { waitMs: WAIT_MS, viewport: { width: 1400, height: 900 }, ready: "app" });
}

async function openWorld(page) {
  await page.evaluate(async (levelDat) => {
    const app = window.quillmere;
    const data = await app.source.readLevelDat(levelDat);
    app.store.dispatch({ type: "SET_SEED", path: levelDat, data });
  }, levelDat);
  await page.waitForFunction(() => window.quillmere.map());
}

const view = (page, field) => page.evaluate((f) => window.quillmere.store.getState().view[f], field);
const world_ = (page, field) => page.evaluate((f) => window.quillmere.store.getState().world[f], field);
const railButton = (page, id) => page.locator(`#rail .rail-button[data-panel="${id}"]`);
const panelBox = (page, id) => page.locator(`#rail-panel .rail-panel-box[data-panel="${id}"]:not(.closing)`);
const waitFor = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: WAIT_MS });

async function openPanel(page, id) {
  if ((await panelBox(page, id).count()) === 0) await railButton(page, id).click();
  const box = panelBox(page, id);
  await box.waitFor();
  return box;
}

describe("the rail and its panels", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("the rail: Layers open at start, a second click closes a panel, the World Data label, the dragged width survives a reload", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await panelBox(page, "layers").waitFor();
      assert.equal(await railButton(page, "worldData").textContent(), "◈World Data");

      await railButton(page, "seed").click();
      await panelBox(page, "seed").waitFor();
      assert.equal(await panelBox(page, "layers").count(), 0, "opening a panel closes the other");
      await railButton(page, "seed").click();
      await page.locator('#rail-panel .rail-panel-box[data-panel="seed"]').waitFor({ state: "detached" });
      assert.equal(await page.locator("#rail-panel").isHidden(), true);

      await openWorld(page);
      await waitFor(page, () => document.querySelector('#rail .rail-button[data-panel="worldData"] .rail-button-label')?.textContent === "Gold World");

      await railButton(page, "layers").click();
      const edge = await page.locator("#rail-panel .rail-resize").boundingBox();
      await page.mouse.move(edge.x + edge.width / 2, edge.y + 200);
      await page.mouse.down();
      await page.mouse.move(edge.x + edge.width / 2 + 60, edge.y + 200, { steps: 4 });
      await page.mouse.move(edge.x + edge.width / 2 + 100, edge.y + 200, { steps: 4 });
      await page.mouse.up();
      assert.equal(await page.evaluate(() => localStorage.getItem("rail-panel-width")), "364");
      await page.reload({ waitUntil: "load" });
      await panelBox(page, "layers").waitFor();
      assert.equal(await page.locator("#rail-panel").evaluate((e) => e.style.width), "364px");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Layers: a switch turns its map layer on, the slider sets its opacity, Reset restores the defaults", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openWorld(page);
      const box = await openPanel(page, "layers");
      const slime = box.locator("label.rail-switch", { hasText: "Slime Chunks" });
      assert.equal(await slime.getAttribute("title"), "Highlights the chunks where slimes can spawn naturally in overworld caves");
      await slime.locator("input").check();
      assert.equal(await view(page, "showSlimeChunks"), true);
      await page.locator("#map .qm-layer-slime").waitFor({ state: "attached" });

      const slider = box.locator(".rail-slider").nth(2);
      await slider.locator("input").fill("0.5");
      assert.equal(await view(page, "slimeOpacity"), 0.5);
      assert.equal(await slider.locator(".rail-value").textContent(), "50%");
      await waitFor(page, () => document.querySelector("#map .qm-layer-slime")?.style.opacity === "0.5");

      const veins = box.locator(".rail-row-with-hint", { hasText: "Ore Veins" });
      assert.equal(await veins.locator(".rail-zoom-hint").getAttribute("data-state"), "off");
      await veins.locator("input").check();
      await page.evaluate(() => window.quillmere.map().map.setZoom(3, { animate: false }));
      await waitFor(page, () => document.querySelector('#rail .rail-row-with-hint .rail-zoom-hint')?.dataset.state === "blocked");

      await box.locator("label.rail-switch", { hasText: "Spawn Chunks" }).locator("input").check();
      await page.locator("#map path.qm-spawn-chunks").waitFor({ state: "attached" });
      await page.evaluate(() => {
        const { store } = window.quillmere;
        store.dispatch({ type: "SEED_UPDATED", data: { ...store.getState().world.seedData, borderCenterX: 0, borderCenterZ: 0, borderSize: 1000 } });
      });
      await box.locator("label.rail-switch", { hasText: "World Border" }).locator("input").check();
      await page.locator("#map path.qm-world-border").waitFor({ state: "attached" });

      await box.getByRole("button", { name: "Reset" }).click();
      await page.locator("#map path.qm-world-border").waitFor({ state: "detached" });
      assert.equal(await view(page, "showSlimeChunks"), false);
      assert.equal(await view(page, "slimeOpacity"), 1);
      await page.locator("#map .qm-layer-slime").waitFor({ state: "detached" });
      assert.equal(await slime.locator("input").isChecked(), false);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Seed: the manual entry refuses an empty seed and hashes text like the start screen; structures, forms and the Dismissed list; a world opened then closes the entry and empties the hover bar", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      const box = await openPanel(page, "seed");
      await box.getByText("Enter a seed:").waitFor();
      await box.getByRole("button", { name: "Load" }).click();
      assert.equal(await box.locator("#manual-seed-message").textContent(), "Invalid seed — enter a signed 64-bit integer");
      await box.locator("#manual-seed").fill("Hello");
      await box.locator("#manual-seed").press("Enter");
      await waitFor(page, () => window.quillmere.store.getState().world.seedData?.seed === "69609650");
      await waitFor(page, () => document.getElementById("seed-value")?.textContent === "69609650");
      assert.equal(await box.getByText("Enter a seed:").isHidden(), true);

      await box.locator('input[data-structure="desert_temple"]').check();
      assert.ok((await world_(page, "enabledStructures")).includes("desert_temple"));
      await box.locator(".structure-row", { hasText: "Village" }).getByRole("button", { name: "Show options" }).click();
      await box.locator('input[data-variant="village:zombie"]').uncheck();
      assert.deepEqual(await world_(page, "disabledStructureVariants"), ["village:zombie"]);
      await waitFor(page, () => [...document.querySelectorAll("#rail .structure-row")].some((r) => r.textContent.includes("Village") && r.textContent.includes("1/2")));

      await page.evaluate((key) => {
        localStorage.setItem(key, JSON.stringify(["village:100:-200"]));
        window.quillmere.store.dispatch({ type: "CLEAR_STRUCTURE_CACHE" });
      }, "wrenfold:dismissed:" + (69609650).toString(16));
      await box.getByRole("button", { name: "Dismissed (1)" }).click();
      await box.getByRole("button", { name: "Village · 100, -200" }).waitFor();
      const revision = await view(page, "structureRevision");
      await box.getByRole("button", { name: "Restore", exact: true }).click();
      await box.getByText("Nothing dismissed.", { exact: false }).waitFor();
      assert.equal(await view(page, "structureRevision"), revision + 1);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), "wrenfold:dismissed:" + (69609650).toString(16)), "[]");

      // A world opened after a seed: the manual entry closes and forgets its seed, and the hover bar
      // keeps no text of the seed's map.
      await box.getByRole("button", { name: "From seed…" }).click();
      await box.locator("#manual-seed").fill("123");
      const mapBox = await page.locator("#map").boundingBox();
      await page.mouse.move(mapBox.x + mapBox.width / 2, mapBox.y + mapBox.height / 2);
      await page.mouse.move(mapBox.x + mapBox.width / 2 + 20, mapBox.y + mapBox.height / 2 + 20);
      await page.locator("#hover-bar").waitFor();
      await openWorld(page);
      await waitFor(page, () => document.getElementById("seed-value")?.textContent === "8611159317257361621");
      assert.equal(await box.locator(".seed-manual").isHidden(), true, "the manual entry is closed");
      assert.equal(await box.locator("#manual-seed").inputValue(), "");
      assert.equal(await box.getByRole("button", { name: "From seed…" }).isVisible(), true);
      assert.equal(await page.locator("#hover-bar").isHidden(), true, "no hover text of the seed before");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Saved: a pin renamed in the list is stored, and cross-dimensional lists both coordinates", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openWorld(page);
      const box = await openPanel(page, "saved");
      await box.getByText("Ctrl+click on the map to add a pin.").waitFor();
      await page.evaluate(() =>
        window.quillmere.store.dispatch({ type: "ADD_PIN", pin: { id: "pin-1", x: -20, z: 33, label: "-20, 33", dimension: "overworld", crossDimensional: false } }),
      );
      await box.getByText("Pins (1)").waitFor();
      await box.getByRole("button", { name: "-20, 33" }).click();
      const field = box.getByRole("textbox", { name: "Name" });
      await field.fill("Base");
      await field.press("Enter");
      await box.getByRole("button", { name: "Base" }).waitFor();
      const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem("wrenfold:pins"))[key], levelDat);
      assert.deepEqual(stored.map((p) => p.label), ["Base"]);

      await box.getByLabel("Cross-dim").check();
      await box.getByText("OW -20, 33 · NT -3, 4").waitFor();
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "SET_DIMENSION", dimension: "end" }));
      assert.equal(await box.getByRole("button", { name: "Go to pin" }).isDisabled(), true);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("World Data: a group switched off leaves the enabled groups, a new group appears and its editor opens", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      const box = await openPanel(page, "worldData");
      await box.getByText("Open a world to view its data.").waitFor();
      await openWorld(page);
      await box.locator('input[data-name="showMarkers"]').check();
      assert.equal(await view(page, "showMarkers"), true);
      await box.locator('input[data-group="villagers"]').uncheck();
      assert.ok(!(await view(page, "enabledMarkerGroups")).includes("villagers"));

      await box.getByRole("button", { name: "+ Add Group" }).click();
      const row = box.locator("li", { hasText: "New Group" });
      await row.waitFor();
      await row.getByRole("button", { name: "Edit group" }).click();
      await row.getByText("What to show").waitFor();
      await row.locator('input[data-type="be:chest"]').first().waitFor({ state: "attached" });
      const groups = await view(page, "markerGroupDefs");
      assert.equal(groups.at(-1).name, "New Group");
      assert.ok((await view(page, "enabledMarkerGroups")).includes(groups.at(-1).id));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Settings: the UI scale scales the rail, a stepper moves a threshold and the table follows", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await freshPage();
    try {
      await openWorld(page);
      const box = await openPanel(page, "settings");
      await box.getByRole("radio", { name: "125 %" }).click();
      assert.equal(await view(page, "uiScale"), 1.25);
      assert.equal(await page.locator("#rail").evaluate((e) => e.style.zoom), "1.25");
      await box.getByRole("button", { name: "Chunk data from zoom: raise" }).click();
      assert.equal(await view(page, "chunkDataMinZoom"), 3);
      await box.locator("tr", { hasText: "Chunk data (.mca)" }).getByText("≥ 3").waitFor();
      await box.getByRole("button", { name: "Zoom 5" }).click();
      await waitFor(page, () => window.quillmere.store.getState().view.zoom === 5);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
