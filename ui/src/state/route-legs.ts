// A planned route's arithmetic: where a leg is sampled for biomes, how the
// samples split it into stretches of one travel mode, how long each takes,
// and how distances and times are written. Pure functions; no state.

import type { Waypoint } from "./types";
import { biomeClass, modeOverClass, splitsByBiome, travelMode, type BiomeClass, type TravelModeId } from "../lib/travel-modes";

/** Blocks between two biome samples of a leg. */
export const SAMPLE_STEP = 24;

export interface Segment {
  mode: TravelModeId;
  /** Length in blocks. */
  distance: number;
}

export interface Leg {
  from: Waypoint;
  to: Waypoint;
  mode: string;
  distance: number;
  /** One segment for a leg kept whole, several for a leg split by biome. */
  segments: Segment[];
  /** Seconds. */
  time: number;
}

export function distance(a: Waypoint, b: Waypoint): number {
  return Math.hypot(b.x - a.x, b.z - a.z);
}

/** The sample points of a leg: n = max(1, round(length / 24)) steps, n + 1 points, rounded to blocks. */
export function legSamples(a: Waypoint, b: Waypoint): Waypoint[] {
  const n = Math.max(1, Math.round(distance(a, b) / SAMPLE_STEP));
  const out: Waypoint[] = [];
  for (let i = 0; i <= n; i++) out.push({ x: Math.round(a.x + ((b.x - a.x) * i) / n), z: Math.round(a.z + ((b.z - a.z) * i) / n) });
  return out;
}

interface Run {
  cls: BiomeClass;
  distance: number;
}

function mergeRuns(runs: Run[]): Run[] {
  const out: Run[] = [];
  for (const r of runs) {
    const last = out[out.length - 1];
    if (last && last.cls === r.cls) last.distance += r.distance;
    else out.push({ ...r });
  }
  return out;
}

/**
 * The segments of a leg from the biome ids of its samples. A step takes the
 * class its two ends share, else land; equal neighbours merge; a non-land
 * stretch shorter than `minCrossing` blocks counts as land. Legs that are not
 * walked or boated, and answers that do not fit the samples, stay whole.
 */
export function splitLeg(mode: string, length: number, biomes: readonly number[] | null, minCrossing: number): Segment[] {
  const whole: Segment[] = [{ mode: mode as TravelModeId, distance: length }];
  if (!splitsByBiome(mode) || !biomes || biomes.length < 2) return whole;
  const steps = biomes.length - 1;
  const step = length / steps;
  const classes = biomes.map(biomeClass);
  const runs: Run[] = [];
  for (let i = 0; i < steps; i++) runs.push({ cls: classes[i] === classes[i + 1] ? classes[i] : "land", distance: step });
  const kept = mergeRuns(runs).map((r) => (r.cls !== "land" && r.distance < minCrossing ? { ...r, cls: "land" as const } : r));
  return mergeRuns(kept).map((r) => ({ mode: modeOverClass(mode, r.cls), distance: r.distance }));
}

/** Seconds to cover a segment; a nether highway covers a eighth of the distance. */
export function segmentTime(s: Segment): number {
  const d = s.mode === "nether_highway" ? s.distance / 8 : s.distance;
  return d / travelMode(s.mode).speed;
}

export function buildLeg(from: Waypoint, to: Waypoint, mode: string, segments: Segment[] | null = null): Leg {
  const d = distance(from, to);
  const segs = segments ?? [{ mode: mode as TravelModeId, distance: d }];
  return { from, to, mode, distance: d, segments: segs, time: segs.reduce((t, s) => t + segmentTime(s), 0) };
}

/** The key under which a leg's split is remembered: the ends, the mode and the shortest crossing. */
export function legKey(from: Waypoint, to: Waypoint, mode: string, minCrossing: number): string {
  return `${from.x},${from.z}>${to.x},${to.z}|${mode}|${minCrossing}`;
}

const thousands = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** A distance in the panel: from 10000 blocks one decimal and "k", else whole blocks with thousands separators. */
export function formatDistance(blocks: number): string {
  if (blocks >= 10000) return `${(blocks / 1000).toFixed(1)}k`;
  return thousands.format(Math.round(blocks));
}

/** A leg's length written on the map: from 1000 blocks one decimal and "k". */
export function formatLegLabel(blocks: number): string {
  if (blocks >= 1000) return `${(blocks / 1000).toFixed(1)}k`;
  return String(Math.round(blocks));
}

/** A duration: under a minute "23s", else "7m 35s" (whole seconds, rounded). */
export function formatDuration(seconds: number): string {
  const s = Math.round(seconds);
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}m ${s % 60}s`;
}

/** A new saved route's name: the first and last point, each rounded and joined by ",", with " → " between. */
export function routeName(points: readonly Waypoint[]): string {
  const p = (w: Waypoint) => `${Math.round(w.x)},${Math.round(w.z)}`;
  if (points.length === 0) return "";
  return `${p(points[0])} → ${p(points[points.length - 1])}`;
}

/** The route's legs, each kept whole unless `splits` has its segments. */
export function routeLegs(points: readonly Waypoint[], modes: readonly string[], splits: (from: Waypoint, to: Waypoint, mode: string) => Segment[] | null): Leg[] {
  const legs: Leg[] = [];
  for (let i = 0; i + 1 < points.length; i++) {
    const mode = modes[i] ?? "walk";
    legs.push(buildLeg(points[i], points[i + 1], mode, splits(points[i], points[i + 1], mode)));
  }
  return legs;
}

export interface RouteTotals {
  distance: number;
  time: number;
}

export function routeTotals(legs: readonly Leg[]): RouteTotals {
  return { distance: legs.reduce((d, l) => d + l.distance, 0), time: legs.reduce((t, l) => t + l.time, 0) };
}
