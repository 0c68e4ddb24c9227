// Which layer controls can be used right now, and why not (the control's
// tooltip). In an exported site a control is unavailable when the export
// holds no tiles of its layer for the current dimension (and such a setting
// counts as off there). A Bedrock world, on the desktop and in its exported
// site alike, has none of the layers predicted from the seed (only Java
// generation is predicted) nor those read from Java world files (local
// difficulty, forced chunks). On the desktop the ore layers follow the world
// generation of 1.18 and later only, and cave mode needs an open world;
// without a player it starts on a fixed window.
// Pure functions of the data source and the state.

import { heldCavePresets, type CavePreset, type DataSource, type DimensionLayers } from "../data/source";
import { NOT_IN_EXPORT, type ExportLayerKey } from "../data/static-source";
import { isAtLeast118 } from "../lib/versions";
import { NETHER_START_PRESET } from "../lib/y-window";
import type { Action } from "../state/reducers";
import type { PageState } from "../state/types";

export type LayerControl =
  | "biomes"
  | "underground"
  | "hideWater"
  | "cave"
  | "slime"
  | "oreVeins"
  | "oreFeatures"
  | "carvers"
  | "localDifficulty"
  | "structures"
  | "forcedChunks";

/** The exported layer each control needs in an exported site; the others are always there. */
const EXPORT_LAYER = {
  underground: "underground",
  hideWater: "chunkHideWater",
  cave: "cave",
  oreVeins: "oreVeins",
  oreFeatures: "oreFeatures",
  carvers: "carvers",
  localDifficulty: "localDifficulty",
} as const satisfies Partial<Record<LayerControl, ExportLayerKey>>;
type ExportedControl = keyof typeof EXPORT_LAYER;

export const CAVE_NEEDS_WORLD = "Open a world to use Cave Mode";
export const NOT_FOR_BEDROCK_SEED = "Not available for Bedrock worlds: this layer is predicted from the seed by Java world generation";
export const NOT_FOR_BEDROCK_DATA = "Not available for Bedrock worlds: this layer is read from Java world files";
export const NEEDS_1_18 = "Only for 1.18 and later: ore veins and deposits follow the world generation of 1.18+, and the version chosen in the Seed panel is older";

/** Controls whose layers only the generators of 1.18 and later draw. */
const FROM_1_18: ReadonlySet<LayerControl> = new Set(["oreVeins", "oreFeatures"]);

/** Why a control cannot be used in a Bedrock world, or null. */
const BEDROCK_REASON: Partial<Record<LayerControl, string>> = {
  biomes: NOT_FOR_BEDROCK_SEED,
  underground: NOT_FOR_BEDROCK_SEED,
  slime: NOT_FOR_BEDROCK_SEED,
  oreVeins: NOT_FOR_BEDROCK_SEED,
  oreFeatures: NOT_FOR_BEDROCK_SEED,
  carvers: NOT_FOR_BEDROCK_SEED,
  structures: NOT_FOR_BEDROCK_SEED,
  localDifficulty: NOT_FOR_BEDROCK_DATA,
  forcedChunks: NOT_FOR_BEDROCK_DATA,
};

/** Why a control cannot be used because an exported site lacks its layer here, or null. */
function exportReason(layers: DimensionLayers, control: LayerControl): string | null {
  const layer = (EXPORT_LAYER as Partial<Record<LayerControl, ExportLayerKey>>)[control];
  return layer && !layers.has(layer) ? NOT_IN_EXPORT : null;
}

/** Why a control cannot be used in the world's edition (a Bedrock world lacks the seed's layers), or null. */
export function editionReason(s: PageState, control: LayerControl): string | null {
  return (s.world.seedData?.edition === "bedrock" ? BEDROCK_REASON[control] : undefined) ?? null;
}

/** Why a control cannot be used now (its tooltip), or null when it can. */
export function unavailableReason(source: DataSource, s: PageState, control: LayerControl): string | null {
  // A Bedrock world lacks these layers on the desktop and in its exported site alike.
  const bedrock = editionReason(s, control);
  if (bedrock) return bedrock;
  // An exported site shows what its export holds.
  const layers = source.capabilities().layers(s.world.dimension);
  if (layers !== "all") return exportReason(layers, control);
  if (FROM_1_18.has(control) && !isAtLeast118(s.world.selectedVersion)) return NEEDS_1_18;
  // Cave mode reads the open world; without a player it starts on a fixed preset window.
  if (control === "cave" && !s.world.levelDatPath) return CAVE_NEEDS_WORLD;
  return null;
}

/** Whether the setting of a control is on in this state. */
function isOn(s: PageState, control: ExportedControl): boolean {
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

const SWITCH_OFF: Record<ExportedControl, Action> = {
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
 * the export lacks for the current dimension (or the world's edition lacks,
 * such as an earlier Bedrock export's carvers), so that no such setting stays
 * on behind a disabled control (hidden water with no such tiles would leave
 * the map empty). None on the desktop.
 */
export function settingsBeyondExport(source: DataSource, s: PageState): Action[] {
  const layers = source.capabilities().layers(s.world.dimension);
  if (layers === "all" || !s.world.seedData) return [];
  return (Object.keys(SWITCH_OFF) as ExportedControl[])
    .filter((c) => isOn(s, c) && (exportReason(layers, c) !== null || editionReason(s, c) !== null))
    .map((c) => SWITCH_OFF[c]);
}

/** The cave presets an exported site offers in the current dimension; none on the desktop. */
export function exportCavePresets(source: DataSource, s: PageState): CavePreset[] {
  return heldCavePresets(source, s.world.dimension);
}

/**
 * In an exported site, cave tiles exist only for the exported presets, each
 * a fixed window around Y 0. Switching cave mode on (or entering a dimension
 * whose presets the window does not match) unlocks the window at Y 0 and
 * selects the dimension's start preset among those held (the Nether's middle
 * when held, else the first): the actions for that, or none.
 */
export function caveWindowActions(source: DataSource, s: PageState, prev: PageState | null): Action[] {
  const v = s.view;
  if (!v.caveMode || source.capabilities().layers(s.world.dimension) === "all") return [];
  const presets = exportCavePresets(source, s);
  if (presets.length === 0) return [];
  const justOn = prev !== null && !prev.view.caveMode;
  const atPreset = !v.yFilterLockedToPlayer && v.yFilterAnchorY === 0 && presets.some((p) => p.low === v.yFilterLow && p.high === v.yFilterHigh);
  if (atPreset && !justOn) return [];
  const start = presets.find((p) => p.id === NETHER_START_PRESET) ?? presets[0];
  return [
    { type: "SET_CAVE_LOCK", locked: false, anchorY: 0 },
    { type: "SET_CAVE_SCAN_RANGE", low: start.low, high: start.high },
  ];
}
