// The outstanding fetches of one tile layer. A tile waits for exactly one
// fetch: its own, or one shared with its siblings (the ancestor tile that
// several enlarged tiles are cut from). Every wait settles: with the fetched
// value, or with null when the tile gave up (it left the map or is drawn
// again) or its job was cancelled in the queue — so a tile never stays
// "loading" with nothing left in the queue. A shared fetch is cancelled when
// its last waiting tile gives up. Owned by one layer; the page's script
// thread is its only user.

import type { Job, JobQueue } from "./job-queue";

interface Fetch<T> {
  job: Job | null;
  /** Tiles waiting for this fetch, with the function that settles each one's wait. */
  waiters: Map<string, (v: T | null) => void>;
}

export class TileRequests<T> {
  private readonly fetches = new Map<string, Fetch<T>>();
  /** The fetch each waiting tile waits for. */
  private readonly waitOf = new Map<string, string>();

  constructor(
    private readonly queue: JobQueue,
    private readonly onError: (err: unknown) => void = () => {},
  ) {}

  /**
   * Tile `tileKey` waits for the fetch `fetchKey` (its own key, or a shared
   * one), which `work` does through the queue when nobody started it yet. A
   * tile that already waits gives up its earlier wait first.
   */
  request(tileKey: string, fetchKey: string, priority: number, work: (job: Job) => Promise<T | null>): Promise<T | null> {
    this.cancel(tileKey);
    return new Promise<T | null>((resolve) => {
      let f = this.fetches.get(fetchKey);
      if (!f) {
        const entry: Fetch<T> = { job: null, waiters: new Map() };
        f = entry;
        this.fetches.set(fetchKey, entry);
        const job = this.queue.enqueue(
          priority,
          (j) => {
            let answer: Promise<T | null>;
            try {
              answer = work(j);
            } catch (err) {
              answer = Promise.reject(err);
            }
            answer
              .then(
                (v) => this.settle(fetchKey, entry, j.cancelled ? null : v),
                (err) => {
                  this.onError(err);
                  this.settle(fetchKey, entry, null);
                },
              )
              .finally(() => j.release());
          },
          () => this.settle(fetchKey, entry, null),
        );
        // A job the queue cancelled at once has settled its waiters already.
        if (this.fetches.get(fetchKey) === entry) entry.job = job;
      }
      f.waiters.set(tileKey, resolve);
      this.waitOf.set(tileKey, fetchKey);
    });
  }

  /** Tile `tileKey` gives up its wait; a fetch nobody waits for any more is cancelled. */
  cancel(tileKey: string): void {
    const fetchKey = this.waitOf.get(tileKey);
    if (fetchKey === undefined) return;
    this.waitOf.delete(tileKey);
    const f = this.fetches.get(fetchKey);
    const resolve = f?.waiters.get(tileKey);
    if (!f || !resolve) return;
    f.waiters.delete(tileKey);
    resolve(null);
    if (f.waiters.size === 0) {
      this.fetches.delete(fetchKey);
      if (f.job) this.queue.cancel(f.job);
    }
  }

  /** Every tile gives up its wait and every fetch is cancelled. */
  cancelAll(): void {
    for (const tileKey of [...this.waitOf.keys()]) this.cancel(tileKey);
  }

  /** Tiles waiting now. */
  get waiting(): number {
    return this.waitOf.size;
  }

  private settle(fetchKey: string, f: Fetch<T>, v: T | null): void {
    if (this.fetches.get(fetchKey) === f) this.fetches.delete(fetchKey);
    for (const [tileKey, resolve] of f.waiters) {
      if (this.waitOf.get(tileKey) === fetchKey) this.waitOf.delete(tileKey);
      resolve(v);
    }
    f.waiters.clear();
  }
}
