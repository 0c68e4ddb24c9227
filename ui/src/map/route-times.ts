// How long a route takes: its legs with their walk and boat legs split by the
// biomes they cross, as the generator of the route's dimension answers. The
// route card and the Saved panel both read a route's legs and total time
// here, so one route shows one time wherever it is listed.
//
// RouteTimes owns the splits it has asked for (by generator, leg and shortest
// crossing), kept for the page visit; the routes themselves live in the page state. Runs on the page's
// script thread.

import type { DataSource, SlotSet } from "../data/source";
import { dimensionId } from "../data/types";
import { toSeed } from "../lib/seed";
import { splitsByBiome } from "../lib/travel-modes";
import { mcVersionOf, worldFlagsOf } from "../lib/versions";
import { formatDistance, formatDuration, legKey, legSamples, routeLegs, routeTotals, splitLeg, type Leg, type Segment } from "../state/route-legs";
import type { Store } from "../state/store";
import type { Waypoint } from "../state/types";

/** A route as it is timed: its points, one mode per leg, and the dimension it lies in. */
export interface TimedRoute {
  waypoints: readonly Waypoint[];
  legModes: readonly string[];
  dimension: string;
}

/** The one-line summary of a route's legs: "2 legs · 505 blocks · 2m 21s". */
export function routeSummary(legs: readonly Leg[]): string {
  const totals = routeTotals(legs);
  const n = legs.length;
  return `${n} ${n === 1 ? "leg" : "legs"} · ${formatDistance(totals.distance)} blocks · ${formatDuration(totals.time)}`;
}

/** How often a leg's biomes are asked for when the slot keeps changing hands. */
const SLOT_ATTEMPTS = 3;

interface GeneratorKeyParts {
  key: string;
  seed: bigint;
  mcVersion: number;
  dimensionId: number;
  worldFlags: number;
}

export class RouteTimes {
  /** Segments of split legs; null while asked, or for a leg that stays whole. */
  private readonly splits = new Map<string, Segment[] | null>();
  private readonly listeners = new Set<() => void>();
  private changes = 0;

  constructor(
    private readonly source: DataSource,
    private readonly store: Store,
  ) {}

  /** The route's legs, each split by biome where that is known (and asked for where it is not yet). */
  legs(route: TimedRoute): Leg[] {
    const s = this.store.getState();
    const generator = this.generatorOf(route.dimension);
    const min = s.view.boatMinSegmentBlocks;
    return routeLegs(route.waypoints, route.legModes, (from, to, mode) => {
      if (!generator || !splitsByBiome(mode)) return null;
      const key = `${generator.key}#${legKey(from, to, mode, min)}`;
      if (!this.splits.has(key)) this.ask(key, generator, from, to, mode, min);
      return this.splits.get(key) ?? null;
    });
  }

  /** The route's legs, length and travel time in one line. */
  summary(route: TimedRoute): string {
    return routeSummary(this.legs(route));
  }

  /** How many legs' biomes are being asked for now. */
  get asking(): number {
    let n = 0;
    for (const v of this.splits.values()) if (v === null) n++;
    return n;
  }

  /** Raised whenever a split arrives, so that everything showing a route's time shows it anew. */
  get version(): number {
    return this.changes;
  }

  /** Calls `cb` whenever a split arrives. */
  onChange(cb: () => void): () => void {
    this.listeners.add(cb);
    return () => this.listeners.delete(cb);
  }

  /** The generator a route of this dimension is timed with: the open seed's, with its version and world type. */
  private generatorOf(dimension: string): GeneratorKeyParts | null {
    const w = this.store.getState().world;
    const seed = toSeed(w.seedData?.seed);
    if (seed === null) return null;
    const parts = { seed, mcVersion: mcVersionOf(w.selectedVersion), dimensionId: dimensionId(dimension), worldFlags: worldFlagsOf(w.worldType) };
    return { ...parts, key: `${seed}|${parts.mcVersion}|${parts.dimensionId}|${parts.worldFlags}` };
  }

  /**
   * A slot holding the key, set up anew for every question: the program keeps
   * only a few slots and gives one to whichever key asks next, so a slot
   * remembered from an earlier question may hold another generator by now.
   */
  private async slotOf(g: GeneratorKeyParts): Promise<SlotSet | null> {
    const n = await this.source.setupGenerator(g.seed, g.mcVersion, g.dimensionId, g.worldFlags);
    return n >= 0 ? { slot: n, seed: g.seed, dimensionId: g.dimensionId, worldFlags: g.worldFlags, mcVersion: g.mcVersion } : null;
  }

  /**
   * The biomes along a leg's samples, or null. A slot taken by another key
   * between its set-up and the question answers no biome at all (-1 for every
   * point): the question is put again with the slot set up anew.
   */
  private async biomesAlong(g: GeneratorKeyParts, samples: Waypoint[]): Promise<number[] | null> {
    for (let attempt = 0; attempt < SLOT_ATTEMPTS; attempt++) {
      const slot = await this.slotOf(g);
      if (!slot) return null;
      const biomes = await this.source.getBiomesAlongLine(slot, samples);
      if (biomes.length !== samples.length) return null;
      if (biomes.some((b) => b >= 0)) return biomes;
    }
    return null;
  }

  private ask(key: string, g: GeneratorKeyParts, from: Waypoint, to: Waypoint, mode: string, min: number): void {
    this.splits.set(key, null);
    const samples = legSamples(from, to);
    const length = Math.hypot(to.x - from.x, to.z - from.z);
    this.biomesAlong(g, samples).then(
      (biomes) => {
        if (!biomes) {
          // Not known: the leg shows whole, and the next showing asks again.
          this.splits.delete(key);
          return;
        }
        this.splits.set(key, splitLeg(mode, length, biomes, min));
        this.changes++;
        for (const cb of this.listeners) cb();
      },
      () => this.splits.delete(key),
    );
  }
}
