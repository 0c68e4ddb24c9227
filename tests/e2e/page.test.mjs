// Browser test of the page served by `quillmere --serve`: starts the program
// with a home folder of its own whose saves hold a temporary copy of the
// 1.18.1 test world, opens the page in Debian's Chromium (headless, through
// playwright-core) and works the start screen, the map and its controls; and
// checks from node that the server refuses requests without the token or with
// a foreign Host.
//
// Tests that need world reading or surface tiles skip themselves, naming the
// missing command, while the program answers "<command> is not available yet".
//
// QUILLMERE_BIN names the program (default: ../../build/quillmere).
//
// The tests wait for the state or event they need, never for a fixed time; the
// bounds are generous so that they hold on a busy machine with few cores.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { cpSync, mkdtempSync, mkdirSync, readFileSync, renameSync, utimesSync, writeFileSync } from "node:fs";
import os from "node:os";
import { gunzipSync, gzipSync } from "node:zlib";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openServedPage, servedProgram, servedSuite } from "./served-program.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const programPath = process.env.QUILLMERE_BIN || path.resolve(here, "../../build/quillmere");
const VERSION = "2.5.0+VA26.3";
// Bounds of waits for a state: long enough for a loaded machine, only reached on failure.
const START_TIMEOUT_MS = 120_000;
const WAIT_MS = 60_000;
// Bound of one test: room for a reload or two at a busy machine's page-load allowance besides its
// own waits (the program's watch debounce alone takes 5 s).
const TEST_MS = 480_000;
const FIXTURE = path.resolve(here, "../../../shared/fixtures/java/1.18.1-default");
// A saved-world folder whose name is markup: it must show as text and run nothing.
const MARKUP_NAME = "<img src=x onerror=alert(1)>";

// The fixture's level.dat with another LevelName (a TAG_String named "LevelName").
function levelDatNamed(name) {
  const raw = gunzipSync(readFileSync(path.join(FIXTURE, "level.dat")));
  const key = Buffer.from("LevelName");
  const at = raw.indexOf(Buffer.concat([Buffer.from([8, 0, key.length]), key]));
  if (at < 0) throw new Error("the fixture's level.dat has no LevelName");
  const lenAt = at + 3 + key.length;
  const oldLen = raw.readUInt16BE(lenAt);
  const text = Buffer.from(name, "utf8");
  const len = Buffer.alloc(2);
  len.writeUInt16BE(text.length);
  return gzipSync(Buffer.concat([raw.subarray(0, lenAt), len, text, raw.subarray(lenAt + 2 + oldLen)]));
}

// The program's home: saves with a copy of the test world (never the fixture itself).
const home = mkdtempSync(path.join(os.tmpdir(), "quillmere-e2e-"));
const saves = path.join(home, ".minecraft", "saves");
const worldCopy = path.join(saves, "Fixture World");
mkdirSync(saves, { recursive: true });
cpSync(FIXTURE, worldCopy, { recursive: true });
mkdirSync(path.join(saves, MARKUP_NAME));
writeFileSync(path.join(saves, MARKUP_NAME, "level.dat"), levelDatNamed(MARKUP_NAME));
// The copy is the newest world, so it is listed first (and saved "just now" when touched again).
const touchWorldCopy = () => {
  const later = new Date(Date.now() + 1000);
  utimesSync(path.join(worldCopy, "level.dat"), later, later);
};
touchWorldCopy();
const STOP_TIMEOUT_MS = 5_000;

let server = null; // { url, origin, port, token }
let browser = null;
const served = servedProgram(programPath, home, { startTimeoutMs: START_TIMEOUT_MS, stopTimeoutMs: STOP_TIMEOUT_MS });

/** The page's address and what the tests take from it. */
function serverOf(url) {
  const u = new URL(url);
  return { url, origin: u.origin, port: Number(u.port), token: u.searchParams.get("token") };
}

// A plain request with a chosen Host header (fetch does not let us set one).
function statusWithHost(pathname, host, headers) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: "127.0.0.1", port: server.port, path: pathname, method: "GET", headers: { ...headers, Host: host } },
      (res) => {
        res.resume();
        resolve(res.statusCode);
      },
    );
    req.setTimeout(WAIT_MS, () => req.destroy(new Error(`no answer for ${pathname}`)));
    req.on("error", reject);
    req.end();
  });
}


