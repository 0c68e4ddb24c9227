// Where a pin stands in a dimension: in its own, and for a cross-dimensional
// pin also in the other of overworld and Nether, converted.

import { crossDimensionBlock } from "../../lib/coords";
import type { Pin } from "../../state/types";

export const isOwOrNether = (d: string) => d === "overworld" || d === "nether";

/** The pin's block in a dimension, or null when it is not shown there. */
export function pinIn(pin: Pin, dimension: string): { x: number; z: number } | null {
  if (pin.dimension === dimension) return { x: pin.x, z: pin.z };
  if (pin.crossDimensional && isOwOrNether(pin.dimension) && isOwOrNether(dimension)) return crossDimensionBlock(pin.x, pin.z, dimension === "nether");
  return null;
}
