// The outstanding fetches of one tile layer. A tile waits for exactly one
// fetch: its own, or one shared with its siblings (the ancestor tile that
// several enlarged tiles are cut from). Every wait settles: with the fetched
// value, or with null when the tile gave up (it left the map or is drawn
// again) or its job was cancelled in the queue — so a tile never stays
// "loading" with nothing left in the queue. A shared fetch is cancelled when
// its last waiting tile gives up. A tile drawn again because its sources
// changed asks for a fetch started after the change (`stamp`), so it never
// joins one that may read the files as they were. Owned by one layer; the
// page's script thread is its only user.

import type { Job, JobQueue } from "./job-queue";

interface Fetch<T> {
  key: string;
  /** Raised for every fetch started: a fetch of a later stamp started after it. */
  started: number;
  job: Job | null;
  /** Tiles waiting for this fetch, with the function that settles each one's wait. */
  waiters: Map<string, (v: T | null) => void>;
}

export class TileRequests<T> {
  /** The fetch that new waits join, per fetch key. */
  private readonly fetches = new Map<string, Fetch<T>>();
  /** The fetch each waiting tile waits for. */
  private readonly waitOf = new Map<string, Fetch<T>>();
  private counter = 0;

  constructor(
    private readonly queue: JobQueue,
    private readonly onError: (err: unknown) => void = () => {},
  ) {}

  /**
   * Tile `tileKey` waits for the fetch `fetchKey` (its own key, or a shared
   * one), which `work` does through the queue when nobody started it yet. A
   * tile that already waits gives up its earlier wait first. With `since` (a
   * `stamp()`), a fetch started at or before that stamp is not joined: a new
   * one is started, and the old one goes on only for the tiles still waiting
   * for it.
   */
  request(tileKey: string, fetchKey: string, priority: number, work: (job: Job) => Promise<T | null>, since = -1): Promise<T | null> {
    this.cancel(tileKey);
    return new Promise<T | null>((resolve) => {
      let f = this.fetches.get(fetchKey);
      if (f && f.started <= since) {
        this.fetches.delete(fetchKey);
        f = undefined;
      }
      if (!f) {
        const entry: Fetch<T> = { key: fetchKey, started: ++this.counter, job: null, waiters: new Map() };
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
                (v) => this.settle(entry, j.cancelled ? null : v),
                (err) => {
                  this.onError(err);
                  this.settle(entry, null);
                },
              )
              .finally(() => j.release());
          },
          () => this.settle(entry, null),
        );
        // A job the queue cancelled at once has settled its waiters already.
        if (this.fetches.get(fetchKey) === entry) entry.job = job;
      }
      f.waiters.set(tileKey, resolve);
      this.waitOf.set(tileKey, f);
    });
  }

  /** The stamp of now: fetches started up to now are at or before it. */
  stamp(): number {
    return this.counter;
  }

  /** Tile `tileKey` gives up its wait; a fetch nobody waits for any more is cancelled. */
  cancel(tileKey: string): void {
    const f = this.waitOf.get(tileKey);
    if (f === undefined) return;
    this.waitOf.delete(tileKey);
    const resolve = f.waiters.get(tileKey);
    if (!resolve) return;
    f.waiters.delete(tileKey);
    resolve(null);
    if (f.waiters.size === 0) {
      if (this.fetches.get(f.key) === f) this.fetches.delete(f.key);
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

  private settle(f: Fetch<T>, v: T | null): void {
    if (this.fetches.get(f.key) === f) this.fetches.delete(f.key);
    for (const [tileKey, resolve] of f.waiters) {
      if (this.waitOf.get(tileKey) === f) this.waitOf.delete(tileKey);
      resolve(v);
    }
    f.waiters.clear();
  }
}
