// Browser tests of the rail's World panel on the page served by
// `quillmere --serve` (Debian's Chromium, headless, through playwright-core):
// the panel shows the open world's facts and game rules, and its TIFF export
// writes the map of a world to a typed path (there is no file dialog in a
// browser) with progress, and can be cancelled part-way without leaving a file.
// the saved-worlds list opens other worlds. Worlds are copies in a temporary folder.
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere). The tests
// wait for states, never for fixed times; the bounds are generous.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, utimesSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const FIXTURES = path.resolve(here, "../../../shared/fixtures");
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 90_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits.
const TEST_MS = 600_000;
// A whole-world site export with the dialog's defaults: 2-3 minutes on two busy cores beside the
// other browser tests, so its end is awaited for much longer than that.
const SITE_EXPORT_MS = 600_000;
const STOP_TIMEOUT_MS = 5_000;

const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-world-panel-"));
const out = path.join(home, "out");
mkdirSync(out);
// The game's saves folder (found through HOME): the world the tests open, and six
// more folders holding only a level.dat, w1 the most recently played.
const saves = path.join(home, ".minecraft", "saves");
const dungeons = path.join(saves, "dungeons");
cpSync(path.join(FIXTURES, "java/1.18.1-default"), dungeons, { recursive: true });
utimesSync(path.join(dungeons, "level.dat"), new Date(2001, 0, 1), new Date(2001, 0, 1));
const others = ["w1", "w2", "w3", "w4", "w5", "w6"];
others.forEach((name, i) => {
  mkdirSync(path.join(saves, name));
  const levelDat = path.join(saves, name, "level.dat");
  cpSync(path.join(dungeons, "level.dat"), levelDat);
  const t = new Date(Date.now() - (i + 1) * 3600_000);
  utimesSync(levelDat, t, t);
});

// A Bedrock world saved before 1.18 (its overworld from Y 0 to 255), kept outside the saves folder.
const bedrock117 = path.join(home, "other-worlds", "bedrock117");
cpSync(path.join(FIXTURES, "bedrock/1.17.40-default"), bedrock117, { recursive: true });

let serverUrl = null;
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

// A fresh page with a world open and the rail's World panel shown; `problems` collects script errors and dialogs.
async function openWorldPanel(worldDir) {
  const { context, page, problems } = await openServedPage(browser, serverUrl, { waitMs: WAIT_MS, viewport: { width: 1400, height: 900 }, ready: "app" });
  await page.evaluate(async (levelDat) => {
    const app = window.quillmere;
    const data = await app.source.readLevelDat(levelDat);
    app.store.dispatch({ type: "SET_SEED", path: levelDat, data });
  }, path.join(worldDir, "level.dat"));
  await page.waitForFunction(() => window.quillmere.map());
  const panel = page.locator(".world-panel");
  if (!(await panel.isVisible())) await page.locator(`#rail .rail-button[data-panel="world"]`).click();
  await panel.waitFor();
  return { context, page, panel, problems };
}

/** Opens a collapsed section of the panel by its title. */
async function openSection(panel, cls) {
  const head = panel.locator(`.${cls} .world-section-head`);
  if ((await head.getAttribute("aria-expanded")) !== "true") await head.click();
  return panel.locator(`.${cls}`);
}

/** Starts a TIFF export to a typed path (the served page has no save dialog). */
async function startTiffExport(section, file) {
  await section.getByRole("button", { name: "Choose file & export…" }).click();
  const field = section.getByRole("textbox", { name: "Path of the TIFF file" });
  await field.waitFor();
  // A full path, as the field asks for: beside the world folder, named after it and the time.
  const proposed = await field.inputValue();
  assert.equal(path.dirname(proposed), saves, proposed);
  assert.match(path.basename(proposed), /^dungeons_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.tiff$/, "the proposed name is the world folder and the time");
  await field.fill(file);
  await section.getByRole("button", { name: "Use" }).click();
}

