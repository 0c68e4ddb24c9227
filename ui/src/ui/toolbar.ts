// The toolbar above the map: dimensions, layer toggles, player buttons, the
// coordinate jump, the zoom track and the day/night bar.

import type { DataSource } from "../data/source";
import { dimensionOfGameId } from "../data/types";
import { button, el } from "../lib/dom";
import { drawDayNight } from "../lib/daynight";
import { crossDimensionBlock, readBlockCoord } from "../lib/coords";
import { pastedCoords } from "../lib/format";
import { blockAtLatLng } from "../lib/tiles";
import { isAtLeast118 } from "../lib/versions";
import type { MapView } from "../map/map-view";
import { EXTREME_MIN_ZOOM, MAX_ZOOM, MIN_ZOOM } from "../map/zoom";
import { localPlayer } from "../state/local-player";
import { caveZoomMin, playerPositionIn } from "../state/selectors";
import { EXTREME_ZOOM_HINT } from "../state/reducers";
import type { Store } from "../state/store";
import type { PageState } from "../state/types";
import { unavailableReason } from "./layer-availability";
import { zoomPreviewText, zoomToApply } from "./zoom-preview";

const DIMENSIONS: [string, string][] = [
  ["overworld", "Overworld"],
  ["nether", "Nether"],
  ["end", "The End"],
];

export interface Toolbar {
  element: HTMLElement;
  focusJump(): void;
  closeFlyouts(): void;
}

/**
 * Gives a button every label it can show, stacked in one place, so that it is
 * as wide as its longest label and the toolbar does not reflow when the label
 * changes; the answer shows one of them. Hidden labels are not read out.
 */
function stableLabel(b: HTMLButtonElement, labels: string[]): (label: string) => void {
  const spans = labels.map((text) => el("span", { class: "label-variant", text }));
  b.replaceChildren(...spans);
  b.classList.add("stable-label");
  return (label) => {
    const shown = spans.find((sp) => sp.textContent === label) ?? spans[0];
    if (shown.textContent !== label) shown.textContent = label;
    for (const sp of spans) sp.classList.toggle("on", sp === shown);
  };
}

function gridLabel(s: PageState): string {
  const { showRegionGrid: r, showChunkGrid: c } = s.view;
  return r && c ? "Grids · Region+Chunk" : r ? "Grids · Region" : c ? "Grids · Chunk" : "Grids";
}

