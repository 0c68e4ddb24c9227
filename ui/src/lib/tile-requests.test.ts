import { describe, expect, it, vi } from "vitest";
import { JobQueue, type Job } from "./job-queue";
import { TileRequests } from "./tile-requests";

/** A fetch whose answers the test hands out by hand. */
function manual() {
  const calls: { job: Job; answer: (v: string | null) => void; fail: (e: unknown) => void }[] = [];
  const work = (job: Job) =>
    new Promise<string | null>((answer, fail) => {
      calls.push({ job, answer, fail });
    });
  return { calls, work };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

/** Settled values of a set of waits, "pending" while unsettled. */
function track(promises: Record<string, Promise<string | null>>) {
  const seen: Record<string, string | null | "pending"> = {};
  for (const [k, p] of Object.entries(promises)) {
    seen[k] = "pending";
    void p.then((v) => (seen[k] = v));
  }
  return seen;
}

describe("tile requests", () => {
  it("settles every wait: a tile cancelled while its job was queued, and one whose job the queue cancelled", async () => {
    // One active job at a time: the second and third tiles wait in the queue.
    const q = new JobQueue("test/tiles", 1);
    const r = new TileRequests<string>(q);
    const { calls, work } = manual();
    const seen = track({
      a: r.request("a", "a", 0, work),
      b: r.request("b", "b", 1, work),
      c: r.request("c", "c", 2, work),
    });
    r.cancel("b"); // the tile left the map while queued
    q.cancelAll(); // the layer was rebuilt: the queue is cancelled whole
    await flush();
    expect(seen).toEqual({ a: null, b: null, c: null });
    expect(r.waiting).toBe(0);
    expect(q.snapshot()).toMatchObject({ active: 0, pending: 0 });
    // The late answer of the cancelled active job draws nothing.
    calls[0].answer("late");
    await flush();
    expect(seen.a).toBe(null);
  });

  it("a redrawn tile's first wait settles empty and its new wait gets the answer", async () => {
    const q = new JobQueue("test/redraw", 4);
    const r = new TileRequests<string>(q);
    const { calls, work } = manual();
    const seen = track({ first: r.request("t", "t", 0, work) });
    const second = track({ second: r.request("t", "t", 0, work) });
    await flush();
    expect(seen.first).toBe(null);
    expect(calls.map((c) => c.job.cancelled)).toEqual([true, false]);
    calls[1].answer("pixels");
    await flush();
    expect(second.second).toBe("pixels");
    expect(q.snapshot()).toMatchObject({ active: 0, started: 2, completed: 1, cancelled: 1 });
  });

  it("shares an ancestor fetch among its children and cancels it only when the last child leaves", async () => {
    const q = new JobQueue("test/parent", 4);
    const r = new TileRequests<string>(q);
    const { calls, work } = manual();
    const seen = track({
      c1: r.request("c1", "parent:0:0:2", 0, work),
      c2: r.request("c2", "parent:0:0:2", 0, work),
      c3: r.request("c3", "parent:0:0:2", 0, work),
    });
    expect(calls).toHaveLength(1);
    r.cancel("c1");
    // c2 is drawn again: it leaves and joins the same fetch; the fetch stays.
    const again = track({ c2b: r.request("c2", "parent:0:0:2", 0, work) });
    r.cancel("c3");
    await flush();
    expect(calls[0].job.cancelled).toBe(false);
    calls[0].answer("parent");
    await flush();
    expect(seen).toEqual({ c1: null, c2: null, c3: null });
    expect(again.c2b).toBe("parent");

    // Every child leaves: the shared job is cancelled in the queue.
    const abort = vi.fn();
    void r.request("d1", "parent:1:0:2", 0, work);
    void r.request("d2", "parent:1:0:2", 0, work);
    calls[1].job.onAbort = abort;
    r.cancel("d1");
    expect(abort).not.toHaveBeenCalled();
    r.cancel("d2");
    expect(abort).toHaveBeenCalledTimes(1);
    expect(r.waiting).toBe(0);
  });

  it("children drawn again after their sources changed share a fetch started after the change, never the one under way", async () => {
    const q = new JobQueue("test/changed", 4);
    const r = new TileRequests<string>(q);
    const { calls, work } = manual();
    const before = track({ c1: r.request("c1", "parent:0:0:4", 0, work), c2: r.request("c2", "parent:0:0:4", 0, work) });
    // The region changes while the ancestor is being read: both children are drawn again.
    const since = r.stamp();
    const after = track({ c1: r.request("c1", "parent:0:0:4", 0, work, since), c2: r.request("c2", "parent:0:0:4", 0, work, since) });
    // A third child shown later joins the new fetch.
    const later = track({ c3: r.request("c3", "parent:0:0:4", 0, work) });
    expect(calls).toHaveLength(2);
    expect(calls[0].job.cancelled).toBe(true);
    calls[0].answer("as it was");
    calls[1].answer("as it is");
    await flush();
    expect(before).toEqual({ c1: null, c2: null });
    expect(after).toEqual({ c1: "as it is", c2: "as it is" });
    expect(later.c3).toBe("as it is");
    expect(r.waiting).toBe(0);
  });

  it("settles empty when the fetch fails or throws, and reports the error", async () => {
    const q = new JobQueue("test/fail", 2);
    const errors: unknown[] = [];
    const r = new TileRequests<string>(q, (e) => errors.push(e));
    const seen = track({
      rejected: r.request("a", "a", 0, () => Promise.reject(new Error("no tile"))),
      thrown: r.request("b", "b", 0, () => {
        throw new Error("bug");
      }),
    });
    await flush();
    expect(seen).toEqual({ rejected: null, thrown: null });
    expect(errors).toHaveLength(2);
    expect(q.snapshot()).toMatchObject({ active: 0, pending: 0, completed: 2 });
  });
});
