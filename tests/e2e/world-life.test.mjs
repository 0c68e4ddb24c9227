// Browser tests, on the page served by `quillmere --serve` (Debian's Chromium,
// headless, through playwright-core), of what a world's life in the page asks
// for: a saved route's time follows a changed shortest crossing as a reload
// shows it; a world whose folder is deleted while open is said to be gone and
// opens again once it is back; the state of both exports belongs to the world
// it was made from; the G key and the jump fields; a Bedrock world part of
// whose database cannot be read shows the rest with a notice, and a dimension
// without chunks says so. Every world is a copy in a temporary folder.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, mkdtempSync, openSync, readSync, readdirSync, renameSync, rmSync, statSync, writeSync, closeSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";
import { showWorld as showLevelDat, surfaceIdle } from "./map-page.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 90_000;
// Bound of one test: room for several reloads at a busy machine's page-load allowance besides its waits.
const TEST_MS = 900_000;
const STOP_TIMEOUT_MS = 5_000;

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-world-life-"));
const worlds = path.join(home, "worlds");
const out = path.join(home, "out");
mkdirSync(out, { recursive: true });
const copyOf = (fixture, name) => {
  const to = path.join(worlds, name);
  cpSync(path.join(FIXTURES, fixture), to, { recursive: true });
  return to;
};
const routes = copyOf("java/1.18.1-default", "routes");
const vanishing = copyOf("java/1.18.1-default", "vanishing");
const first = copyOf("java/1.18.1-default", "first");
const second = copyOf("java/1.14.4-default", "second");
const damaged = copyOf("bedrock/1.18.0-default", "damaged");
const bedrock = copyOf("bedrock/1.17.40-default", "bedrock");
// A world two of whose region files are put aside before it is opened, to appear while it is watched.
const growing = copyOf("java/1.18.1-default", "growing");
const aside = path.join(home, "aside");
mkdirSync(aside, { recursive: true });
for (const r of ["r.-1.-1.mca", "r.0.0.mca"]) renameSync(path.join(growing, "region", r), path.join(aside, r));
const levelDatOf = (dir) => path.join(dir, "level.dat");

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

const state = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.quillmere.store.getState())));

// Opens a world as the World panel does (read, then shown); waits for the map.
const showWorld = (page, dir) => showLevelDat(page, levelDatOf(dir));

async function openPage(dir, viewport = { width: 1400, height: 900 }) {
  const opened = await openServedPage(browser, serverUrl, { waitMs: WAIT_MS, viewport, ready: "app" });
  if (dir) await showWorld(opened.page, dir);
  return opened;
}

/** Shows a panel of the rail (a click on its button when it is not open). */
async function showPanel(page, id, cls) {
  const panel = page.locator(`.${cls}`);
  if (!(await panel.isVisible())) await page.locator(`#rail .rail-button[data-panel="${id}"]`).click();
  await panel.waitFor();
  return panel;
}

/** Opens a collapsed section of the World panel by its class. */
async function openSection(panel, cls) {
  const head = panel.locator(`.${cls} .world-section-head`);
  if ((await head.getAttribute("aria-expanded")) !== "true") await head.click();
  return panel.locator(`.${cls}`);
}

