import { describe, expect, it } from "vitest";
import type { DataSource, SlotSet } from "../data/source";
import { formatDuration, routeTotals } from "../state/route-legs";
import { memoryStore } from "../state/storage";
import { createStore } from "../state/store";
import { RouteTimes } from "./route-times";

const FROZEN_OCEAN = 10;
const SNOWY_PLAINS = 12;
const PLAINS = 1;

/**
 * A generator whose overworld is frozen ocean west of x 200, snowy plains
 * from x 200 to 400 and plains east of it; the Nether is all Nether wastes.
 * Counts the requests it answers.
 */
function fakeSource() {
  const asked: { slot: SlotSet; points: number }[] = [];
  const setups: number[] = [];
  const pending: (() => void)[] = [];
  const source = {
    setupGenerator: async (_seed: bigint, _v: number, dim: number) => {
      setups.push(dim);
      return dim === 0 ? 2 : 3;
    },
    getBiomesAlongLine: (slot: SlotSet, points: { x: number; z: number }[]) =>
      new Promise<number[]>((resolve) => {
        asked.push({ slot, points: points.length });
        pending.push(() => resolve(points.map((p) => (slot.dimensionId === -1 ? 8 : p.x < 200 ? FROZEN_OCEAN : p.x < 400 ? SNOWY_PLAINS : PLAINS))));
      }),
  } as unknown as DataSource;
  const answerAll = () => {
    while (pending.length) pending.shift()!();
  };
  return { source, asked, setups, answerAll };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function timesFor(seed: string | null) {
  const store = createStore({ storage: memoryStore(), now: () => 0 });
  if (seed !== null) store.dispatch({ type: "SET_MANUAL_SEED", seed, version: "MC_1_21_4", worldType: "default" });
  const fake = fakeSource();
  return { store, times: new RouteTimes(fake.source, store), ...fake };
}

describe("a route's time", () => {
  // Two legs: 300 blocks east across frozen ocean into snow, then 205 blocks north on snowy plains and plains.
  const route = {
    waypoints: [
      { x: 0, z: 0 },
      { x: 300, z: 0 },
      { x: 300, z: 205 },
    ],
    legModes: ["walk", "walk"],
    dimension: "overworld",
  };

  it("is the legs' split time once the biomes are known, the same for every caller, asked once per leg", async () => {
    const { times, asked, setups, answerAll } = timesFor("42");
    let changes = 0;
    times.onChange(() => changes++);
    // Before the biomes arrive every leg is walked whole.
    expect(times.summary(route)).toBe("2 legs · 505 blocks · 1m 57s");
    await settle();
    expect(asked.length).toBe(2);
    answerAll();
    await settle();
    expect(changes).toBe(2);
    const legs = times.legs(route);
    expect(legs[0].segments.map((s) => s.mode)).toEqual(["ice", "walk", "snow"]);
    const total = routeTotals(legs).time;
    expect(total).toBeGreaterThan(505 / 4.317 + 20);
    // The card's total and the saved summary are the one time.
    expect(times.summary({ ...route, waypoints: route.waypoints.map((p) => ({ ...p })) })).toBe(`2 legs · 505 blocks · ${formatDuration(total)}`);
    expect(asked.length).toBe(2);
    expect(new Set(setups)).toEqual(new Set([0]));
  });

  it("follows a change of the shortest crossing with the split a fresh page shows, also after its slot went to another generator", async () => {
    // The program's slots: a slot answers biomes only for the key it holds now (-1 for every point otherwise).
    const holder = new Map<number, string>();
    let nextSlot = 0;
    const keyOf = (seed: bigint, dim: number) => `${seed}|${dim}`;
    const source = {
      setupGenerator: async (seed: bigint, _v: number, dim: number) => {
        for (const [slot, key] of holder) if (key === keyOf(seed, dim)) return slot;
        const slot = nextSlot++ % 4;
        holder.set(slot, keyOf(seed, dim));
        return slot;
      },
      getBiomesAlongLine: async (slot: SlotSet, points: { x: number; z: number }[]) =>
        points.map((p) => (holder.get(slot.slot) !== keyOf(slot.seed, slot.dimensionId) ? -1 : p.x < 200 ? FROZEN_OCEAN : p.x < 400 ? SNOWY_PLAINS : PLAINS)),
    } as unknown as DataSource;
    // Frozen ocean to x 200, snowy plains to x 400, plains beyond, sampled every 23.7 blocks.
    const leg = { waypoints: [{ x: 50, z: 0 }, { x: 500, z: 0 }], legModes: ["walk"], dimension: "overworld" };
    const pageAt = async (min: number, churn: boolean) => {
      const store = createStore({ storage: memoryStore(), now: () => 0 });
      store.dispatch({ type: "SET_MANUAL_SEED", seed: "42", version: "MC_1_21_4", worldType: "default" });
      const times = new RouteTimes(source, store);
      times.legs(leg);
      await settle();
      if (churn) for (let d = 1; d <= 4; d++) await source.setupGenerator(7n, 0, d, 0);
      store.dispatch({ type: "SET_BOAT_MIN_SEGMENT", blocks: min });
      times.legs(leg);
      for (let i = 0; i < 5; i++) await settle();
      return times.legs(leg)[0].segments.map((s) => `${Math.round(s.distance)} ${s.mode}`);
    };
    for (const [min, expected] of [
      [0, ["142 ice", "24 walk", "166 snow", "118 walk"]],
      [150, ["166 walk", "166 snow", "118 walk"]],
      [200, ["450 walk"]],
    ] as const) {
      holder.clear();
      const fresh = await pageAt(min, false);
      expect(fresh).toEqual(expected);
      holder.clear();
      expect(await pageAt(min, true)).toEqual(fresh);
    }
  });

  it.each([
    ["a route of another dimension uses that dimension's generator", { ...route, dimension: "nether" }, -1, "1m 57s"],
    ["modes that are not split stay whole", { ...route, legModes: ["elytra", "nether_highway"] }, null, formatDuration(300 / 35 + 205 / 8 / 4.317)],
  ])("%s", async (_name, r, dimensionId, time) => {
    const { times, asked, answerAll } = timesFor("42");
    times.summary(r);
    await settle();
    expect(asked.map((a) => a.slot.dimensionId)).toEqual(dimensionId === null ? [] : [dimensionId, dimensionId]);
    answerAll();
    await settle();
    expect(times.summary(r)).toBe(`2 legs · 505 blocks · ${time}`);
  });

  it("without a seed legs stay whole and nothing is asked", async () => {
    const { times, asked, setups } = timesFor(null);
    expect(times.summary(route)).toBe("2 legs · 505 blocks · 1m 57s");
    await settle();
    expect([asked.length, setups.length]).toEqual([0, 0]);
  });
});