export function mountToolbar(parent: HTMLElement, view: MapView, source: DataSource, store: Store): Toolbar {
  const bar = el("div", { class: "toolbar", attrs: { id: "toolbar", role: "toolbar" } });
  const dispatch = store.dispatch;
  let openFlyout: HTMLElement | null = null;
  const closeFlyouts = () => {
    if (openFlyout) openFlyout.hidden = true;
    openFlyout = null;
  };

  // 1. dimensions
  const dimButtons = DIMENSIONS.map(([id, label]) =>
    button(label, () => view.switchDimension(id), { class: "dim", attrs: { "data-dimension": id } }),
  );

  // 2. toggles, with their flyouts
  const biomes = button("Biomes", () => dispatch({ type: "TOGGLE_BIOMES" }), { class: "toggle", title: "Toggle biome map (B)", attrs: { id: "toggle-biomes" } });
  const undergroundMode = button("Underground", () => dispatch({ type: "SET_BIOME_MODE", mode: "underground" }));
  const biomeFly = el("div", { class: "flyout" }, [button("Surface", () => dispatch({ type: "SET_BIOME_MODE", mode: "surface" })), undergroundMode]);
  biomeFly.hidden = true;
  const biomeMore = button("▾", (ev) => toggleFlyout(biomeFly, ev), { class: "more", title: "Biome mode" });

  const chunk = button("Chunk Data", () => dispatch({ type: "TOGGLE_CHUNK_DATA" }), {
    class: "toggle",
    title: "Toggle explored-world data: region outlines at low zoom, real block colors up close (D)",
    attrs: { id: "toggle-chunk-data" },
  });
  const caveBox = el("input", { attrs: { type: "checkbox", id: "cave-mode" } });
  caveBox.addEventListener("change", () => dispatch({ type: "TOGGLE_CAVE_MODE" }));
  const caveLabel = el("label", {}, [caveBox, " Cave Mode"]);
  const chunkFly = el("div", { class: "flyout" }, [caveLabel]);
  chunkFly.hidden = true;
  const chunkMore = button("▾", (ev) => toggleFlyout(chunkFly, ev), { class: "more", title: "Chunk data options" });

  const slime = button("Slime Chunks", () => dispatch({ type: "TOGGLE_SLIME_CHUNKS" }), { class: "toggle", title: "Toggle slime chunks (S)", attrs: { id: "toggle-slime" } });
  const ore = button("Ore Veins", () => dispatch({ type: "TOGGLE_ORE_VEINS" }), { class: "toggle", title: "Toggle ore vein overlay (V)", attrs: { id: "toggle-ore-veins" } });
  const routes = button("Routes", () => dispatch({ type: "RULER_TOGGLE" }), { class: "toggle", title: "Plan multi-leg routes with travel times (R)", attrs: { id: "toggle-routes" } });
  const grids = button("Grids", () => cycleGrids(), { class: "toggle", title: "Cycle grid overlay: Region → Chunk → Region+Chunk → off", attrs: { id: "toggle-grids" } });

  function cycleGrids(): void {
    const { showRegionGrid: r, showChunkGrid: c } = store.getState().view;
    // off → region → chunk → both → off
    if (!r && !c) dispatch({ type: "TOGGLE_REGION_GRID" });
    else if (r && !c) {
      dispatch({ type: "TOGGLE_REGION_GRID" });
      dispatch({ type: "TOGGLE_CHUNK_GRID" });
    } else if (!r && c) dispatch({ type: "TOGGLE_REGION_GRID" });
    else {
      dispatch({ type: "TOGGLE_REGION_GRID" });
      dispatch({ type: "TOGGLE_CHUNK_GRID" });
    }
  }

  function toggleFlyout(fly: HTMLElement, ev: Event): void {
    ev.stopPropagation();
    const wasOpen = !fly.hidden;
    closeFlyouts();
    if (!wasOpen) {
      fly.hidden = false;
      openFlyout = fly;
    }
  }
  document.addEventListener("pointerdown", (ev) => {
    if (openFlyout && !(ev.target instanceof Node && (openFlyout.contains(ev.target) || openFlyout.parentElement?.contains(ev.target)))) closeFlyouts();
  });

  // 3. player buttons
  const centre = button("Player", () => view.flyToPlayer(), { class: "player", attrs: { id: "player-centre" } });
  const follow = button("Follow", () => dispatch({ type: "TOGGLE_FOLLOW_PLAYER" }), { class: "player", attrs: { id: "player-follow" } });
  const switchDim = button("", () => {
    const s = store.getState();
    const dim = dimensionOfGameId(localPlayer(s.world.seedData)?.dimension);
    if (!dim) return;
    dispatch({ type: "SET_DIMENSION", dimension: dim });
    view.flyToPlayer();
  }, { class: "player" });
  const stopFollowing = () => {
    if (store.getState().world.followPlayer) dispatch({ type: "SET_FOLLOW_PLAYER", value: false });
  };
  view.map.on("dragstart", stopFollowing);
  view.map.getContainer().addEventListener("wheel", stopFollowing, { passive: true });

  // 4. coordinate jump
  const jx = el("input", { class: "jump-field", attrs: { type: "text", inputmode: "numeric", placeholder: "X", "aria-label": "X", id: "jump-x" } });
  const jz = el("input", { class: "jump-field", attrs: { type: "text", inputmode: "numeric", placeholder: "Z", "aria-label": "Z", id: "jump-z" } });
  const jumpMessage = el("div", { class: "field-message jump-message", attrs: { id: "jump-message", role: "status" } });
  jumpMessage.hidden = true;
  const showJumpError = (text: string | null, field: HTMLInputElement | null = null) => {
    jumpMessage.textContent = text ?? "";
    jumpMessage.hidden = text === null;
    for (const f of [jx, jz]) f.toggleAttribute("aria-invalid", f === field);
    if (field) field.setAttribute("aria-invalid", "true");
  };
  /** The typed block, or null after saying next to the fields what is wrong. */
  const readJump = (): { x: number; z: number } | null => {
    const x = readBlockCoord(jx.value, "X");
    if ("error" in x) {
      showJumpError(x.error, jx);
      return null;
    }
    const z = readBlockCoord(jz.value, "Z");
    if ("error" in z) {
      showJumpError(z.error, jz);
      return null;
    }
    showJumpError(null);
    return { x: x.value, z: z.value };
  };
  const go = () => {
    const p = readJump();
    if (p) view.jumpToBlock(p.x, p.z, Math.max(view.map.getZoom(), 3));
  };
  for (const f of [jx, jz]) {
    f.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") go();
    });
    f.addEventListener("input", () => showJumpError(null));
    f.addEventListener("paste", (ev) => {
      const text = ev.clipboardData?.getData("text") ?? "";
      const p = pastedCoords(text);
      if (!p) return;
      ev.preventDefault();
      jx.value = String(p.x);
      jz.value = String(p.z);
      showJumpError(null);
    });
  }
  const goButton = button("Go", go, { attrs: { id: "jump-go" } });
  // The other dimension's block under the map's centre: the map goes there and the fields show it.
  const crossDim = button("", () => {
    const s = store.getState();
    const toNether = s.world.dimension === "overworld";
    if (!toNether && s.world.dimension !== "nether") return;
    const c = view.map.getCenter();
    const here = blockAtLatLng(c.lat, c.lng);
    const there = crossDimensionBlock(here.x, here.z, toNether);
    jx.value = String(there.x);
    jz.value = String(there.z);
    showJumpError(null);
    const zoom = view.map.getZoom();
    dispatch({ type: "SET_DIMENSION", dimension: toNether ? "nether" : "overworld" });
    view.flyToBlock(there.x, there.z, zoom);
  }, { attrs: { id: "jump-cross" } });
  const jump = el("div", { class: "jump", title: 'Jump to coordinates — paste "X, Z" or a /tp command' }, [jx, jz, goButton, crossDim, jumpMessage]);

  // 5. zoom track
  const dots: HTMLButtonElement[] = [];
  for (let z = MIN_ZOOM; z <= MAX_ZOOM; z++) {
    dots.push(button("", () => view.map.setZoom(z), { class: "zoom-dot", title: `Zoom ${z > 0 ? "+" : ""}${z}` }));
  }
  const zoomValue = button("", () => toggleFlyout(zoomBox, new Event("x")), { class: "zoom-value", attrs: { id: "zoom-value" } });
  const zoomField = el("input", { attrs: { type: "number", min: String(EXTREME_MIN_ZOOM), max: String(MAX_ZOOM), step: "1", "aria-label": "Zoom to" } });
  const preview = el("div", { class: "zoom-preview" });
  const below = el("div", { class: "zoom-below", text: "Below the normal range — biome colors only, one-off until you zoom back in." });
  const zoomGo = () => {
    const z = zoomToApply(zoomField.value);
    if (z === null) return;
    closeFlyouts();
    view.zoomTo(z);
  };
  zoomField.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter") zoomGo();
  });
  zoomField.addEventListener("input", () => updatePreview());
  const zoomBox = el("div", { class: "flyout zoom-box" }, [el("div", { text: "Zoom to" }), zoomField, button("Go", zoomGo), preview, below]);
  zoomBox.hidden = true;
  function updatePreview(): void {
    // The preview and the note describe the zoom that Go applies, not the raw number typed.
    const z = zoomToApply(zoomField.value);
    below.hidden = !(z !== null && z < MIN_ZOOM);
    if (z === null) {
      preview.textContent = "Preview unavailable";
      return;
    }
    const size = view.map.getSize();
    preview.textContent = zoomPreviewText(z, size.x, size.y);
  }
  const hintDot = el("span", { class: "hint-dot" });
  const zoomTrack = el("div", { class: "zoom-track" }, [el("span", { text: "Zoom" }), ...dots, el("span", { class: "zoom-value-wrap" }, [zoomValue, hintDot, zoomBox])]);

  // 6. day/night bar
  const sky = el("canvas", { class: "day-night", attrs: { width: "120", height: "24", id: "day-night" } });

  const title = el("span", { class: "world-title", attrs: { id: "world-title" } });
  const playerBox = el("div", { class: "player-buttons" }, [centre, follow, switchDim]);
  bar.append(
    title,
    el("div", { class: "group dims" }, dimButtons),
    el("div", { class: "group toggles" }, [
      el("span", { class: "with-flyout" }, [biomes, biomeMore, biomeFly]),
      el("span", { class: "with-flyout" }, [chunk, chunkMore, chunkFly]),
      slime,
      ore,
      routes,
      grids,
    ]),
    playerBox,
    jump,
    zoomTrack,
    sky,
  );
  parent.append(bar);

  const names: Record<string, string> = Object.fromEntries(DIMENSIONS);
  const biomesLabel = stableLabel(biomes, ["Biomes", "Biomes · Surface", "Biomes · Underground"]);
  const chunkLabel = stableLabel(chunk, ["Chunk Data", "Chunk Data · Cave Mode"]);
  const gridsLabel = stableLabel(grids, ["Grids", "Grids · Region", "Grids · Chunk", "Grids · Region+Chunk"]);
  const crossLabel = stableLabel(crossDim, ["→ Nether", "→ Overworld"]);

  function update(s: PageState): void {
    const w = s.world;
    const v = s.view;
    const bedrock = w.seedData?.edition === "bedrock";
    const hasWorld = w.levelDatPath !== null;
    const overworld = w.dimension === "overworld";
    // The world's own name, as text.
    const d = w.seedData;
    title.textContent = d ? d.levelName || (w.worldDir ? w.worldDir.split(/[\\/]/).pop() || w.worldDir : `Seed ${d.seed}`) : "";
    title.title = w.levelDatPath ?? "";
    for (const b of dimButtons) b.classList.toggle("active", b.dataset.dimension === w.dimension);

    biomes.hidden = bedrock;
    biomeMore.hidden = bedrock || !(overworld && isAtLeast118(w.selectedVersion) && v.showBiomes);
    if (biomeMore.hidden && openFlyout === biomeFly) closeFlyouts();
    biomesLabel(!biomeMore.hidden ? `Biomes · ${v.biomeMode === "underground" ? "Underground" : "Surface"}` : "Biomes");
    biomes.classList.toggle("active", v.showBiomes);

    chunk.hidden = !hasWorld;
    chunkMore.hidden = !hasWorld || !v.showChunkData;
    chunkLabel(v.caveMode ? "Chunk Data · Cave Mode" : "Chunk Data");
    chunk.classList.toggle("active", v.showChunkData);
    const undergroundOff = unavailableReason(source, s, "underground");
    undergroundMode.disabled = undergroundOff !== null;
    undergroundMode.title = undergroundOff ?? "";
    const caveOff = unavailableReason(source, s, "cave");
    caveBox.checked = v.caveMode;
    caveBox.disabled = caveOff !== null;
    caveLabel.title = caveOff ?? "";

    slime.hidden = !overworld || bedrock;
    slime.classList.toggle("active", v.showSlimeChunks);
    ore.hidden = !overworld || bedrock || !isAtLeast118(w.selectedVersion);
    ore.classList.toggle("active", v.showOreVeins);
    const oreOff = unavailableReason(source, s, "oreVeins");
    ore.disabled = oreOff !== null;
    ore.title = oreOff ?? "Toggle ore vein overlay (V)";
    routes.classList.toggle("active", v.rulerActive);
    gridsLabel(gridLabel(s));
    grids.classList.toggle("active", v.showChunkGrid || v.showRegionGrid);

    const pos = playerPositionIn(s);
    const player = localPlayer(w.seedData);
    const pdim = dimensionOfGameId(player?.dimension);
    centre.hidden = follow.hidden = pos === null;
    if (pos) {
      centre.title = pos.projected ? `Center on projected position (${pos.projected})` : "Center on player";
      follow.title = w.followPlayer ? "Following — click to stop" : pos.projected ? `Follow projected position (${pos.projected})` : "Follow player";
      follow.classList.toggle("active", w.followPlayer);
    }
    switchDim.hidden = pos !== null || pdim === null || player === null;
    if (!switchDim.hidden && pdim) {
      switchDim.textContent = `→ ${names[pdim]}`;
      switchDim.title = `Switch to ${names[pdim]} and center on player`;
    }

    crossDim.hidden = !(w.dimension === "overworld" || w.dimension === "nether");
    crossLabel(w.dimension === "overworld" ? "→ Nether" : "→ Overworld");

    const zoom = v.zoom;
    const caveMin = caveZoomMin(s);
    dots.forEach((d, i) => {
      const z = MIN_ZOOM + i;
      d.classList.toggle("current", z === zoom);
      d.dataset.zone = v.caveMode && z >= caveMin ? "cave" : z >= v.chunkDataMinZoom ? "chunk" : "biome";
    });
    zoomTrack.title = v.caveMode ? `Cave mode: zoom ${caveMin}–${MAX_ZOOM}` : `Biome colors below zoom ${v.chunkDataMinZoom}, chunk data at or above`;
    zoomValue.textContent = zoom > 0 ? `+${zoom}` : String(zoom);
    hintDot.hidden = s.hints.seen.includes(EXTREME_ZOOM_HINT) || s.hints.actionCount < 25;

    const dayTime = w.seedData?.dayTime;
    sky.hidden = dayTime == null;
    if (dayTime != null) {
      const ctx = sky.getContext("2d");
      if (ctx) drawDayNight(ctx, dayTime, sky.width, sky.height);
    }
  }

  // The jump fields hold places of the world they were typed for: another world or seed starts them empty.
  const clearJump = () => {
    jx.value = "";
    jz.value = "";
    showJumpError(null);
  };
  store.subscribe((s, prev) => {
    if (s.world.levelDatPath !== prev.world.levelDatPath || s.world.seedData?.seed !== prev.world.seedData?.seed) clearJump();
    update(s);
  });
  update(store.getState());

  return {
    element: bar,
    // With its text selected, so that what is typed replaces it.
    focusJump: () => {
      jx.focus();
      jx.select();
    },
    closeFlyouts,
  };
}