describe("a world's life in the page", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("a saved route's time follows a changed shortest crossing, in its card and the Saved panel, as a reload shows it", { timeout: TEST_MS }, async () => {
    // A boat leg from the ocean west of x −1300 onto land, then a walk north.
    const route = {
      id: "route-1",
      name: "crossing",
      dimension: "overworld",
      waypoints: [
        { x: -1371, z: 0 },
        { x: -968, z: 0 },
        { x: -968, z: 300 },
      ],
      legModes: ["boat", "walk"],
      createdAt: 1,
    };
    const { context, page, problems } = await openPage(routes);
    try {
      await page.evaluate((route) => window.quillmere.store.dispatch({ type: "ADD_ROUTE", route }), route);
      const settled = () => page.waitForFunction(() => window.quillmere.routeTimes.asking === 0);
      // The times shown once every leg's biomes are known: the Saved panel's summary and the card's total.
      const shownTimes = async () => {
        const saved = await showPanel(page, "saved", "saved-panel");
        const row = saved.locator(`li[data-route="${route.id}"]`);
        if ((await state(page)).view.activeRouteId !== route.id) await row.getByRole("button", { name: "Make active and view on map" }).click();
        await page.locator("#route-panel .route-total").first().waitFor();
        await settled();
        const total = await page.locator("#route-panel .route-total").evaluateAll((rows) => rows.find((r) => r.firstChild.textContent === "Total time")?.lastChild.textContent);
        return { summary: await row.locator(".route-summary").textContent(), total };
      };
      // Generators of other dimensions and versions take the program's few slots meanwhile, as browsing does.
      const browseAround = async () => {
        const original = (await state(page)).world.selectedVersion;
        for (const [dimension, version] of [
          ["nether", original],
          ["end", original],
          ["overworld", "MC_1_20"],
          ["nether", "MC_1_20"],
          ["end", "MC_1_20"],
          ["overworld", original],
        ]) {
          await page.evaluate(([dimension, version]) => {
            const store = window.quillmere.store;
            store.dispatch({ type: "SET_DIMENSION", dimension });
            store.dispatch({ type: "SET_VERSION", version });
          }, [dimension, version]);
          await page.waitForFunction(([dimension, version]) => {
            const slot = window.quillmere.map().slotSet();
            const s = window.quillmere.store.getState().world;
            return slot !== null && s.dimension === dimension && s.selectedVersion === version && slot.dimensionId === { overworld: 0, nether: -1, end: 1 }[dimension];
          }, [dimension, version]);
        }
      };
      const atDefault = await shownTimes();
      const whole = await page.evaluate((route) => {
        const times = window.quillmere.routeTimes;
        return times.legs(route).some((leg) => leg.segments.length > 1);
      }, route);
      assert.ok(whole, "at the default crossing the boat leg is split");

      const cases = [
        ["no shortest crossing", 0],
        ["a crossing of 8 blocks", 8],
        ["a crossing longer than the boat's stretch", 72],
      ];
      for (const [name, blocks] of cases) {
        await browseAround();
        const settings = await showPanel(page, "settings", "settings-panel");
        await settings.getByRole("slider", { name: "Min. terrain crossing" }).evaluate((input, blocks) => {
          input.value = String(blocks);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        }, blocks);
        assert.equal((await state(page)).view.boatMinSegmentBlocks, blocks, name);
        const live = await shownTimes();
        await page.reload({ waitUntil: "load" });
        await showWorld(page, routes);
        const reloaded = await shownTimes();
        assert.deepEqual(live, reloaded, `${name}: the open page shows what a reload shows`);
        assert.ok(live.summary.endsWith(live.total), `${name}: card and Saved panel agree (${JSON.stringify(live)})`);
      }
      assert.ok(atDefault.total.length > 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a region file that appears while the world is watched is drawn in the view the page opens with and in tiles cut from an ancestor read before it came, and counted", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(growing);
    try {
      await page.evaluate((levelDat) => {
        const app = window.quillmere;
        window.regionChanges = 0;
        app.source.on("region:changed", () => window.regionChanges++);
        return app.source.watchWorld(levelDat);
      }, levelDatOf(growing));
      // Opaque pixels of the surface tiles on the map that lie in region (rx, rz).
      const pixelsIn = ([rx, rz]) => {
        let n = 0;
        for (const { canvas, coords } of window.quillmere.map().layer("surface").canvases.values()) {
          const blocks = (128 * 16) / 2 ** coords.z;
          const x0 = coords.x * blocks, z0 = coords.y * blocks;
          if (x0 >= rx * 512 + 512 || x0 + blocks <= rx * 512 || z0 >= rz * 512 + 512 || z0 + blocks <= rz * 512) continue;
          const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
          for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
        }
        return n;
      };
      const idle = () => surfaceIdle(page);
      // Renders asked for while `holding` wait here, and are answered as the program answered before
      // the region file came (no tile), once released: reads that were under way when it came.
      let holding = false;
      const held = [];
      await page.route("**/invoke/render_tile**", (route) => (holding ? held.push(route) : route.continue()));
      const appears = async (file, region, count) => {
        const changes = await page.evaluate(() => window.regionChanges);
        cpSync(path.join(aside, file), path.join(growing, "region", file));
        await page.waitForFunction((n) => window.regionChanges > n, changes);
        holding = false;
        for (const route of held.splice(0)) await route.fulfill({ status: 200, contentType: "application/json", body: '{"ok":true,"value":null}' });
        await page.waitForFunction(pixelsIn, region);
        // The region list (the outlines' source and the World panel's count) names it too.
        await page.waitForFunction((n) => window.quillmere.store.getState().world.regionStatus?.count === n, count);
      };

      // The view the page opens with (around the spawn, zoom 4) holds region (−1, −1).
      await idle();
      assert.equal(await page.evaluate(pixelsIn, [-1, -1]), 0, "nothing drawn where no region file is");
      await appears("r.-1.-1.mca", [-1, -1], 3);

      // At zoom 6 every tile is cut from its zoom-4 ancestor, here still being read when the file comes.
      await idle();
      holding = true;
      await page.evaluate(() => window.quillmere.map().map.setView([-100 / 16, 100 / 16], 6, { animate: false }));
      // Ancestors are being read: their renders reach the route.
      while (held.length === 0) await new Promise((r) => setTimeout(r, 50));
      assert.equal(await page.evaluate(pixelsIn, [0, 0]), 0);
      await appears("r.0.0.mca", [0, 0], 4);
      // Every tile of the region is drawn as the layer drawn afresh draws it.
      await idle();
      const live = await page.evaluate(pixelsIn, [0, 0]);
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "CLEAR_TILE_CACHE" }));
      await idle();
      assert.equal(live, await page.evaluate(pixelsIn, [0, 0]), "as drawn afresh");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  // Needs the program's answer for a deleted world folder: "The world folder PATH no longer exists".
  test("a world whose folder is deleted while open is said to be gone once, nothing of it stays shown (its spawn neither), and it opens again once back", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(vanishing);
    try {
      const renderWarnings = [];
      page.on("console", (msg) => {
        if (msg.text().includes("Chunk tile render error")) renderWarnings.push(msg.text());
      });
      await page.waitForFunction(() => window.quillmere.map().layer("surface") !== null);
      await page.locator("#map .qm-spawn").first().waitFor();
      const seedPanel = await showPanel(page, "seed", "seed-panel");
      assert.equal((await seedPanel.locator("#seed-live").textContent()).trim(), "Live watching");

      rmSync(vanishing, { recursive: true, force: true });
      // Tiles asked for now all fail alike.
      await page.evaluate(() => window.quillmere.map().map.setView([-40, 40], 4, { animate: false }));
      const banner = page.locator("#error-banner");
      await page.waitForFunction(() => window.quillmere.store.getState().world.unavailable !== null);
      const text = await banner.locator(".error-text").textContent();
      assert.match(text, /^The world folder .*vanishing.* no longer exists$/, text);
      assert.equal(await banner.getByRole("button", { name: "Open again" }).isVisible(), true);
      assert.equal((await seedPanel.locator("#seed-live").textContent()).trim(), "Watching stopped");
      assert.equal((await state(page)).world.isWatching, false);
      // No tiles, markers or players of the world remain on the map.
      assert.equal(await page.evaluate(() => window.quillmere.map().layer("surface")), null);
      assert.equal(await page.locator("#map .qm-player").count(), 0);
      assert.equal(await page.locator("#map .qm-spawn").count(), 0, "no spawn marker");
      assert.ok(renderWarnings.length <= 1, `one warning is enough: ${renderWarnings.length}`);
      const worldPanel = await showPanel(page, "world", "world-panel");
      await worldPanel.getByText("This world can no longer be read.").waitFor();
      assert.equal(await worldPanel.locator(".world-open .world-facts").count(), 0, "the old facts are gone");
      assert.equal(await worldPanel.locator(".tiff-export").isVisible(), false);

      // Once the folder is back, "Open again" opens it.
      cpSync(path.join(FIXTURES, "java/1.18.1-default"), vanishing, { recursive: true });
      await worldPanel.getByRole("button", { name: "Open again" }).click();
      await page.waitForFunction(() => window.quillmere.store.getState().world.unavailable === null);
      await worldPanel.locator(".world-open .world-facts").waitFor();
      await page.waitForFunction(() => window.quillmere.map().layer("surface") !== null);
      const seedAgain = await showPanel(page, "seed", "seed-panel");
      assert.equal((await seedAgain.locator("#seed-live").textContent()).trim(), "Live watching");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the state of both exports belongs to the world it was made from, the site's output folder too, and another world's site is replaced only when asked; Escape closes the site export's end; a layer that cannot be baked says why", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(first);
    try {
      const panel = await showPanel(page, "world", "world-panel");
      const exports = [
        [
          "TIFF",
          "tiff-export",
          async (section) => {
            await section.locator(".tiff-regions").filter({ hasText: "4 regions" }).waitFor();
            await section.getByLabel("Resolution").selectOption("4");
            await section.getByRole("button", { name: "Choose file & export…" }).click();
            await section.getByRole("textbox", { name: "Path of the TIFF file" }).fill(path.join(out, "first.tiff"));
            await section.getByRole("button", { name: "Use" }).click();
            await section.locator(".tiff-progress").filter({ hasText: "Export complete." }).waitFor();
          },
        ],
        [
          "website",
          "site-export",
          async (section) => {
            await section.getByRole("button", { name: "Choose folder…" }).click();
            await section.getByRole("textbox", { name: "Path of the output folder" }).fill(path.join(out, "site"));
            await section.getByRole("button", { name: "Use" }).click();
            for (const d of ["overworld", "nether"]) await section.getByRole("checkbox", { name: d, exact: true }).uncheck();
            const checked = section.locator(".site-layers input:checked");
            while ((await checked.count()) > 0) await checked.first().uncheck();
            await section.getByRole("button", { name: "Export", exact: true }).click();
            const dialog = page.getByRole("dialog", { name: "Export as website" });
            await dialog.getByRole("button", { name: "Do it" }).click();
            await dialog.locator("h2").filter({ hasText: /^Export complete$/ }).waitFor();
            await page.keyboard.press("Escape");
            await dialog.waitFor({ state: "detached" });
          },
        ],
      ];
      for (const [name, cls, run] of exports) {
        const section = await openSection(panel, cls);
        await run(section);
        assert.equal(await section.locator(".world-section-status").textContent(), "done", `${name}: done for its world`);
      }
      assert.ok(existsSync(path.join(out, "first.tiff")));

      await showWorld(page, second);
      for (const [name, cls] of exports) {
        const section = panel.locator(`.${cls}`);
        assert.equal(await section.locator(".world-section-status").textContent(), "", `${name}: nothing of the other world's export`);
      }
      const tiff = panel.locator(".tiff-export");
      assert.equal(await tiff.locator(".tiff-progress").isVisible(), false, "no “Export complete.” for the world now open");
      assert.equal(await tiff.getByRole("button", { name: "Choose file & export…" }).isVisible(), true);

      // The site's output folder belongs to the first world: the second starts with none, and
      // choosing the first world's folder asks before replacing its site.
      const siteSection = panel.locator(".site-export");
      assert.equal(await siteSection.locator(".site-folder").textContent(), "not chosen");
      assert.equal(await siteSection.getByRole("button", { name: "Export", exact: true }).isDisabled(), true);
      await siteSection.getByRole("button", { name: "Choose folder…" }).click();
      await siteSection.getByRole("textbox", { name: "Path of the output folder" }).fill(path.join(out, "site"));
      await siteSection.getByRole("button", { name: "Use" }).click();
      await siteSection.getByRole("button", { name: "Export", exact: true }).click();
      const ask = page.getByRole("dialog", { name: "Export as website" });
      await ask.locator("h2").filter({ hasText: "Replace another world's site?" }).waitFor();
      const warning = await ask.locator(".site-confirm-replace").textContent();
      assert.ok(warning.includes(first) && warning.includes("holds the site of first"), warning);
      assert.equal(await ask.getByRole("button", { name: "Do it" }).count(), 0, "no plain “Do it”");
      await ask.getByRole("button", { name: "Cancel" }).click();
      await ask.waitFor({ state: "detached" });
      await showWorld(page, first);
      await siteSection.locator(".site-folder").filter({ hasText: path.join(out, "site") }).waitFor();

      // A Bedrock world cannot bake biome tiles: the reason stands beside the layer as text.
      await showWorld(page, bedrock);
      const site = await openSection(panel, "site-export");
      const biomes = site.locator("label", { has: page.locator('input[data-layer="includeBiomeTiles"]') });
      assert.equal(await biomes.locator("input").isDisabled(), true);
      const reason = biomes.locator(".layer-reason");
      assert.equal(await reason.isVisible(), true, "the reason is shown as text");
      const text = await reason.textContent();
      assert.ok(text.length > 0);
      assert.equal(text, await biomes.getAttribute("title"));
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("G selects the X field's text to type over; another world empties the fields; a typed file's path is neither a world folder nor a level.dat, said beside the field", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage(first);
    try {
      const x = page.locator("#jump-x");
      const z = page.locator("#jump-z");
      await x.fill("-700");
      await z.fill("250");
      await page.locator("#map").click({ position: { x: 400, y: 400 } });
      await page.keyboard.press("g");
      await page.waitForFunction(() => document.activeElement?.id === "jump-x");
      await page.keyboard.type("100");
      assert.equal(await x.inputValue(), "100");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => {
        const c = window.quillmere.map().map.getCenter();
        return Math.abs(c.lng * 16 - 100.5) < 2 && Math.abs(-c.lat * 16 - 250.5) < 2;
      });

      await showWorld(page, second);
      assert.deepEqual([await x.inputValue(), await z.inputValue()], ["", ""]);

      // A file typed where a world folder or level.dat belongs.
      const file = path.join(first, "region", "r.0.0.mca");
      const panel = await showPanel(page, "world", "world-panel");
      await panel.getByRole("button", { name: /^(Change world|Browse…)$/ }).click();
      await page.locator("#path-input").fill(file);
      // The field's button stays within the panel.
      const box = await panel.getByRole("button", { name: "Open", exact: true }).boundingBox();
      const edge = await page.locator(".rail-panel").boundingBox();
      assert.ok(box.x + box.width <= edge.x + edge.width, `Open at ${JSON.stringify(box)} within ${JSON.stringify(edge)}`);
      await page.locator("#path-input").press("Enter");
      await panel.locator("#path-message").filter({ hasText: `${file} is neither a world folder nor a level.dat.` }).waitFor();
      assert.equal(await page.locator("#path-input").inputValue(), file, "the field keeps the typed path");
      assert.equal((await state(page)).world.levelDatPath, levelDatOf(second), "the open world stays");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  // Needs the program's answer for a partly unreadable Bedrock database: {"regions": [...], "unreadable": {"message": ...}}.
  test("a Bedrock world part of whose database cannot be read shows the rest with a notice; a dimension without chunks says so", { timeout: TEST_MS }, async () => {
    // One byte flipped inside a data block of the largest table (in its first quarter, far from its index and footer).
    const db = path.join(damaged, "db");
    const largest = readdirSync(db)
      .filter((f) => f.endsWith(".ldb"))
      .map((f) => path.join(db, f))
      .sort((a, b) => statSync(b).size - statSync(a).size)[0];
    const at = Math.floor(statSync(largest).size / 8);
    const fd = openSync(largest, "r+");
    const byte = Buffer.alloc(1);
    readSync(fd, byte, 0, 1, at);
    byte[0] ^= 0xff;
    writeSync(fd, byte, 0, 1, at);
    closeSync(fd);

    const { context, page, problems } = await openPage(damaged);
    try {
      const answer = await page.evaluate((worldDir) => window.quillmere.source.regionList({ worldDir, edition: "bedrock", dimension: "overworld" }), damaged);
      assert.ok(answer.unreadable, `the program reports the unreadable part: ${JSON.stringify(answer).slice(0, 200)}`);
      assert.ok(answer.regions.length > 0, "the rest of the world is listed");
      const notice = page.locator("#map-notice");
      await notice.filter({ hasText: answer.unreadable }).waitFor();
      assert.equal((await state(page)).world.error, null, "a notice, not an error");
      // The rest of the map works: surface tiles of the world show.
      const [rx, rz] = answer.regions[0];
      await page.evaluate(([x, z]) => window.quillmere.map().map.setView([-z / 16, x / 16], 3, { animate: false }), [rx * 512 + 256, rz * 512 + 256]);
      await page.waitForFunction(() => {
        const layer = window.quillmere.map().layer("surface");
        const chunk = window.quillmere.work.stats.of("chunk");
        return layer !== null && chunk.rendered + chunk.cached > 0;
      });
      // The notice closes and stays closed.
      await notice.getByRole("button", { name: "Close notice" }).click();
      await notice.waitFor({ state: "hidden" });

      // A world that never went to the Nether (the damaged world's own Nether holds a few
      // chunks around the origin).
      await showWorld(page, bedrock);
      await page.locator('#toolbar .dim[data-dimension="nether"]').click();
      await notice.filter({ hasText: "The Nether of this world has no explored chunks yet." }).waitFor();
      await page.locator('#toolbar .dim[data-dimension="overworld"]').click();
      await notice.filter({ hasText: "The Nether" }).waitFor({ state: "detached" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
