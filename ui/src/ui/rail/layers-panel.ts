// The Layers panel: a switch per map layer with its hot key and explanation,
// the opacity sliders, the biome mode, the ore choices with their zoom hints,
// the grid and reference layers, and "Reset" (every view setting back to its
// default).

import { button, el } from "../../lib/dom";
import { ORE_KIND_TABLE } from "../../map/overlay-paint";
import type { Action } from "../../state/reducers";
import type { PageState, ViewSettings } from "../../state/types";
import { unavailableReason, type LayerControl } from "../layer-availability";
import type { PanelHandle, RailContext } from "./context";
import { Binder, checkRow, dynamic, opacityRow, section } from "./widgets";

/** Zooms from which the ore layers draw. */
export const ORE_VEIN_MIN_ZOOM = 5;
export const ORE_DEPOSIT_MIN_ZOOM = 3;

export type ZoomHintState = "visible" | "blocked" | "off";

/** A layer's zoom hint: visible (on, zoom reached), blocked (on, below the zoom) or off. */
export function zoomHintState(on: boolean, zoom: number, minZoom: number): ZoomHintState {
  if (!on) return "off";
  return zoom >= minZoom ? "visible" : "blocked";
}

const HINT_TITLES: Record<ZoomHintState, string> = {
  visible: "Visible at this zoom",
  blocked: "Zoom in to see this layer",
  off: "Layer off",
};

function zoomHint(binder: Binder, minZoom: number, on: (s: PageState) => boolean): HTMLElement {
  const hint = el("span", { class: "rail-zoom-hint", text: `zoom ≥ ${minZoom}` });
  binder.on((s) => {
    const state = zoomHintState(on(s), s.view.zoom, minZoom);
    hint.dataset.state = state;
    hint.title = HINT_TITLES[state];
  });
  return hint;
}