describe("the World panel", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    serverUrl = url;
    browser = b;
  });

  test("shows the open world's facts and its game rules against the game's defaults", { timeout: TEST_MS }, async () => {
    const { context, page, panel, problems } = await openWorldPanel(dungeons);
    try {
      await panel.locator(".world-path").filter({ hasText: "saves/dungeons/level.dat" }).waitFor();
      const facts = await panel.locator(".world-open .world-facts").evaluate((dl) =>
        Object.fromEntries([...dl.querySelectorAll("dt")].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])),
      );
      assert.equal(facts.Version, "1.18.1");
      assert.ok(["Peaceful", "Easy", "Normal", "Hard"].includes(facts.Difficulty), `difficulty ${facts.Difficulty}`);
      assert.ok(facts.Level && facts.Level !== "", "the level name or a dash");
      assert.match(facts["Allow commands"], /^(Yes|No)$/);

      const rules = await page.evaluate(() => window.quillmere.store.getState().world.seedData.gameRules);
      const count = Object.keys(rules).length;
      assert.ok(count > 20, "the fixture has its game rules");
      const toggle = panel.getByRole("button", { name: /^Game rules \(/ });
      assert.equal(await toggle.textContent(), `Game rules (${count})…`, "a fresh world has no changed rules");
      await toggle.click();
      const names = await panel.locator(".game-rules .game-rule-name").allTextContents();
      assert.equal(names.length, count);
      assert.deepEqual(names, [...names].sort(), "unchanged rules by name");
      await panel.getByRole("button", { name: "Hide game rules" }).click();
      await panel.locator(".game-rules").waitFor({ state: "detached" });

      // A changed rule counts and comes first, with the game's default in its tooltip.
      await page.evaluate(() => {
        const app = window.quillmere;
        const s = app.store.getState().world;
        const data = { ...s.seedData, gameRules: { ...s.seedData.gameRules, keepInventory: "true", randomTickSpeed: "10" } };
        app.store.dispatch({ type: "SEED_UPDATED", data });
      });
      await panel.getByRole("button", { name: `Game rules (${count}, 2 changed)…` }).click();
      const first = panel.locator(".game-rules tr").first();
      assert.equal(await first.locator(".game-rule-name").textContent(), "keepInventory");
      assert.equal(await first.getAttribute("title"), "Non-default — vanilla: false");
      assert.equal(await panel.locator(".game-rules tr").nth(1).getAttribute("title"), "Non-default — vanilla: 3");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the TIFF export writes the map with progress, and a cancelled export leaves no file", { timeout: TEST_MS }, async () => {
    const { context, page, panel, problems } = await openWorldPanel(dungeons);
    try {
      const section = await openSection(panel, "tiff-export");
      await section.locator(".tiff-regions").filter({ hasText: "4 regions" }).waitFor();
      // Regions -1..0 in x and z with a region of margin: 4 × 512 px each way at full detail.
      assert.equal(await section.locator(".tiff-estimate").textContent(), "~2048×2048px · ~16MB TIFF");
      await section.getByRole("combobox", { name: "Resolution" }).selectOption("4");
      assert.equal(await section.locator(".tiff-estimate").textContent(), "~512×512px · ~1MB TIFF");

      // Progress texts as they come, recorded in the page.
      await page.evaluate(() => {
        window.tiffProgress = [];
        const line = document.querySelector(".tiff-export .tiff-progress");
        new MutationObserver(() => window.tiffProgress.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
      });
      // A folder that does not exist: the program's error shows, and the section stays usable.
      await startTiffExport(section, path.join(out, "missing", "map.tiff"));
      await section.locator(".export-error").filter({ hasText: /\S/ }).waitFor();
      assert.equal(existsSync(path.join(out, "missing")), false);

      const file = path.join(out, "map.tiff");
      await startTiffExport(section, file);
      await section.locator(".tiff-progress").filter({ hasText: "Export complete." }).waitFor();
      const seen = await page.evaluate(() => window.tiffProgress);
      // One figure: the share of the image's 16 regions (with the empty margin) filled.
      assert.ok(seen.some((t) => /^([1-9]|[1-9]\d) % done$/.test(t)), `progress as a share: ${JSON.stringify(seen)}`);
      assert.ok(seen.includes("100 % done"), "every region reported");
      const bytes = readFileSync(file);
      assert.ok(["II*\0", "MM\0*"].includes(bytes.subarray(0, 4).toString("latin1")), "a TIFF file");
      assert.ok(bytes.length >= 512 * 512 * 3, "the image's pixels are in it");
      assert.equal(await panel.locator(".tiff-export .world-section-status").textContent(), "done");

      // A second export at full detail, cancelled once it reports progress with a region still to go.
      // The page itself presses Cancel at that report: on a fast machine the export runs through its
      // regions quicker than a look from outside comes round, which would see only its end.
      await section.getByRole("combobox", { name: "Resolution" }).selectOption("1");
      await page.evaluate(() => {
        const line = document.querySelector(".tiff-export .tiff-progress");
        const cancel = document.querySelector(".tiff-export .tiff-cancel");
        const observer = new MutationObserver(() => {
          if (!/^(\d|[1-9]\d) % done$/.test(line.textContent)) return;
          observer.disconnect();
          cancel.click();
        });
        observer.observe(line, { childList: true, characterData: true, subtree: true });
      });
      const cancelled = path.join(out, "cancelled.tiff");
      await startTiffExport(section, cancelled);
      await section.locator(".export-error").filter({ hasText: "Export cancelled." }).waitFor();
      assert.equal(existsSync(cancelled), false, "no file is left behind");
      assert.equal(await section.getByRole("button", { name: "Choose file & export…" }).isEnabled(), true, "ready for another attempt");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("pre-generation renders the biome and chunk tiles it estimates and remembers the run", { timeout: TEST_MS }, async () => {
    const { context, page, panel, problems } = await openWorldPanel(dungeons);
    try {
      const section = await openSection(panel, "pregen");
      const radius = section.getByRole("spinbutton", { name: "Biome radius" });
      await radius.fill("500");
      await radius.press("Tab");
      assert.equal(await radius.inputValue(), "1000", "the radius is raised to its minimum");
      // Biome tiles: 2² + 2² + 4² for radius 1000; chunk tiles: 20 for each of the 4 regions.
      await section.locator(".pregen-estimate").filter({ hasText: "~104 tiles" }).waitFor();
      await section.getByRole("button", { name: "Start", exact: true }).click();
      await section.locator(".pregen-label").filter({ hasText: /^Done — \d+ tiles rendered$/ }).waitFor();
      await section.getByRole("button", { name: "Re-generate", exact: true }).waitFor();
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("wrenfold:world-settings")));
      const settings = Object.values(stored)[0];
      assert.equal(typeof settings.pregenCompletedAt, "number");
      assert.equal(settings.pregen.radiusBlocks, 1000);
      assert.match(await section.locator(".pregen-last").textContent(), /^Last run: /);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the site export asks for confirmation, remembers its folder and reports how the export ended", { timeout: TEST_MS + SITE_EXPORT_MS }, async () => {
    const { context, page, panel, problems } = await openWorldPanel(dungeons);
    try {
      const section = await openSection(panel, "site-export");
      assert.equal(await section.locator(".site-folder").textContent(), "not chosen");
      assert.equal(await section.getByRole("button", { name: "Export", exact: true }).isEnabled(), false, "no folder yet");
      await section.getByRole("button", { name: "Choose folder…" }).click();
      const site = path.join(out, "site");
      await section.getByRole("textbox", { name: "Path of the output folder" }).fill(site);
      await section.getByRole("button", { name: "Use" }).click();
      await section.locator(".site-folder").filter({ hasText: site }).waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem("quillmere.siteOutputDir")), site);

      await section.getByRole("checkbox", { name: "nether", exact: true }).uncheck();
      await section.getByRole("button", { name: "Export", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Export as website" });
      await dialog.getByText("Export this world to a website?").waitFor();
      assert.equal(await dialog.locator(".site-confirm-target").textContent(), `overworld, end · output to ${site}`);
      await dialog.getByRole("button", { name: "Do it" }).click();
      const ended = dialog.locator("h2").filter({ hasText: /^Export (complete|failed)$/ });
      await ended.waitFor({ timeout: SITE_EXPORT_MS });
      if ((await ended.textContent()) === "Export failed") {
        assert.match(await dialog.locator(".export-error").textContent(), /\S/, "the failure's text shows");
      } else {
        assert.ok(existsSync(path.join(site, "manifest.json")), "the site is written");
      }
      await dialog.getByRole("button", { name: "Close" }).click();
      await dialog.waitFor({ state: "detached" });
      assert.equal(await section.getByRole("button", { name: "Export", exact: true }).isEnabled(), true, "ready for another attempt");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the site export's layers of a Bedrock world before 1.18: labels whole at the panel's width, true preset counts, no structures promised", { timeout: TEST_MS }, async () => {
    const { context, page, panel, problems } = await openWorldPanel(bedrock117);
    try {
      const section = await openSection(panel, "site-export");
      const layers = section.locator(".site-layers");
      // The layers the world cannot bake say why beside them.
      await layers.locator(".layer-reason").filter({ hasText: "Not available for Bedrock worlds" }).first().waitFor();
      // No word of a label breaks across lines: each word of each label's text lies on one line.
      const broken = await layers.evaluate((fieldset) => {
        const out = [];
        for (const text of fieldset.querySelectorAll("label.world-check .world-check-text")) {
          const node = text.firstChild;
          for (const m of node.textContent.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(node, m.index);
            range.setEnd(node, m.index + m[0].length);
            const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
            if (lines.size !== 1) out.push(`${m[0]} (${lines.size} lines) in "${node.textContent}"`);
          }
        }
        return out;
      });
      assert.deepEqual(broken, [], "words broken across lines");
      const labels = await layers.locator("label.world-check .world-check-text").allTextContents();
      assert.equal(labels.length, 9);
      // Each text stands beside its box (not on a line of its own below it), within the panel.
      const panelRight = await panel.evaluate((p) => p.getBoundingClientRect().right);
      for (const box of await layers.locator("label.world-check").all()) {
        const r = await box.evaluate((b) => ({
          input: b.querySelector("input").getBoundingClientRect().right,
          left: b.querySelector(".world-check-text").getBoundingClientRect().left,
          right: b.getBoundingClientRect().right,
          text: b.textContent,
        }));
        assert.ok(r.left >= r.input, `beside its box: ${r.text}`);
        assert.ok(r.right <= panelRight, `within the panel: ${r.text}`);
      }

      // The cave layer counts the presets each checked dimension bakes: 2 in this overworld, 3 in the Nether.
      const cave = section.locator('input[data-layer="includeCaveTiles"]').locator("xpath=..").locator(".world-check-text");
      assert.equal(await cave.textContent(), "Cave-mode tiles (presets: 2 overworld, 3 nether)");
      await section.getByRole("checkbox", { name: "nether", exact: true }).uncheck();
      assert.equal(await cave.textContent(), "Cave-mode tiles (presets: 2 overworld)");

      // A Bedrock site holds no structures: the hint promises none.
      const always = await section.locator(".site-always").textContent();
      assert.match(always, /^Always included, regardless of the layers picked above: block entities, entities, POI, custom marker groups and the spawn marker\./);
      assert.match(always, /no structures/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("My Worlds lists the saved worlds without the open one, five at first, and opens the one clicked", { timeout: TEST_MS }, async () => {
    const { context, page, panel, problems } = await openWorldPanel(dungeons);
    try {
      const names = () => panel.locator(".world-saves .world-name").allTextContents();
      await panel.getByRole("button", { name: "1 more…" }).waitFor();
      assert.deepEqual(await names(), ["w1", "w2", "w3", "w4", "w5"]);
      assert.equal(await panel.locator(".world-saves .world-age").first().textContent(), "1h ago");
      await panel.getByRole("button", { name: "1 more…" }).click();
      assert.deepEqual(await names(), others);
      await panel.getByRole("button", { name: "show less" }).click();
      assert.equal((await names()).length, 5);
      assert.equal(await panel.getByRole("button", { name: "Browse…" }).isVisible(), true);

      await panel.locator(".world-saves .saved-world").filter({ hasText: "w3" }).click();
      await panel.locator(".world-path").filter({ hasText: "saves/w3/level.dat" }).waitFor();
      assert.deepEqual(await names(), ["w1", "w2", "w4", "w5", "w6"], "the open world leaves the list, the previous one returns behind the fold");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});
