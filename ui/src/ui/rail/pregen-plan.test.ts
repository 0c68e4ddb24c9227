import { describe, expect, it } from "vitest";
import { biomeJobs, chunkJobs, pregenEstimate, pregenLabel, pregenRadius, runLimited } from "./pregen-plan";

describe("pre-generation", () => {
  it.each([
    ["500 is raised", "500", 1000],
    ["250000 is lowered", "250000", 100000],
    ["empty counts as default", "", 10000],
    ["text counts as default", "far", 10000],
    ["in range stays", "24000", 24000],
    ["blanks around a number", " 3000 ", 3000],
  ])("radius entry: %s", (_n, entry, radius) => {
    expect(pregenRadius(entry)).toBe(radius);
  });

  it("estimates 2100 biome tiles for radius 10000 and 20 per region", () => {
    expect(pregenEstimate(10000, 0, true, false)).toBe(100 + 400 + 1600);
    expect(pregenEstimate(10000, 3, true, true)).toBe(2100 + 60);
    expect(pregenEstimate(10000, 3, false, true)).toBe(60);
  });

  it("biome jobs cover spawn ± radius at zooms 0 to 2", () => {
    const jobs = biomeJobs(100, -100, 1000);
    const z0 = jobs.filter((j) => j.zoom === 0);
    // edge 2048: x from floor(-900/2048) = -1 to floor(1100/2048) = 0, z from -1 to 0
    expect(z0.map((j) => [j.tileX, j.tileY])).toEqual([[-1, -1], [0, -1], [-1, 0], [0, 0]]);
    // edge 512: x -2..2, z -3..1
    expect(jobs.filter((j) => j.zoom === 2)).toHaveLength(5 * 5);
    expect(new Set(jobs.map((j) => j.zoom))).toEqual(new Set([0, 1, 2]));
  });

  it("chunk jobs are 4 tiles at zoom 3 and 16 at zoom 4 per region, on the region", () => {
    const jobs = chunkJobs([[-1, 2]]);
    const z3 = jobs.filter((j) => j.zoom === 3);
    expect(z3.map((j) => [j.tileX, j.tileY])).toEqual([[-2, 4], [-1, 4], [-2, 5], [-1, 5]]);
    const z4 = jobs.filter((j) => j.zoom === 4);
    expect(z4).toHaveLength(16);
    expect(Math.min(...z4.map((j) => j.tileX))).toBe(-4);
    expect(Math.max(...z4.map((j) => j.tileY))).toBe(11);
  });

  it.each([
    ["running", { status: "running" as const, phase: "Biomes" as const, done: 12, total: 400 }, "Biomes — 12 / 400 (3%)"],
    ["done", { status: "done" as const, done: 400 }, "Done — 400 tiles rendered"],
    ["cancelled", { status: "cancelled" as const, done: 12, total: 400 }, "Cancelled — 12 / 400 tiles"],
  ])("label while %s", (_n, state, text) => {
    expect(pregenLabel(state)).toBe(text);
  });

  it("runs at most four at once, counts failures as done, and stops starting jobs when cancelled", async () => {
    let active = 0;
    let peak = 0;
    let finished = 0;
    let stop = false;
    const items = Array.from({ length: 20 }, (_, i) => i);
    const complete = await runLimited(
      items,
      4,
      async (i) => {
        active++;
        peak = Math.max(peak, active);
        await new Promise((r) => setTimeout(r, 1));
        active--;
        if (i === 3) throw new Error("tile failed");
      },
      () => {
        finished++;
        if (finished === 10) stop = true;
      },
      () => stop,
    );
    expect(peak).toBe(4);
    expect(complete).toBe(false);
    expect(finished).toBeGreaterThanOrEqual(10);
    expect(finished).toBeLessThan(20);

    let all = 0;
    expect(await runLimited(items, 4, async (i) => { if (i % 2) throw "x"; }, () => all++, () => false)).toBe(true);
    expect(all).toBe(20);
  });
});
