// Browser tests of pins, routes and players on the page served by
// `quillmere --serve` (Debian's Chromium, headless, through playwright-core):
// a pin added from the context menu survives a reload and can be deleted; a
// route planned across an ocean's edge splits its leg by biome and shows its
// legs and totals; the world's player stands at its position, projected in
// the Nether. Every world is a copy in a temporary folder.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdtempSync } from "node:fs";
import os from "node:os";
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
const TEST_MS = 600_000;
const STOP_TIMEOUT_MS = 5_000;

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-pins-routes-"));
const copyOf = (fixture, name) => {
  const to = path.join(home, "worlds", name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  return to;
};
const world = copyOf("java/1.18.1-default", "world");
const levelDat = path.join(world, "level.dat");

// In this seed, at z 0 the overworld is ocean from about x −1760 to x −1300 and land east of it.
const IN_OCEAN = { x: -1600, z: 0 };
const ON_LAND = { x: -1000, z: 0 };
const FURTHER = { x: -1000, z: 300 };

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

// Opens the world in the page as the World panel would; waits for the map.
async function showWorld(page) {
  await page.waitForFunction(() => window.quillmere?.store);
  await page.evaluate(async (levelDat) => {
    const app = window.quillmere;
    const data = await app.source.readLevelDat(levelDat);
    app.store.dispatch({ type: "SET_SEED", path: levelDat, data });
  }, levelDat);
  await page.waitForFunction(() => window.quillmere.map());
}

// A fresh page (its own browser storage) with the world open; `problems` collects script errors and dialogs.
async function openPage() {
  const { context, page, problems } = await openServedPage(browser, serverUrl, { waitMs: WAIT_MS });
  await showWorld(page);
  return { context, page, problems };
}

const viewBlock = (page, x, z, zoom) =>
  page.evaluate(({ x, z, zoom }) => window.quillmere.map().map.setView([-(z + 0.5) / 16, (x + 0.5) / 16], zoom, { animate: false }), { x, z, zoom });

// The page point of a block position (a block's centre when given whole-block + 0.5).
const screenOf = (page, x, z) =>
  page.evaluate(
    ({ x, z }) => {
      const m = window.quillmere.map().map;
      const p = m.latLngToContainerPoint([-z / 16, x / 16]);
      const r = m.getContainer().getBoundingClientRect();
      return { x: r.left + p.x, y: r.top + p.y };
    },
    { x, z },
  );

const centreOf = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

const state = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.quillmere.store.getState())));

// How far an element's centre lies from the page point of a block position, in pixels.
function offsetInPage({ selector, x, z }) {
  const m = window.quillmere.map().map;
  const e = document.querySelector(selector);
  if (!e) return Infinity;
  const r = e.getBoundingClientRect();
  const box = m.getContainer().getBoundingClientRect();
  const p = m.latLngToContainerPoint([-z / 16, x / 16]);
  return Math.hypot(r.left + r.width / 2 - (box.left + p.x), r.top + r.height / 2 - (box.top + p.y));
}

// Waits until the element stands on the block position once the map has settled; else fails with the offset.
async function settlesOn(page, selector, x, z, what) {
  const args = { selector, x, z };
  try {
    await page.waitForFunction(
      ({ selector, x, z }) => {
        const m = window.quillmere.map().map;
        const e = document.querySelector(selector);
        if (!e) return false;
        const r = e.getBoundingClientRect();
        const box = m.getContainer().getBoundingClientRect();
        const p = m.latLngToContainerPoint([-z / 16, x / 16]);
        return Math.hypot(r.left + r.width / 2 - (box.left + p.x), r.top + r.height / 2 - (box.top + p.y)) < 2;
      },
      args,
    );
  } catch {
    assert.fail(`${what}: ${await page.evaluate(offsetInPage, args)} pixels off`);
  }
}

