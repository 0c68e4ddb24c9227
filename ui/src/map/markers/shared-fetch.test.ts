import { describe, expect, it } from "vitest";
import type { RegionMarkers } from "../../data/markers";
import type { MarkerChunkBox, WorldRef } from "../../data/source";
import { SharedMarkerFetch } from "./shared-fetch";

const WORLD: WorldRef = { worldDir: "/w", edition: "java", dimension: "overworld" };
const BOX: MarkerChunkBox = { minCx: 0, minCz: 0, maxCx: 4, maxCz: 4 };
const EMPTY: RegionMarkers = { blockEntities: [], entities: [], poi: [] };

function source() {
  const pending: { box: MarkerChunkBox; world: WorldRef; resolve: (v: RegionMarkers) => void; reject: (e: unknown) => void }[] = [];
  const src = {
    getRegionMarkers: (world: WorldRef, box: MarkerChunkBox) =>
      new Promise<RegionMarkers>((resolve, reject) => pending.push({ world, box, resolve, reject })),
  };
  return { src, pending };
}

describe("the loaders' shared marker call", () => {
  it("both loaders asking for the same box share one call", async () => {
    const { src, pending } = source();
    const f = new SharedMarkerFetch(src);
    const a = f.fetch(WORLD, BOX);
    const b = f.fetch(WORLD, { ...BOX });
    expect(pending.length).toBe(1);
    pending[0].resolve(EMPTY);
    expect(await a).toBe(await b);
  });

  it("another box, dimension or a call after the answer is a new call", async () => {
    const { src, pending } = source();
    const f = new SharedMarkerFetch(src);
    void f.fetch(WORLD, BOX);
    void f.fetch(WORLD, { ...BOX, maxCx: 5 });
    void f.fetch({ ...WORLD, dimension: "nether" }, { ...BOX, maxCx: 5 });
    expect(pending.length).toBe(3);
    pending[2].resolve(EMPTY);
    await Promise.resolve();
    await Promise.resolve();
    void f.fetch({ ...WORLD, dimension: "nether" }, { ...BOX, maxCx: 5 });
    expect(pending.length).toBe(4);
  });

  it("a failed call is not kept", async () => {
    const { src, pending } = source();
    const f = new SharedMarkerFetch(src);
    const a = f.fetch(WORLD, BOX);
    pending[0].reject("gone");
    await expect(a).rejects.toBe("gone");
    void f.fetch(WORLD, BOX);
    expect(pending.length).toBe(2);
  });
});
