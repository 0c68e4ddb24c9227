// Values derived from the page state that the map, its layers and the
// controls share: the open world, the cave window and the player's position
// in the current dimension. Pure functions of the state.

import { dimensionOfGameId } from "../data/types";
import { localPlayer } from "./local-player";
import { yCentre } from "./reducers";
import type { PageState } from "./types";

/** The world the map shows, when one is open (not a seed alone). */
export function worldOf(s: PageState) {
  const w = s.world;
  // A world that can no longer be read has nothing to show.
  if (!w.levelDatPath || w.worldDir === null || !w.seedData || w.unavailable !== null) return null;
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
  const found = localPlayer(d);
  if (!d || !found || found.x === null || found.z === null) return null;
  const p = { x: found.x, z: found.z, dimension: found.dimension };
  const pd = dimensionOfGameId(p.dimension) ?? "overworld";
  const here = s.world.dimension;
  if (pd === here) return { x: p.x, z: p.z, projected: "" };
  if (d.edition === "bedrock") return here === "end" || pd === "end" ? null : { x: p.x, z: p.z, projected: "" };
  if (pd === "nether" && here === "overworld") return { x: p.x * 8, z: p.z * 8, projected: "×8" };
  if (pd === "overworld" && here === "nether") return { x: Math.floor(p.x / 8), z: Math.floor(p.z / 8), projected: "÷8" };
  return null;
}