describe("pins, routes and players on the map", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("a pin added from the context menu survives a reload and is deleted from its menu or its pop-up", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const menuItem = (label) => page.locator("#context-menu .menu-item", { hasText: label });
      const addPinAt = async (x, z) => {
        const before = (await state(page)).world.pins.length;
        await viewBlock(page, x, z, 4);
        const at = await screenOf(page, x + 0.5, z + 0.5);
        await page.mouse.click(at.x, at.y, { button: "right" });
        await menuItem("Add pin").click();
        await page.waitForFunction((n) => window.quillmere.store.getState().world.pins.length === n, before + 1);
        return (await state(page)).world.pins.at(-1);
      };
      const pinMarker = (id) => page.locator(`#map .qm-pin[data-pin="${id}"]`);

      const pin = await addPinAt(200, -120);
      assert.equal(pin.dimension, "overworld");
      assert.ok(Math.abs(pin.x - 200) <= 1 && Math.abs(pin.z + 120) <= 1, JSON.stringify(pin));
      assert.equal(pin.label, `${pin.x}, ${pin.z}`);
      await pinMarker(pin.id).waitFor();

      // After a reload the reopened world brings its pin back.
      await page.reload({ waitUntil: "load" });
      await showWorld(page);
      await viewBlock(page, pin.x, pin.z, 4);
      await pinMarker(pin.id).waitFor();
      const tip = await screenOf(page, pin.x + 0.5, pin.z + 0.5);
      const head = await centreOf(pinMarker(pin.id));
      assert.ok(Math.abs(head.x - tip.x) < 3 && tip.y > head.y, "the pin's point stands on its block");

      // Its context menu names it and deletes it.
      await pinMarker(pin.id).click({ button: "right" });
      assert.equal(await page.locator("#context-menu .menu-header > div").first().textContent(), `Pin: ${pin.label}`);
      await menuItem("Delete pin").click();
      await pinMarker(pin.id).waitFor({ state: "detached" });

      // A second pin goes through its pop-up's "Delete".
      const second = await addPinAt(-40, 64);
      await pinMarker(second.id).click();
      const popup = page.locator(".leaflet-popup .qm-pin-popup");
      await popup.waitFor();
      assert.equal(await popup.locator(".qm-popup-title").textContent(), second.label);
      assert.equal(await popup.locator(".qm-popup-coords").textContent(), `X: ${second.x}, Z: ${second.z}`);
      await popup.getByRole("button", { name: "Delete" }).click();
      await pinMarker(second.id).waitFor({ state: "detached" });

      // Deleted pins stay deleted across a reload.
      await page.reload({ waitUntil: "load" });
      await showWorld(page);
      assert.deepEqual((await state(page)).world.pins, []);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a walk from the ocean onto land splits into a swim and a walk, with legs, totals, saving and reloading the route, all within the card", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const panel = page.locator("#route-panel");
      const clickBlock = async (p) => {
        const at = await screenOf(page, p.x + 0.5, p.z + 0.5);
        await page.mouse.click(at.x, at.y);
      };
      await page.waitForFunction(() => window.quillmere.map().slotSet() !== null);
      await viewBlock(page, -1300, 150, 2);
      await page.locator("#toggle-routes").click();
      await panel.getByText("Click on the map to place waypoints").waitFor();
      await clickBlock(IN_OCEAN);
      await panel.getByText("Click again to measure distance").waitFor();
      await clickBlock(ON_LAND);

      // The one leg splits once the biomes along it are known: swim first, then on foot.
      const segments = panel.locator('.route-leg[data-leg="0"] .route-segment');
      await page.waitForFunction(() => document.querySelectorAll('#route-panel .route-leg[data-leg="0"] .route-segment').length >= 2);
      const stretches = await segments.allTextContents();
      assert.match(stretches[0], /^\d+ swim$/, stretches.join(" | "));
      assert.match(stretches.at(-1), /^\d+ on foot$/, stretches.join(" | "));
      const [a, b] = (await state(page)).view.rulerWaypoints;
      const length = Math.hypot(b.x - a.x, b.z - a.z);
      const sum = stretches.reduce((d, s) => d + Number(s.split(" ")[0].replace(/,/g, "")), 0);
      assert.ok(Math.abs(sum - length) <= stretches.length, `stretches ${sum} of a ${length}-block leg`);
      const leg = panel.locator('.route-leg[data-leg="0"]');
      assert.equal(await leg.locator(".route-leg-points").textContent(), "1 → 2");
      assert.equal(await leg.locator(".route-leg-distance").textContent(), `${Math.round(length)} blocks`);
      // Swimming is slower than walking, so the leg takes longer than walking all of it.
      const seconds = (t) => t.match(/(?:(\d+)m )?(\d+)s/).slice(1).reduce((s, v, i) => s + Number(v ?? 0) * (i === 0 ? 60 : 1), 0);
      const legTime = seconds(await leg.locator(".route-leg-time").textContent());
      assert.ok(legTime > length / 4.317 + 5, `${legTime}s for ${length} blocks`);
      // The map draws the leg's stretches and writes its length at its middle.
      assert.ok((await page.locator(`#map .leaflet-overlay-pane path[stroke="#3a6b7d"]`).count()) >= 1, "a swim stretch is drawn");
      assert.equal(await page.locator("#map .qm-route-point").count(), 2);

      // A third point in another mode; Escape takes it back, a click puts it again.
      await panel.getByLabel("Next leg").selectOption("mounted");
      await clickBlock(FURTHER);
      await panel.locator('.route-leg[data-leg="1"]').waitFor();
      await page.keyboard.press("Escape");
      await panel.locator('.route-leg[data-leg="1"]').waitFor({ state: "detached" });
      await clickBlock(FURTHER);
      await panel.locator('.route-leg[data-leg="1"]').waitFor();
      assert.equal(await panel.getByLabel("Mode of leg 2").inputValue(), "mounted");
      const totals = Object.fromEntries(
        await panel.locator(".route-total").evaluateAll((rows) => rows.map((r) => [r.firstChild.textContent, r.lastChild.textContent])),
      );
      const points = (await state(page)).view.rulerWaypoints;
      const total = Math.hypot(points[1].x - points[0].x, points[1].z - points[0].z) + Math.hypot(points[2].x - points[1].x, points[2].z - points[1].z);
      assert.deepEqual(Object.keys(totals), ["Total", "Nether equiv.", "Total time"]);
      assert.equal(totals["Total"], `${Math.round(total).toLocaleString("en-US")} blocks`);
      assert.equal(totals["Nether equiv."], `${Math.round(total / 8)} blocks`);
      assert.ok(seconds(totals["Total time"]) > legTime, totals["Total time"]);

      // Saving names the route after its ends; closed, it is a grey line that loads on a click.
      await panel.getByRole("button", { name: "Save" }).click();
      const name = `${points[0].x},${points[0].z} → ${points[2].x},${points[2].z}`;
      await panel.getByRole("heading", { name: `Routes — ${name}` }).waitFor();
      await panel.getByRole("button", { name: "Update" }).waitFor();
      // The card holds its travel-mode choices, and the saved route's title stays on one line.
      const layout = await panel.evaluate((card) => {
        const edge = card.getBoundingClientRect();
        const title = card.querySelector(".route-title");
        return {
          outside: [...card.querySelectorAll("select")].filter((s) => s.getBoundingClientRect().right > edge.right + 0.5).map((s) => s.getAttribute("aria-label")),
          overflow: card.scrollWidth - card.clientWidth,
          titleLines: Math.round(title.getBoundingClientRect().height / parseFloat(getComputedStyle(title).fontSize) / 1.2),
        };
      });
      assert.deepEqual(layout, { outside: [], overflow: 0, titleLines: 1 });
      await panel.getByRole("button", { name: "✕" }).click();
      await panel.waitFor({ state: "hidden" });
      const saved = page.locator("#map path.qm-saved-route");
      await saved.waitFor();
      const mid = await screenOf(page, (points[1].x + points[2].x) / 2 + 0.5, (points[1].z + points[2].z) / 2 + 0.5);
      await page.mouse.click(mid.x, mid.y);
      await panel.getByRole("button", { name: "Edit" }).waitFor();
      await panel.getByText('Viewing — click "Edit" or right-click the map to extend this route.').waitFor();
      assert.equal(await panel.locator(".route-leg").count(), 2);
      assert.equal(await saved.count(), 0, "the loaded route is drawn as the active route, not as a grey line");

      // "Start route here" in the context menu begins a new route at the clicked block.
      await viewBlock(page, 500, 500, 3);
      const at = await screenOf(page, 500.5, 500.5);
      await page.mouse.click(at.x, at.y, { button: "right" });
      await page.locator("#context-menu .menu-item", { hasText: "Start route here" }).click();
      await panel.getByText("Click again to measure distance").waitFor();
      await panel.getByRole("heading", { name: "Routes", exact: true }).waitFor();
      const fresh = (await state(page)).view;
      assert.equal(fresh.rulerWaypoints.length, 1);
      assert.ok(Math.abs(fresh.rulerWaypoints[0].x - 500) <= 1 && Math.abs(fresh.rulerWaypoints[0].z - 500) <= 1, JSON.stringify(fresh.rulerWaypoints));
      assert.equal(await saved.count(), 1, "the saved route is a grey line again");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a saved route's summary in the Saved panel shows the time its card shows, also after a reload", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const panel = page.locator("#route-panel");
      const clickBlock = async (p) => {
        const at = await screenOf(page, p.x + 0.5, p.z + 0.5);
        await page.mouse.click(at.x, at.y);
      };
      await viewBlock(page, -1300, 150, 2);
      await page.locator("#toggle-routes").click();
      await panel.getByText("Click on the map to place waypoints").waitFor();
      await clickBlock(IN_OCEAN);
      await panel.getByText("Click again to measure distance").waitFor();
      await clickBlock(ON_LAND);
      await clickBlock(FURTHER);
      // Both legs are timed once the biomes along them are known: the first splits into a swim and a walk.
      await page.waitForFunction(() => window.quillmere.routeTimes.version >= 2, null, { timeout: 3 * WAIT_MS });
      await page.waitForFunction(() => document.querySelectorAll('#route-panel .route-leg[data-leg="0"] .route-segment').length >= 2);
      const cardTime = await panel.locator(".route-total.time .route-total-value").textContent();
      const cardTotal = await panel.locator(".route-total.distance .route-total-value").textContent();
      const seconds = (t) => t.match(/(?:(\d+)m )?(\d+)s/).slice(1).reduce((s, v, i) => s + Number(v ?? 0) * (i === 0 ? 60 : 1), 0);
      const points = (await state(page)).view.rulerWaypoints;
      const length = Math.hypot(points[1].x - points[0].x, points[1].z - points[0].z) + Math.hypot(points[2].x - points[1].x, points[2].z - points[1].z);
      assert.ok(seconds(cardTime) > length / 4.317 + 5, `the swim makes ${cardTime} longer than walking ${length} blocks`);
      await panel.getByRole("button", { name: "Save" }).click();
      await panel.getByRole("button", { name: "Update" }).waitFor();

      // The Saved panel's summary is the card's: its legs, its length and its time.
      const expected = `2 legs · ${cardTotal} · ${cardTime}`;
      await page.locator('#rail .rail-button[data-panel="saved"]').click();
      const summary = page.locator("#rail-panel .saved-routes .route-summary");
      try {
        await summary.filter({ hasText: expected }).waitFor({ timeout: 3 * WAIT_MS });
      } catch {
        assert.fail(`the summary reads ${JSON.stringify(await summary.textContent())}, the card read ${expected}`);
      }

      // A reloaded page times the saved route afresh, to the same time.
      await page.reload({ waitUntil: "load" });
      await showWorld(page);
      await page.locator('#rail .rail-button[data-panel="saved"]').click();
      try {
        await summary.filter({ hasText: expected }).waitFor({ timeout: 3 * WAIT_MS });
      } catch {
        assert.fail(`after a reload the summary reads ${JSON.stringify(await summary.textContent())}, the card read ${expected}`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("Ctrl+click and Cmd+click on the map add a pin where clicked, also while a route is placed; a plain click on a marker then adds a point", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await page.locator('#rail .rail-button[data-panel="saved"]').click();
      const saved = page.locator("#rail-panel .saved-pins");
      await saved.getByText("Ctrl+click on the map to add a pin.").waitFor();
      const pinClick = async (x, z, modifier) => {
        const before = (await state(page)).world.pins.length;
        await viewBlock(page, x, z, 4);
        const at = await screenOf(page, x + 0.5, z + 0.5);
        await page.keyboard.down(modifier);
        try {
          await page.mouse.click(at.x, at.y);
        } finally {
          await page.keyboard.up(modifier);
        }
        await page.waitForFunction((n) => window.quillmere.store.getState().world.pins.length === n, before + 1);
        return (await state(page)).world.pins.at(-1);
      };
      const near = (pin, x, z) => Math.abs(pin.x - x) <= 1 && Math.abs(pin.z - z) <= 1;

      const first = await pinClick(200, -120, "Control");
      assert.ok(near(first, 200, -120), JSON.stringify(first));
      assert.deepEqual([first.label, first.dimension], [`${first.x}, ${first.z}`, "overworld"]);
      await page.locator(`#map .qm-pin[data-pin="${first.id}"]`).waitFor();
      await saved.locator(`li[data-pin="${first.id}"]`).waitFor();

      // While a route is placed a Ctrl+click adds a pin and no point; a plain click still adds a point.
      await page.locator("#toggle-routes").click();
      await page.locator("#route-panel").getByText("Click on the map to place waypoints").waitFor();
      const second = await pinClick(-40, 64, "Meta");
      assert.ok(near(second, -40, 64), JSON.stringify(second));
      assert.deepEqual((await state(page)).view.rulerWaypoints, []);
      const at = await screenOf(page, -39.5, 80.5);
      await page.mouse.click(at.x, at.y);
      await page.waitForFunction(() => window.quillmere.store.getState().view.rulerWaypoints.length === 1);
      assert.equal((await state(page)).world.pins.length, 2);

      // A plain click on a marker while a route is placed adds a point there and opens no pop-up.
      const player = (await state(page)).world.seedData.players[0];
      const markers = [
        ["a pin", `#map .qm-pin[data-pin="${first.id}"]`, first.x, first.z],
        ["the player", `#map .qm-player-icon:has(.qm-player[data-player="${player.uuid}"])`, Math.floor(player.x), Math.floor(player.z)],
      ];
      for (const [name, selector, x, z] of markers) {
        const before = (await state(page)).view.rulerWaypoints.length;
        await viewBlock(page, x, z, 4);
        const icon = page.locator(selector).first();
        await icon.waitFor();
        const at = await centreOf(icon);
        await page.mouse.click(at.x, at.y);
        await page.waitForFunction((n) => window.quillmere.store.getState().view.rulerWaypoints.length === n, before + 1);
        const point = (await state(page)).view.rulerWaypoints.at(-1);
        assert.ok(Math.abs(point.x - x) <= 24 && Math.abs(point.z - z) <= 24, `${name}: the point ${JSON.stringify(point)} lies at the marker`);
        assert.equal(await page.locator("#map .leaflet-popup").count(), 0, `${name}: no pop-up`);
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the world's player stands at its position, and at its projected position in the Nether", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      const { players } = (await state(page)).world.seedData;
      assert.equal(players.length, 1, "the fixture has one player");
      const p = players[0];
      const marker = page.locator(`#map .qm-player[data-player="${p.uuid}"]`);
      const label = p.name || p.uuid.slice(0, 8);

      await viewBlock(page, Math.floor(p.x), Math.floor(p.z), 2);
      await marker.waitFor();
      // The icon Leaflet places at the marker's position.
      const selector = `#map .qm-player-icon:has(.qm-player[data-player="${p.uuid}"])`;
      await settlesOn(page, selector, p.x, p.z, "the marker stands on the player's position");
      assert.equal(await marker.locator(".qm-player-name").textContent(), label);

      // The spawn-radius view: a 128-block circle, 32 pixels in radius at 4 blocks a pixel, and the no-spawn disc.
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_SPAWN_RADIUS" }));
      const despawn = page.locator("#map path.qm-despawn");
      await despawn.waitFor();
      const box = await despawn.boundingBox();
      assert.ok(Math.abs(box.width - 64) <= 3, `despawn circle ${box.width} pixels wide`);
      const disc = await page.locator("#map path.qm-no-spawn").boundingBox();
      assert.ok(Math.abs(disc.width - 49 / 4) <= 3, `no-spawn disc ${disc.width} pixels wide`);

      await page.getByRole("button", { name: "Nether", exact: true }).click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.dimension === "nether");
      const nx = Math.floor(p.x / 8);
      const nz = Math.floor(p.z / 8);
      await viewBlock(page, nx, nz, 4);
      await marker.waitFor();
      await settlesOn(page, selector, nx, nz, "the projected marker stands at the position ÷ 8");
      assert.equal(await marker.locator(".qm-player-name").textContent(), `${label} (projected)`);
      assert.equal(await page.locator("#map path.qm-despawn").count(), 0, "no spawn radius around a projected player");

      await page.getByRole("button", { name: "The End", exact: true }).click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.dimension === "end");
      await marker.waitFor({ state: "detached" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
