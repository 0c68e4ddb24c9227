// Values derived from the page state that the map, its layers and the
// controls share: the open world, the cave window and the player's position
// in the current dimension. Pure functions of the state.

import { dimensionOfGameId } from "../data/types";
import { yCentre } from "./reducers";
import type { PageState } from "./types";

/** The world the map shows, when one is open (not a seed alone). */
export function worldOf(s: PageState) {
  const w = s.world;
  if (!w.levelDatPath || w.worldDir === null || !w.seedData) return null;
  return { worldDir: w.worldDir, edition: w.seedData.edition, dimension: w.dimension };
}

export interface CaveWindow {
  caveY: number | null;
  low: number;
  high: number;
}

export function caveWindow(s: PageState): CaveWindow {
  const centre = yCentre(s);
  return { caveY: s.view.caveMode && centre !== null ? centre : null, low: s.view.yFilterLow, high: s.view.yFilterHigh };
}

/** The lowest zoom of cave mode in the current dimension. */
export function caveZoomMin(s: PageState): number {
  return s.world.dimension === "nether" ? s.view.caveZoomMinNether : s.view.caveZoomMinOverworld;
}

/**
 * The player's position as shown in the current dimension: a Nether player in
 * the overworld × 8, an overworld player in the Nether ÷ 8 (floored); Bedrock
 * positions are not converted. Null when the player is elsewhere.
 */
export function playerPositionIn(s: PageState): { x: number; z: number; projected: "" | "×8" | "÷8" } | null {
  const d = s.world.seedData;
  if (!d || d.playerX === null || d.playerZ === null) return null;
  const pd = dimensionOfGameId(d.playerDimension) ?? "overworld";
  const here = s.world.dimension;
  if (pd === here) return { x: d.playerX, z: d.playerZ, projected: "" };
  if (d.edition === "bedrock") return here === "end" || pd === "end" ? null : { x: d.playerX, z: d.playerZ, projected: "" };
  if (pd === "nether" && here === "overworld") return { x: d.playerX * 8, z: d.playerZ * 8, projected: "×8" };
  if (pd === "overworld" && here === "nether") return { x: Math.floor(d.playerX / 8), z: Math.floor(d.playerZ / 8), projected: "÷8" };
  return null;
}
