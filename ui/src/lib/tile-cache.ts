// A bounded, insertion-ordered tile cache: after an insertion that takes it
// above its limit, its 40 oldest entries are deleted at once.

export const EVICT_BATCH = 40;

export class TileCache<V> {
  private readonly entries = new Map<string, V>();

  /** `limit` null: no limit (the world's unlimited-cache setting). */
  constructor(public limit: number | null) {}

  get size(): number {
    return this.entries.size;
  }

  get(key: string): V | undefined {
    return this.entries.get(key);
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  set(key: string, value: V): void {
    // A re-inserted key counts as new.
    this.entries.delete(key);
    this.entries.set(key, value);
    if (this.limit !== null && this.entries.size > this.limit) {
      let n = EVICT_BATCH;
      for (const k of this.entries.keys()) {
        if (n-- <= 0) break;
        this.entries.delete(k);
      }
    }
  }

  delete(key: string): boolean {
    return this.entries.delete(key);
  }

  /** Removes every entry whose key and value match. */
  deleteWhere(test: (key: string, value: V) => boolean): number {
    let n = 0;
    for (const [k, v] of this.entries) {
      if (test(k, v)) {
        this.entries.delete(k);
        n++;
      }
    }
    return n;
  }

  clear(): void {
    this.entries.clear();
  }
}
