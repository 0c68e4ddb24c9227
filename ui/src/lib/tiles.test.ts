import { describe, expect, it, vi } from "vitest";
import { JobQueue, type Job } from "./job-queue";
import { TileCache } from "./tile-cache";
import { blockAtLatLng, enlargeSlice, parentSlice, tileChunkRange, tileMeetsRegion, tilePriority, chunkCount } from "./tiles";
import { formatAge, pastedCoords } from "./format";

describe("tile arithmetic", () => {
  it("cuts zoom-6 tile (5, -3) from zoom-4 tile (1, -1): the 32 × 32 square at (32, 32), each pixel 4 × 4", () => {
    const s = parentSlice({ x: 5, y: -3, z: 6 }, 4, 128);
    expect(s).toEqual({ parent: { x: 1, y: -1, z: 4 }, offsetX: 32, offsetY: 32, size: 32, factor: 4 });

    // A parent whose pixel (px, py) holds red = px, green = py.
    const parent = new Uint8ClampedArray(128 * 128 * 4);
    for (let y = 0; y < 128; y++)
      for (let x = 0; x < 128; x++) parent.set([x, y, 0, 255], (y * 128 + x) * 4);
    const out = enlargeSlice(parent, 128, s);
    const at = (x: number, y: number) => Array.from(out.slice((y * 128 + x) * 4, (y * 128 + x) * 4 + 4));
    expect(at(0, 0)).toEqual([32, 32, 0, 255]);
    expect(at(3, 3)).toEqual([32, 32, 0, 255]);
    expect(at(4, 0)).toEqual([33, 32, 0, 255]);
    expect(at(127, 127)).toEqual([63, 63, 0, 255]);
  });

  it.each([
    // tile, edge, chunk range
    [{ x: 0, y: 0, z: 4 }, 128, { cx0: 0, cz0: 0, cx1: 7, cz1: 7 }],
    [{ x: -1, y: -1, z: 4 }, 128, { cx0: -8, cz0: -8, cx1: -1, cz1: -1 }],
    [{ x: 0, y: 0, z: 8 }, 256, { cx0: 0, cz0: 0, cx1: 0, cz1: 0 }],
    [{ x: 1, y: -2, z: 0 }, 256, { cx0: 256, cz0: -512, cx1: 511, cz1: -257 }],
  ])("tile %j with edge %i covers chunks %j", (t, edge, range) => {
    expect(tileChunkRange(t, edge)).toEqual(range);
  });

  it("local-difficulty tiles stay within the command's 65,536-chunk limit only from zoom 0", () => {
    expect(chunkCount(tileChunkRange({ x: 0, y: 0, z: 0 }, 256))).toBe(65536);
    expect(chunkCount(tileChunkRange({ x: 0, y: 0, z: -1 }, 256))).toBeGreaterThan(65536);
  });

  it.each([
    [{ x: 0, y: 0, z: 4 }, 0, 0, true],
    [{ x: 4, y: 0, z: 4 }, 0, 0, false], // blocks 512..639
    [{ x: 3, y: 3, z: 4 }, 0, 0, true], // blocks 384..511
    [{ x: -1, y: 0, z: 4 }, 0, 0, false],
    [{ x: -1, y: 0, z: 4 }, -1, 0, true],
    [{ x: 0, y: 0, z: 3 }, 0, 0, true],
    [{ x: 0, y: 0, z: 3 }, 1, 0, false],
  ])("tile %j meets region (%i, %i): %s", (t, rx, rz, meets) => {
    expect(tileMeetsRegion(t, 128, rx, rz)).toBe(meets);
  });

  it("orders tiles by squared distance from the view centre", () => {
    const centre = { cx: 256, cy: 256 }; // pixel (256, 256) = tile corner (2, 2) at edge 128
    expect(tilePriority({ x: 1, y: 1, z: 3 }, 128, centre.cx, centre.cy)).toBeCloseTo(0.5);
    expect(tilePriority({ x: 2, y: 2, z: 3 }, 128, centre.cx, centre.cy)).toBeCloseTo(0.5);
    expect(tilePriority({ x: 4, y: 2, z: 3 }, 128, centre.cx, centre.cy)).toBeCloseTo(6.5);
  });

  it("floors pointer positions to blocks", () => {
    expect(blockAtLatLng(-0.01, 0.01)).toEqual({ x: 0, z: 0 });
    expect(blockAtLatLng(0.01, -0.01)).toEqual({ x: -1, z: -1 });
    expect(blockAtLatLng(-2, 1)).toEqual({ x: 16, z: 32 });
  });
});

describe("tile cache", () => {
  it("drops its 40 oldest entries when an insertion takes it over the limit", () => {
    const cache = new TileCache<number>(1600);
    for (let i = 0; i < 1601; i++) cache.set(`k${i}`, i);
    expect(cache.size).toBe(1561);
    expect(cache.has("k39")).toBe(false);
    expect(cache.has("k40")).toBe(true);
    expect(cache.has("k1600")).toBe(true);
  });

  it("counts a re-inserted key as new and keeps everything without a limit", () => {
    const cache = new TileCache<number>(3);
    cache.set("a", 1);
    cache.set("b", 2);
    cache.set("c", 3);
    cache.set("a", 4); // now the newest
    cache.set("d", 5); // over the limit: everything older goes (fewer than 40)
    expect([...["a", "b", "c", "d"]].filter((k) => cache.has(k))).toEqual([]);
    const unlimited = new TileCache<number>(null);
    for (let i = 0; i < 5000; i++) unlimited.set(String(i), i);
    expect(unlimited.size).toBe(5000);
  });
});