// A command answered at once over HTTP (no page involved).
async function invokeDirect(command, args) {
  const res = await fetch(`${server.origin}/invoke/${command}`, {
    method: "POST",
    headers: { "X-Quillmere-Token": server.token, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  return res.json();
}

// The first of these commands that the program does not offer yet, or null.
async function missingCommand(calls) {
  for (const [command, args] of calls) {
    const reply = await invokeDirect(command, args);
    if (!reply.ok && typeof reply.error === "string" && reply.error.endsWith("is not available yet")) return command;
  }
  return null;
}

const tileArgs = {
  worldDir: worldCopy,
  edition: "java",
  dimension: "overworld",
  tileX: 0,
  tileY: 0,
  zoom: 4,
  hideWater: false,
  caveY: null,
  caveScanLow: -40,
  caveScanHigh: 40,
};
const WORLD_COMMANDS = [
  ["read_level_dat", { path: path.join(worldCopy, "level.dat") }],
  ["list_regions", { worldDir: worldCopy, edition: "java", dimension: "overworld" }],
];
const TILE_COMMANDS = [...WORLD_COMMANDS, ["render_tile", tileArgs]];

// Skips the test, naming the command it waits for, while that command is not offered.
async function requireCommands(t, calls) {
  const missing = await missingCommand(calls);
  if (missing) t.skip(`needs ${missing}, which this build does not offer yet`);
  return missing === null;
}

// A browser context whose waits and navigations are bounded generously.
async function newContext(options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(WAIT_MS);
  return context;
}

// A fresh page on the start screen; `problems` collects script errors and dialogs.
// Content-Security-Policy violations and failed loads show up as console errors.
function openPage() {
  return openServedPage(browser, server.url, { waitMs: WAIT_MS, consoleErrors: true, ready: "start-screen" });
}

async function enterSeed(page, seed, version) {
  await page.getByRole("button", { name: "Enter Seed Only" }).click();
  await page.locator("#seed-input").fill(seed);
  if (version) await page.locator(".seed-form select").first().selectOption(version);
  await page.locator("#seed-input").press("Enter");
  await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
}

// Opens the saved test world and waits until the program watches it.
async function openFixtureWorld(page) {
  await page.locator("button.saved-world", { hasText: "Fixture World" }).click();
  await page.locator("#map .leaflet-tile-pane").waitFor({ state: "attached" });
  await page.waitForFunction(() => window.quillmere.store.getState().world.isWatching);
  await page.evaluate(() => window.quillmere.watched());
}

const pageState = (page) => page.evaluate(() => window.quillmere.store.getState());
const mapCentre = (page) =>
  page.evaluate(() => {
    const m = window.quillmere.map().map;
    const c = m.getCenter();
    return { x: c.lng * 16, z: -c.lat * 16, zoom: m.getZoom() };
  });

// Runs in the page: the number of distinct opaque colours drawn in the canvases
// of a layer, or with `min` whether there are at least that many.
const layerColours = ({ cls, min }) => {
  const colours = new Set();
  for (const canvas of document.querySelectorAll(`.${cls} canvas`)) {
    const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 0; i < d.length; i += 4 * 7) if (d[i + 3] > 0) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
  }
  return min === undefined ? colours.size : colours.size >= min;
};

// Waits until a layer shows at least `min` colours (or the bound passes); the count then.
async function waitForColours(page, layer, min) {
  const cls = `qm-layer-${layer}`;
  await page.waitForFunction(layerColours, { cls, min }, { polling: 100 }).catch(() => {}); // the caller's assertion reports the count
  return page.evaluate(layerColours, { cls });
}

// Resolves once the page has drawn two more frames: work queued by what happened before has run.
const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Jumps through the coordinate fields and waits until the map is centred on block column x.
async function jumpTo(page, x, z) {
  await page.locator("#jump-x").fill(String(x));
  await page.locator("#jump-z").fill(String(z));
  await page.locator("#jump-z").press("Enter");
  await page.waitForFunction((bx) => Math.abs(window.quillmere.map().map.getCenter().lng * 16 - (bx + 0.5)) < 1, x);
}

// Surface tile requests as the page sent them ({ at, body }), and a tile's name in them.
const tileName = (t) => `${t.x},${t.y},${t.z}`;
const isRender = (req) => req.url().includes("/invoke/render_tile");

// Waits until a surface tile request is sent for which `done(renders)` holds (or one has been already).
async function waitForRenders(page, renders, done, what) {
  const deadline = Date.now() + WAIT_MS;
  while (!done(renders)) {
    const left = deadline - Date.now();
    if (left <= 0 || page.isClosed()) throw new Error(`${what}: not within ${WAIT_MS} ms`);
    // Listening before looking again: a request sent in between is not missed.
    const next = page.waitForEvent("request", { predicate: isRender, timeout: left });
    if (done(renders)) {
      next.catch(() => {});
      break;
    }
    await next.catch(() => {});
  }
}

/**
 * Waits until the surface layer has settled on the view centred on block (x, z) at `zoom`: the
 * map has stopped moving there, every tile on it has been asked for at least once and answered
 * (the layer is not loading), and no surface tile is queued or being rendered. An empty queue
 * alone says little: while the map still pans or zooms it is empty before the new view's tiles
 * are asked for, and tiles held back until the region list answers are asked for only then.
 * Answers the tiles of the view.
 */
async function waitForSurfaceSettled(page, renders, x, z, zoom) {
  for (;;) {
    const handle = await page.waitForFunction(
      ([bx, bz, zoom]) => {
        const view = window.quillmere.map();
        const m = view.map;
        const c = m.getCenter();
        const still =
          m.getZoom() === zoom &&
          !m._animatingZoom &&
          !m._panAnim?._inProgress &&
          Math.abs(c.lng * 16 - (bx + 0.5)) < 1 &&
          Math.abs(-c.lat * 16 - (bz + 0.5)) < 1;
        const layer = view.layer("surface");
        const q = window.quillmere.work.chunk;
        if (!still || !layer || layer.isLoading() || q.activeCount + q.pendingCount > 0) return null;
        const bounds = m.getPixelBounds();
        const edge = layer.getTileSize().x;
        return layer
          .visibleTiles()
          .filter((t) => t.z === zoom && (t.x + 1) * edge > bounds.min.x && t.x * edge < bounds.max.x && (t.y + 1) * edge > bounds.min.y && t.y * edge < bounds.max.y);
      },
      [x, z, zoom],
    );
    const tiles = await handle.jsonValue();
    const asked = (list) => {
      const names = new Set(list.map((r) => tileName({ x: r.body.tileX, y: r.body.tileY, z: r.body.zoom })));
      return tiles.every((t) => names.has(tileName(t)));
    };
    if (asked(renders)) return tiles;
    await waitForRenders(page, renders, asked, "every tile of the view is asked for");
  }
}

// Whether a tile's block square meets region (rx, rz).
const tileMeetsRegion = (t, rx, rz) => {
  const span = 128 * (16 / 2 ** t.z);
  return t.x * span < (rx + 1) * 512 && rx * 512 < (t.x + 1) * span && t.y * span < (rz + 1) * 512 && rz * 512 < (t.y + 1) * span;
};

describe("quillmere --serve", () => {
  servedSuite([served], [home], { timeoutMs: START_TIMEOUT_MS + WAIT_MS }, ([url], b) => {
    server = serverOf(url);
    browser = b;
  });

  test("the start screen shows the heading and the program's version", { timeout: TEST_MS }, async () => {
    const context = await newContext();
    try {
      const page = await context.newPage();
      const problems = [];
      page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
      page.on("console", (msg) => {
        if (msg.type() === "error") problems.push(`console error: ${msg.text()}`);
      });
      page.on("requestfailed", (req) => problems.push(`request failed: ${req.url()} ${req.failure()?.errorText}`));
      page.on("response", (res) => {
        if (res.status() >= 400) problems.push(`HTTP ${res.status()}: ${res.url()}`);
      });

      await page.goto(server.url, { waitUntil: "load" });
      assert.equal(await page.locator("h1").textContent(), "Quillmere");

      const tag = page.locator("#version-tag");
      await page
        .waitForFunction((text) => document.getElementById("version-tag")?.textContent === text, `v${VERSION}`)
        .catch(() => {}); // the assertion below reports what is shown instead
      assert.equal(await tag.textContent(), `v${VERSION}`);
      assert.ok(await tag.isVisible(), "the version tag is visible");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("requests without the token are refused", async () => {
    const refused = [
      ["GET", "/", {}],
      ["GET", "/version", {}],
      ["GET", "/events?client=e2e", {}],
      ["POST", "/invoke/get_mca_metrics", {}],
      ["GET", `/asset/${encodeURIComponent("/tmp/any.png")}`, {}],
      ["GET", "/version", { "X-Quillmere-Token": "0" + server.token }],
      ["GET", "/version", { Cookie: "qm_token=wrong" }],
    ];
    for (const [method, pathname, headers] of refused) {
      const res = await fetch(server.origin + pathname, {
        method,
        headers,
        body: method === "POST" ? "{}" : undefined,
        redirect: "manual",
      });
      await res.body?.cancel();
      assert.equal(res.status, 403, `${method} ${pathname} ${JSON.stringify(headers)}`);
    }

    // The same request with the token is answered, over either host name.
    const res = await fetch(server.origin + "/version", { headers: { "X-Quillmere-Token": server.token } });
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { name: "Quillmere", version: VERSION });
    const withToken = { "X-Quillmere-Token": server.token };
    assert.equal(await statusWithHost("/version", `localhost:${server.port}`, withToken), 200);
    assert.equal(await statusWithHost("/version", `evil.example:${server.port}`, withToken), 403);
    assert.equal(await statusWithHost("/version", `127.0.0.1:${server.port + 1}`, withToken), 403);
  });

  test("the page is sent with a strict Content-Security-Policy", async () => {
    const res = await fetch(server.origin + "/", { headers: { "X-Quillmere-Token": server.token } });
    await res.body?.cancel();
    assert.equal(res.status, 200);
    const csp = res.headers.get("content-security-policy") ?? "";
    for (const directive of ["default-src 'self'", "script-src 'self'", "object-src 'none'", "frame-ancestors 'none'"]) {
      assert.ok(csp.includes(directive), `CSP ${JSON.stringify(csp)} lacks ${directive}`);
    }
  });
  test("the start screen lists the saved worlds, names shown as text", { timeout: TEST_MS }, async () => {
    // However long the start took, the copy was saved a moment ago.
    touchWorldCopy();
    const touchedAt = Date.now();
    const { context, page, problems } = await openPage();
    try {
      assert.equal(await page.locator("#start-screen .lead").textContent(), "Select a world or browse for one elsewhere.");
      const names = await page.locator("button.saved-world .world-name").allTextContents();
      assert.deepEqual(names, ["Fixture World", MARKUP_NAME]);
      // The age is the copy's: "just now" within its first minute (a busy machine may take
      // longer than that to load the page), then whole minutes.
      const age = await page.locator("button.saved-world .world-age").first().textContent();
      const minutes = Math.floor((Date.now() - touchedAt) / 60_000);
      if (minutes === 0) assert.equal(age, "just now");
      else assert.ok(age === "just now" || (/^\d+m ago$/.test(age) && parseInt(age, 10) <= minutes), age);
      for (const label of ["Browse…", "Enter Seed Only"]) assert.ok(await page.getByRole("button", { name: label }).isVisible(), label);
      assert.equal(await page.locator(".drop-hint").textContent(), "Or drag-and-drop a level.dat here");
      // The markup in the folder name made no element.
      assert.equal(await page.locator("#app img").count(), 0);

      await page.getByRole("button", { name: "Enter Seed Only" }).click();
      assert.ok(await page.locator("#seed-input").isVisible());
      const versions = await page.locator(".seed-form select").first().locator("option").allTextContents();
      assert.deepEqual(versions, [
        "26.3",
        "26.2",
        "26.1",
        "1.21.4 – 1.21.11",
        "1.21.2 – 1.21.3",
        "1.21 – 1.21.1",
        "1.20 – 1.20.6",
        "1.19.3 – 1.19.4",
        "1.19 – 1.19.2",
        "1.18",
        "1.17",
        "1.16",
      ]);
      await page.getByRole("button", { name: "Back" }).click();
      assert.equal(await page.locator("button.saved-world").count(), 2);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a seed entered alone opens the map; the hot keys work", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "Hello");
      let s = await pageState(page);
      assert.equal(s.world.seedData.seed, "69609650");
      assert.equal(await page.locator("#world-title").textContent(), "Seed 69609650");
      assert.equal(await page.locator("#start-screen").count(), 0);

      const before = s.view;
      await page.locator("#map").click({ position: { x: 300, y: 300 } });
      for (const key of ["b", "h", "s"]) await page.keyboard.press(key);
      s = await pageState(page);
      assert.equal(s.view.showBiomes, !before.showBiomes, "B toggles biomes");
      assert.equal(s.view.hideWater, !before.hideWater, "H toggles hidden water");
      assert.equal(s.view.showSlimeChunks, !before.showSlimeChunks, "S toggles slime chunks");
      // D needs a world; a seed alone has no chunk data.
      await page.keyboard.press("d");
      assert.equal((await pageState(page)).view.showChunkData, before.showChunkData);
      await page.keyboard.press("g");
      assert.equal(await page.evaluate(() => document.activeElement?.id), "jump-x");
      // Typing in a field is not a shortcut.
      await page.keyboard.type("b");
      assert.equal((await pageState(page)).view.showBiomes, !before.showBiomes);

      // F3 opens the debug overlay with its sections.
      await page.keyboard.press("F3");
      assert.ok(await page.locator("#debug-overlay").isVisible());
      const sections = await page.locator("#debug-overlay h3").allTextContents();
      for (const name of ["Biome tiles", "Chunk tiles", "Queues", "Memory"]) assert.ok(sections.includes(name), name);
      await page.keyboard.press("F3");
      assert.ok(await page.locator("#debug-overlay").isHidden());

      // Escape closes the context menu.
      await page.locator("#map").click({ button: "right", position: { x: 400, y: 300 } });
      assert.ok(await page.locator("#context-menu").isVisible());
      await page.keyboard.press("Escape");
      assert.ok(await page.locator("#context-menu").isHidden());
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("slime chunks are painted from the program's answers", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "0");
      await page.getByRole("button", { name: "Slime Chunks" }).click();
      await page.waitForFunction(() => document.querySelectorAll(".qm-layer-slime canvas").length > 0);
      const colours = await waitForColours(page, "slime", 1);
      assert.ok(colours > 0, "slime chunks are drawn");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the coordinate jump moves the map and takes a pasted /tp command", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "42");
      await jumpTo(page, 1000, -2000);
      const c = await mapCentre(page);
      assert.ok(Math.abs(c.z - -1999.5) < 1, `centre z ${c.z}`);
      assert.ok(c.zoom >= 3);

      await page.locator("#jump-x").fill("");
      await page.locator("#jump-x").focus();
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData("text", "/tp @s 100 64 -200");
        document.getElementById("jump-x").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      });
      assert.equal(await page.locator("#jump-x").inputValue(), "100");
      assert.equal(await page.locator("#jump-z").inputValue(), "-200");
      await page.getByRole("button", { name: "Go" }).first().click();
      await page.waitForFunction(() => Math.abs(window.quillmere.map().map.getCenter().lng * 16 - 100.5) < 1);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the context menu offers its items for the bare map", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "42");
      await jumpTo(page, 160, -80);
      const box = await page.locator("#map").boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
      const menu = page.locator("#context-menu");
      assert.ok(await menu.isVisible());
      const items = await menu.locator(".menu-item > span:first-child").allTextContents();
      assert.deepEqual(items, ["Add pin", "Start route here", "Copy coords", "Copy /tp", "Nether coords", "Center here"]);
      const header = await menu.locator(".menu-header").textContent();
      const m = /^(-?\d+), (-?\d+)/.exec(header);
      assert.ok(m, header);
      const [x, z] = [Number(m[1]), Number(m[2])];
      assert.ok(Math.abs(x - 160) <= 1 && Math.abs(z + 80) <= 1, header);
      const hints = await menu.locator(".menu-hint").allTextContents();
      // With the seed's predicted surface height the copies carry it as y; without one, "~".
      const y = /^-?\d+, (-?\d+), -?\d+$/.exec(hints[0])?.[1];
      const copies = y === undefined ? [`${x}, ${z}`, `${x} ~ ${z}`] : [`${x}, ${y}, ${z}`, `${x} ${y} ${z}`];
      assert.deepEqual(hints, [...copies, `${Math.floor(x / 8)}, ${Math.floor(z / 8)}`]);

      await menu.getByText("Add pin").click();
      assert.ok(await menu.isHidden());
      const s = await pageState(page);
      assert.deepEqual(
        s.world.pins.map((p) => [p.x, p.z, p.label, p.dimension]),
        [[x, z, `${x}, ${z}`, "overworld"]],
      );
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the hover bar shows X and Z of the block under the pointer", { timeout: TEST_MS }, async () => {
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "42");
      await jumpTo(page, -300, 700);
      const box = await page.locator("#map").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const bar = page.locator("#hover-bar");
      await bar.waitFor({ state: "visible" });
      const text = await bar.textContent();
      const m = /X: (-?\d+).*Z: (-?\d+)/.exec(text);
      assert.ok(m, text);
      assert.ok(Math.abs(Number(m[1]) + 300) <= 1 && Math.abs(Number(m[2]) - 700) <= 1, text);
      await page.mouse.move(2, 2);
      await bar.waitFor({ state: "hidden" });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  const GENERATOR = ["zadidiva_setup_generator", { seedLow: 42, seedHigh: 0, mcVersion: 20, dimension: 0, flags: 0 }];
  const slotArgs = { slot: 0, seedLow: 42, seedHigh: 0, dimension: 0, worldFlags: 0, mcVersion: 20 };

  test("the hover bar names the biome of a seed", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, [GENERATOR, ["zadidiva_get_hover_biome", { ...slotArgs, x: 0, z: 0, mode: "surface" }]]))) return;
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "42", "MC_1_16");
      const box = await page.locator("#map").boundingBox();
      await page.mouse.move(box.x + box.width / 2 + 5, box.y + box.height / 2 + 5);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.querySelector("#hover-bar .biome")?.textContent);
      assert.ok((await page.locator("#hover-bar .biome").textContent()).length > 0);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("biome tiles are drawn for a seed", { timeout: TEST_MS }, async (t) => {
    const biomeTile = ["render_biome_tile", { ...slotArgs, dimension: "overworld", tileX: 0, tileY: 0, zoom: 0 }];
    if (!(await requireCommands(t, [GENERATOR, biomeTile]))) return;
    const { context, page, problems } = await openPage();
    try {
      await enterSeed(page, "42", "MC_1_16");
      const colours = await waitForColours(page, "biomes", 3);
      assert.ok(colours >= 3, `biome tiles show several biomes (${colours} colours)`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("opening the world shows surface tiles in world colours", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, TILE_COMMANDS))) return;
    const { context, page, problems } = await openPage();
    try {
      await openFixtureWorld(page);
      const s = await pageState(page);
      assert.equal(s.world.worldDir, worldCopy);
      assert.equal(s.world.selectedVersion, "MC_1_18");
      const colours = await waitForColours(page, "surface", 8);
      await page.screenshot({ path: path.join(home, "surface.png") });
      assert.ok(colours >= 8, `surface tiles show world colours (${colours} distinct colours)`);
      // The D key, and C for cave mode with its Y gauge (the world has a player position).
      await page.locator("#map").click({ position: { x: 300, y: 300 } });
      await page.keyboard.press("d");
      assert.equal((await pageState(page)).view.showChunkData, false);
      await page.keyboard.press("d");
      await page.evaluate(() => window.quillmere.map().map.setZoom(2, { animate: false }));
      await page.waitForFunction(() => window.quillmere.map().map.getZoom() === 2);
      await page.keyboard.press("c");
      assert.equal((await pageState(page)).view.caveMode, true);
      assert.ok(await page.locator("#y-gauge").isVisible());
      assert.equal((await mapCentre(page)).zoom, 7, "cave mode jumps into its zooms");
      await page.keyboard.press("c");
      assert.ok(await page.locator("#y-gauge").isHidden());
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("local difficulty is painted by the overlay workers", { timeout: TEST_MS }, async (t) => {
    const ld = ["get_local_difficulties", { worldDir: worldCopy, dimension: "overworld", cx0: 0, cz0: 0, cx1: 0, cz1: 0, gameDifficulty: 2, worldTime: 0 }];
    if (!(await requireCommands(t, [...WORLD_COMMANDS, ld]))) return;
    const { context, page, problems } = await openPage();
    try {
      await openFixtureWorld(page);
      await page.evaluate(() => window.quillmere.store.dispatch({ type: "TOGGLE_LOCAL_DIFFICULTY" }));
      const colours = await waitForColours(page, "localDifficulty", 1);
      assert.ok(colours > 0, "explored chunks are coloured by their local difficulty");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("the hover bar names the block of the world", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, [...WORLD_COMMANDS, ["get_block_at", { ...tileArgs, blockX: 0, blockZ: 0, gameDifficulty: null, worldTime: null }]]))) return;
    const { context, page, problems } = await openPage();
    try {
      await openFixtureWorld(page);
      await page.evaluate(() => window.quillmere.map().map.setZoom(7));
      const box = await page.locator("#map").boundingBox();
      await page.mouse.move(box.x + box.width / 2 + 5, box.y + box.height / 2 + 5);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.querySelector("#hover-bar .block")?.textContent);
      assert.match(await page.locator("#hover-bar").textContent(), /X: -?\d+Y: -?\d+ ↑Z: -?\d+/);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("a region file rewritten by the game is rendered again", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, TILE_COMMANDS))) return;
    const { context, page, problems } = await openPage();
    try {
      const renders = [];
      page.on("request", (req) => {
        if (isRender(req)) renders.push({ at: Date.now(), body: req.postDataJSON() });
      });
      await openFixtureWorld(page);
      await page.evaluate(() => window.quillmere.map().flyToBlock(64, 64, 4));
      // The first renders are through: the view has settled and every tile on it has answered.
      const view = await waitForSurfaceSettled(page, renders, 64, 64, 4);
      const rewrittenAt = Date.now();
      const file = path.join(worldCopy, "region", "r.0.0.mca");
      writeFileSync(file, readFileSync(file));
      // The watch reports the region after its 5-second debounce; the page then renders its tiles again.
      await page.waitForFunction(() => window.quillmere.store.getState().world.changedRegions.length > 0);
      const s = await pageState(page);
      assert.deepEqual(s.world.changedRegions, [[0, 0]]);
      const name = (b) => tileName({ x: b.tileX, y: b.tileY, z: b.zoom });
      const inRegion = view.filter((tile) => tileMeetsRegion(tile, 0, 0)).map(tileName);
      assert.ok(inRegion.length > 0, `the view ${JSON.stringify(view)} shows region (0, 0)`);
      const againOf = (list) => list.filter((r) => r.at > rewrittenAt);
      await waitForRenders(
        page,
        renders,
        (list) => {
          const again = new Set(againOf(list).map((r) => name(r.body)));
          return inRegion.every((n) => again.has(n));
        },
        "every tile of region (0, 0) on the map is requested again",
      );
      // Whatever the change asked for has been rendered before the requests are looked at.
      await waitForSurfaceSettled(page, renders, 64, 64, 4);
      const again = againOf(renders);
      assert.ok(again.length > 0, "tiles of region (0, 0) are requested again");
      const outside = again.filter((r) => !tileMeetsRegion({ x: r.body.tileX, y: r.body.tileY, z: r.body.zoom }, 0, 0));
      assert.deepEqual(outside.map((r) => r.body), [], "no tile outside region (0, 0) is requested again");
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  test("level.dat saved by the game updates the world summary, or shows the reader's error", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, WORLD_COMMANDS))) return;
    const { context, page, problems } = await openPage();
    const levelDat = path.join(worldCopy, "level.dat");
    const original = readFileSync(levelDat);
    try {
      await openFixtureWorld(page);
      const before = await page.locator("#world-title").textContent();
      // The game replaces level.dat by renaming a new file over it.
      writeFileSync(levelDat + "_new", levelDatNamed("Renamed World"));
      renameSync(levelDat + "_new", levelDat);
      await page.waitForFunction(() => document.getElementById("world-title")?.textContent === "Renamed World");
      assert.notEqual(before, "Renamed World");

      writeFileSync(levelDat, Buffer.from("not a level.dat"));
      // Read while shown: the banner closes by itself 8 seconds after the error.
      const shown = await page.waitForFunction(() => {
        const banner = document.getElementById("error-banner");
        return banner && !banner.hidden && banner.querySelector(".error-text")?.textContent;
      });
      assert.ok((await shown.jsonValue()).length > 0);
      assert.deepEqual(problems, []);
    } finally {
      writeFileSync(levelDat, original);
      await context.close();
    }
  });

  test("a summary sent by the watch of the world open before is not taken for the world opened next", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, WORLD_COMMANDS))) return;
    const { context, page, problems } = await openPage();
    const levelDat = path.join(worldCopy, "level.dat");
    const original = readFileSync(levelDat);
    try {
      await openFixtureWorld(page);
      // The next watch_world is held back: until it reaches the program, the Fixture World is still watched.
      let holdWatch;
      const watchHeld = new Promise((resolve) => (holdWatch = resolve));
      await page.route("**/invoke/watch_world?**", (route) => holdWatch(route));
      await page.locator('#rail .rail-button[data-panel="world"]').click();
      await page.locator("#rail-panel .world-saves .saved-world", { hasText: MARKUP_NAME }).click();
      await page.waitForFunction((name) => document.getElementById("world-title")?.textContent === name, MARKUP_NAME);
      const releaseWatch = await watchHeld;
      // A stream of the page's own that sees the old watch's report go out.
      await page.evaluate(
        () =>
          new Promise((ready) => {
            const probe = new EventSource(`/events?client=probe-${Date.now()}`);
            window.savedMeanwhile = new Promise((seen) =>
              probe.addEventListener("seed:changed", (ev) => {
                if (JSON.parse(ev.data).levelName !== "Saved Meanwhile") return;
                probe.close();
                seen();
              }),
            );
            probe.addEventListener("ready", () => ready());
          }),
      );
      writeFileSync(levelDat + "_new", levelDatNamed("Saved Meanwhile"));
      renameSync(levelDat + "_new", levelDat);
      await page.evaluate(() => window.savedMeanwhile);
      await releaseWatch.continue();
      // The answer comes behind every report of the old watch.
      await page.evaluate(() => window.quillmere.watched());
      const s = await pageState(page);
      assert.equal(s.world.seedData.levelName, MARKUP_NAME);
      assert.equal(await page.locator("#world-title").textContent(), MARKUP_NAME);
      assert.deepEqual(problems, []);
    } finally {
      writeFileSync(levelDat, original);
      await page.unroute("**/invoke/watch_world?**").catch(() => {});
      await context.close();
    }
  });

  test("another client's watch of another world gives its summary to no page of this world, which says its world is no longer watched and takes the watch back", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, WORLD_COMMANDS))) return;
    const { context, page, problems } = await openPage();
    const levelDat = path.join(worldCopy, "level.dat");
    const original = readFileSync(levelDat);
    // Another world, outside the saves: only its level.dat, with a name of its own.
    const otherLevelDat = path.join(mkdtempSync(path.join(home, "other-world-")), "level.dat");
    writeFileSync(otherLevelDat, levelDatNamed("Other World"));
    try {
      await openFixtureWorld(page);
      const title = await page.locator("#world-title").textContent();
      const notice = page.locator("#watch-notice");
      assert.equal(await notice.isVisible(), false);

      // A script (or a second page) has the program watch the other world: it keeps one watch.
      const reply = await invokeDirect("watch_world", { levelDatPath: otherLevelDat });
      assert.equal(reply.ok, true, JSON.stringify(reply));
      await notice.waitFor({ state: "visible" });
      assert.match(await notice.textContent(), /no longer watched/);

      // A stream of the page's own that sees the other world's report go out.
      await page.evaluate(
        () =>
          new Promise((ready) => {
            const probe = new EventSource(`/events?client=probe-${Date.now()}`);
            window.savedElsewhere = new Promise((seen) =>
              probe.addEventListener("seed:changed", (ev) => {
                if (JSON.parse(ev.data).levelName !== "Saved Elsewhere") return;
                probe.close();
                seen();
              }),
            );
            probe.addEventListener("ready", () => ready());
          }),
      );
      writeFileSync(otherLevelDat + "_new", levelDatNamed("Saved Elsewhere"));
      renameSync(otherLevelDat + "_new", otherLevelDat);
      await page.evaluate(() => window.savedElsewhere);

      // Taking the watch back: the answer reaches the page behind every report of the other world's watch.
      await notice.getByRole("button", { name: "Watch again" }).click();
      await page.evaluate(() => window.quillmere.watched());
      await notice.waitFor({ state: "hidden" });
      assert.equal((await pageState(page)).world.seedData.levelName, title);
      assert.equal(await page.locator("#world-title").textContent(), title);

      // The page's own world is watched again: its next save reaches the page.
      writeFileSync(levelDat + "_new", levelDatNamed("Renamed Again"));
      renameSync(levelDat + "_new", levelDat);
      await page.waitForFunction(() => document.getElementById("world-title")?.textContent === "Renamed Again");
      assert.deepEqual(problems, []);
    } finally {
      writeFileSync(levelDat, original);
      await context.close();
    }
  });

  test("a level name holding markup is shown as text and runs nothing", { timeout: TEST_MS }, async (t) => {
    if (!(await requireCommands(t, WORLD_COMMANDS))) return;
    const { context, page, problems } = await openPage();
    try {
      await page.locator("button.saved-world", { hasText: MARKUP_NAME }).click();
      await page.locator("#world-title").waitFor();
      assert.equal(await page.locator("#world-title").textContent(), MARKUP_NAME);
      // An error text from the program is shown the same way.
      await page.evaluate((name) => window.quillmere.store.dispatch({ type: "SET_ERROR", error: name }), MARKUP_NAME);
      assert.equal(await page.locator("#error-banner .error-text").textContent(), MARKUP_NAME);
      assert.equal(await page.locator("#app img").count(), 0);
      // Anything the markup could have started has had its turn by now.
      await nextFrames(page);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });
});