export function mountLayersPanel(ctx: RailContext): PanelHandle {
  const { store } = ctx;
  const dispatch = (a: Action) => store.dispatch(a);
  const binder = new Binder();
  const v = (s: PageState) => s.view;
  const toggle = (type: Action["type"]) => () => dispatch({ type } as Action);
  const sw = (label: string, field: keyof ViewSettings, type: Action["type"], extra: { hotkey?: string; info?: string; control?: LayerControl } = {}) => {
    const { control, ...rest } = extra;
    // A control whose layer cannot be shown now is disabled, with the reason as its tooltip.
    const why = (s: PageState) => (control ? unavailableReason(ctx.source, s, control) : null);
    // It also shows as off: its layer draws nothing, whatever the setting.
    return checkRow(binder, label, {
      checked: (s) => Boolean(v(s)[field]) && why(s) === null,
      onChange: toggle(type),
      name: field,
      disabled: (s) => why(s) !== null,
      disabledTitle: why,
      ...rest,
    });
  };
  const sub = (...rows: (Node | null)[]) => el("div", { class: "rail-sub" }, rows);

  const biomeMode = el("div", { class: "rail-choice", attrs: { role: "radiogroup", "aria-label": "Biome mode" } });
  for (const [mode, label] of [
    ["surface", "Surface"],
    ["underground", "Underground"],
  ] as const) {
    const b = button(label, () => dispatch({ type: "SET_BIOME_MODE", mode }), { attrs: { role: "radio" } });
    binder.on((s) => {
      const on = s.view.biomeMode === mode;
      b.classList.toggle("active", on);
      b.setAttribute("aria-checked", String(on));
      const why = unavailableReason(ctx.source, s, mode === "underground" ? "underground" : "biomes");
      b.disabled = why !== null;
      if (why !== null) b.title = why;
      else b.removeAttribute("title");
    });
    biomeMode.append(b);
  }

  const oreKinds = dynamic(
    binder,
    el("div", { class: "rail-ore-kinds" }),
    (s) => s.world.dimension,
    (s) =>
      ORE_KIND_TABLE.filter((k) => k.dimension === s.world.dimension).map((k) =>
        checkRow(binder, k.label, {
          kind: "check",
          name: `ore-${k.id}`,
          checked: (st) => st.view.oreFeatureTypes.includes(k.id),
          onChange: (on) => {
            const types = store.getState().view.oreFeatureTypes.filter((t) => t !== k.id);
            dispatch({ type: "SET_ORE_FEATURE_TYPES", types: on ? [...types, k.id] : types });
          },
        }),
      ),
  );

  const element = el("div", { class: "rail-panel-body layers-panel" }, [
    el("div", { class: "rail-panel-actions" }, [button("Reset", () => dispatch({ type: "RESET_OVERLAYS" }), { title: "Restore every layer setting to its default" })]),
    section("Surface", [
      sw("Chunk Data", "showChunkData", "TOGGLE_CHUNK_DATA", {
        hotkey: "D",
        info: "Your explored world: ghosted region outlines at low zoom, real block colors once past the chunk-data zoom threshold (see Settings)",
      }),
      sub(
        sw("Hide Water", "hideWater", "TOGGLE_HIDE_WATER", { hotkey: "H", control: "hideWater" }),
        sw("Cave Mode", "caveMode", "TOGGLE_CAVE_MODE", { hotkey: "C", control: "cave" }),
        opacityRow(binder, (s) => s.view.chunkOpacity, (value) => dispatch({ type: "SET_CHUNK_OPACITY", value })),
      ),
      sw("Biomes", "showBiomes", "TOGGLE_BIOMES", { hotkey: "B", control: "biomes", info: "Seed-derived biome colors via zadidiva — no world file needed" }),
      sub(biomeMode, opacityRow(binder, (s) => s.view.biomeOpacity, (value) => dispatch({ type: "SET_BIOME_OPACITY", value }))),
    ]),
    section("Underground", [
      sw("Slime Chunks", "showSlimeChunks", "TOGGLE_SLIME_CHUNKS", { hotkey: "S", control: "slime", info: "Highlights the chunks where slimes can spawn naturally in overworld caves" }),
      sub(opacityRow(binder, (s) => s.view.slimeOpacity, (value) => dispatch({ type: "SET_SLIME_OPACITY", value }))),
      el("div", { class: "rail-row-with-hint" }, [
        sw("Ore Veins", "showOreVeins", "TOGGLE_ORE_VEINS", {
          hotkey: "V",
          control: "oreVeins",
          info: `Copper (orange) and iron (gray) ore veins — overworld only, 1.18+. Per-column footprint, requires zoom ≥ ${ORE_VEIN_MIN_ZOOM}`,
        }),
        zoomHint(binder, ORE_VEIN_MIN_ZOOM, (s) => s.view.showOreVeins),
      ]),
      sub(
        checkRow(binder, "Copper", { kind: "check", name: "showCopperVeins", checked: (s) => s.view.showCopperVeins, onChange: toggle("TOGGLE_COPPER_VEINS") }),
        checkRow(binder, "Iron", { kind: "check", name: "showIronVeins", checked: (s) => s.view.showIronVeins, onChange: toggle("TOGGLE_IRON_VEINS") }),
        opacityRow(binder, (s) => s.view.oreOpacity, (value) => dispatch({ type: "SET_ORE_OPACITY", value })),
      ),
      el("div", { class: "rail-row-with-hint" }, [
        sw("Ore Deposits", "showOreFeatures", "TOGGLE_ORE_FEATURES", {
          control: "oreFeatures",
          info: `Individual ore blobs from worldgen — overworld ores and nether ancient debris, 1.18+, requires zoom ≥ ${ORE_DEPOSIT_MIN_ZOOM}`,
        }),
        zoomHint(binder, ORE_DEPOSIT_MIN_ZOOM, (s) => s.view.showOreFeatures),
      ]),
      sub(oreKinds, opacityRow(binder, (s) => s.view.oreOpacity, (value) => dispatch({ type: "SET_ORE_OPACITY", value }))),
      sw("Caves & Ravines", "showCarvers", "TOGGLE_CARVERS", { control: "carvers", info: "Carver coverage — overworld caves/ravines/canyons and nether caves, 1.18+" }),
      sub(opacityRow(binder, (s) => s.view.carverOpacity, (value) => dispatch({ type: "SET_CARVER_OPACITY", value }))),
    ]),
    section("Grids & Reference", [
      sw("Chunk Grid (16)", "showChunkGrid", "TOGGLE_CHUNK_GRID", { info: "Overlays the 16×16 block chunk boundary grid" }),
      sw("Region Grid (512)", "showRegionGrid", "TOGGLE_REGION_GRID", { info: "Overlays the 512×512 block region file (.mca) boundary grid" }),
      sw("Spawn Radius", "showSpawnRadius", "TOGGLE_SPAWN_RADIUS", { info: "24-block no-spawn (block-accurate) and 128-block despawn radius around the player" }),
      sw("Spawn Chunks", "showSpawnChunks", "TOGGLE_SPAWN_CHUNKS", {
        info: "Always-loaded chunks around world spawn — (2r+1)² from the spawnChunkRadius gamerule (default 2)",
      }),
      sw("Forced Chunks", "showForcedChunks", "TOGGLE_FORCED_CHUNKS", {
        control: "forcedChunks",
        info: "Chunks kept loaded by /forceload, read from the world's chunk_tickets.dat (or legacy chunks.dat)",
      }),
      sw("World Border", "showWorldBorder", "TOGGLE_WORLD_BORDER", {
        info: "The world border set for this save — enforced identically in Overworld and Nether block coordinates",
      }),
      sw("Local Difficulty", "showLocalDifficulty", "TOGGLE_LOCAL_DIFFICULTY", {
        control: "localDifficulty",
        info: "Regional difficulty (0–6.75) shown on hover — based on world time and chunk inhabitation",
      }),
    ]),
  ]);
  binder.run(store.getState());
  const unsubscribe = store.subscribe((s) => binder.run(s));
  return { element, destroy: unsubscribe };
}
