// Which layer controls can be used right now. In an exported site a control
// is unavailable when the export holds no tiles of its layer for the current
// dimension (and such a setting counts as off there); on the desktop only
// cave mode can be unavailable, for a world without a player position.
// Pure functions of the data source and the state.

import type { DataSource } from "../data/source";
import { exportedCavePresets, exportLacks, NOT_IN_EXPORT, staticSiteOf, type CavePreset, type ExportLayerKey } from "../data/static-source";
import type { Action } from "../state/reducers";
import type { PageState } from "../state/types";

export type LayerControl = "underground" | "hideWater" | "cave" | "oreVeins" | "oreFeatures" | "carvers" | "localDifficulty";

/** The exported layer each control needs. */
const EXPORT_LAYER: Record<LayerControl, ExportLayerKey> = {
  underground: "underground",
  hideWater: "chunkHideWater",
  cave: "cave",
  oreVeins: "oreVeins",
  oreFeatures: "oreFeatures",
  carvers: "carvers",
  localDifficulty: "localDifficulty",
};

export const CAVE_NEEDS_PLAYER = "Open a world with a player position to use Cave Mode";

/** Why a control cannot be used now (its tooltip), or null when it can. */
export function unavailableReason(source: DataSource, s: PageState, control: LayerControl): string | null {
  if (staticSiteOf(source)) return exportLacks(source, s.world.dimension, EXPORT_LAYER[control]) ? NOT_IN_EXPORT : null;
  // An exported site needs no player for cave mode: its cave tiles are fixed windows.
  if (control === "cave" && s.world.seedData?.playerY == null) return CAVE_NEEDS_PLAYER;
  return null;
}

/** Whether the setting of a control is on in this state. */
function isOn(s: PageState, control: LayerControl): boolean {
  const v = s.view;
  switch (control) {
    case "underground":
      return v.biomeMode === "underground";
    case "hideWater":
      return v.hideWater;
    case "cave":
      return v.caveMode;
    case "oreVeins":
      return v.showOreVeins;
    case "oreFeatures":
      return v.showOreFeatures;
    case "carvers":
      return v.showCarvers;
    case "localDifficulty":
      return v.showLocalDifficulty;
  }
}

const SWITCH_OFF: Record<LayerControl, Action> = {
  underground: { type: "SET_BIOME_MODE", mode: "surface" },
  hideWater: { type: "TOGGLE_HIDE_WATER" },
  cave: { type: "TOGGLE_CAVE_MODE" },
  oreVeins: { type: "TOGGLE_ORE_VEINS" },
  oreFeatures: { type: "TOGGLE_ORE_FEATURES" },
  carvers: { type: "TOGGLE_CARVERS" },
  localDifficulty: { type: "TOGGLE_LOCAL_DIFFICULTY" },
};

/**
 * In an exported site: the actions that switch off every setting whose layer
 * the export lacks for the current dimension, so that no such setting stays
 * on behind a disabled control (hidden water with no such tiles would leave
 * the map empty). None on the desktop.
 */
export function settingsBeyondExport(source: DataSource, s: PageState): Action[] {
  if (!staticSiteOf(source) || !s.world.seedData) return [];
  return (Object.keys(SWITCH_OFF) as LayerControl[]).filter((c) => isOn(s, c) && unavailableReason(source, s, c) !== null).map((c) => SWITCH_OFF[c]);
}

/** The cave presets an exported site offers in the current dimension; none on the desktop. */
export function exportCavePresets(source: DataSource, s: PageState): CavePreset[] {
  const m = staticSiteOf(source)?.loadedManifest();
  return m ? exportedCavePresets(m, s.world.dimension) : [];
}

/**
 * In an exported site, cave tiles exist only for the exported presets, each
 * a fixed window around Y 0. Switching cave mode on (or entering a dimension
 * whose presets the window does not match) unlocks the window at Y 0 and
 * selects the dimension's first preset: the actions for that, or none.
 */
export function caveWindowActions(source: DataSource, s: PageState, prev: PageState | null): Action[] {
  const v = s.view;
  if (!v.caveMode || !staticSiteOf(source)) return [];
  const presets = exportCavePresets(source, s);
  if (presets.length === 0) return [];
  const justOn = prev !== null && !prev.view.caveMode;
  const atPreset = !v.yFilterLockedToPlayer && v.yFilterAnchorY === 0 && presets.some((p) => p.low === v.yFilterLow && p.high === v.yFilterHigh);
  if (atPreset && !justOn) return [];
  const first = presets[0];
  return [
    { type: "SET_CAVE_LOCK", locked: false, anchorY: 0 },
    { type: "SET_CAVE_SCAN_RANGE", low: first.low, high: first.high },
  ];
}
