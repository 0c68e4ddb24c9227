// The one-line summary of a saved route: its legs, length and travel time at
// the speeds of the legs' travel modes (legs kept whole: the Saved panel does
// not ask for the biomes along them).

import { formatDistance, formatDuration, routeLegs, routeTotals } from "../../state/route-legs";

export function routeSummary(waypoints: { x: number; z: number }[], legModes: string[]): string {
  const legs = routeLegs(waypoints, legModes, () => null);
  const totals = routeTotals(legs);
  const n = legs.length;
  return `${n} ${n === 1 ? "leg" : "legs"} · ${formatDistance(totals.distance)} blocks · ${formatDuration(totals.time)}`;
}