describe("job queue", () => {
  function recorder(queue: JobQueue) {
    const started: string[] = [];
    const jobs = new Map<string, Job>();
    const add = (name: string, priority: number) => {
      const job = queue.enqueue(priority, (j) => {
        started.push(name);
        jobs.set(name, j);
      });
      return job;
    };
    return { started, jobs, add };
  }

  it("runs the lowest priority first, equal priorities in order, never more than the limit", () => {
    const q = new JobQueue("test/order", 2);
    q.pause();
    const { started, jobs, add } = recorder(q);
    add("far", 9);
    add("near-1", 1);
    add("mid", 4);
    add("near-2", 1);
    add("nearest", 0);
    expect(started).toEqual([]);
    q.resume();
    expect(started).toEqual(["nearest", "near-1"]);
    expect(q.snapshot()).toMatchObject({ active: 2, pending: 3, started: 2 });
    jobs.get("nearest")!.release();
    jobs.get("nearest")!.release(); // a second release does nothing
    expect(started).toEqual(["nearest", "near-1", "near-2"]);
    jobs.get("near-1")!.release();
    jobs.get("near-2")!.release();
    jobs.get("mid")!.release();
    expect(started).toEqual(["nearest", "near-1", "near-2", "mid", "far"]);
    expect(q.snapshot()).toMatchObject({ active: 1, pending: 0, started: 5, completed: 4, cancelled: 0 });
  });

  it("removes a cancelled queued job and aborts a cancelled active one once", () => {
    const q = new JobQueue("test/cancel", 1);
    const { started, jobs, add } = recorder(q);
    const a = add("a", 0);
    const b = add("b", 1);
    const abort = vi.fn();
    jobs.get("a")!.onAbort = abort;
    q.cancel(b);
    q.cancel(a);
    q.cancel(a);
    expect(abort).toHaveBeenCalledTimes(1);
    expect(a.cancelled && b.cancelled).toBe(true);
    a.release();
    add("c", 5);
    add("d", 6);
    expect(started).toEqual(["a", "c"]);
    q.cancelAll();
    expect(started).toEqual(["a", "c"]);
    expect(q.snapshot()).toMatchObject({ active: 0, pending: 0, cancelled: 4, completed: 0 });
    jobs.get("c")!.release();
    expect(q.snapshot()).toMatchObject({ active: 0, completed: 0 });
  });

  it("gives a cancelled active job's place to the next job at once, before its answer comes", () => {
    const q = new JobQueue("test/leave", 2);
    const { started, jobs, add } = recorder(q);
    const old1 = add("old-1", 0);
    const old2 = add("old-2", 0);
    add("new-1", 1);
    add("new-2", 1);
    expect(started).toEqual(["old-1", "old-2"]);
    q.cancel(old1);
    q.cancel(old2);
    expect(started).toEqual(["old-1", "old-2", "new-1", "new-2"]);
    expect(q.snapshot()).toMatchObject({ active: 2, pending: 0, cancelled: 2 });
    // The late answers of the cancelled jobs neither count nor start anything.
    add("later", 2);
    jobs.get("old-1")!.release();
    jobs.get("old-2")!.release();
    expect(started).toEqual(["old-1", "old-2", "new-1", "new-2"]);
    expect(q.snapshot()).toMatchObject({ active: 2, pending: 1, completed: 0 });
  });

  it("releases a job whose start throws", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const q = new JobQueue("test/throw", 1);
    q.enqueue(0, () => {
      throw new Error("bug");
    });
    const ran: number[] = [];
    q.enqueue(0, (j) => {
      ran.push(1);
      j.release();
    });
    expect(ran).toEqual([1]);
  });
});

describe("texts", () => {
  it.each([
    [0, "just now"],
    [59, "just now"],
    [60, "1m ago"],
    [3599, "59m ago"],
    [3600, "1h ago"],
    [86399, "23h ago"],
    [86400, "1d ago"],
    [7 * 86400 - 1, "6d ago"],
    [7 * 86400, "1w ago"],
    [30 * 86400 - 1, "4w ago"],
    [30 * 86400, "1mo ago"],
    [400 * 86400, "13mo ago"],
  ])("a world %i seconds old is %s", (secs, text) => {
    expect(formatAge(secs)).toBe(text);
  });

  it.each([
    ["/tp @s 100 64 -200", { x: 100, z: -200 }],
    ["100, -200", { x: 100, z: -200 }],
    ["X: 5 Z: 7", { x: 5, z: 7 }],
    ["just 5", null],
  ])("pasting %j fills %j", (text, coords) => {
    expect(pastedCoords(text)).toEqual(coords);
  });
});
