// The overlay workers: two to four background workers that paint overlay
// tiles. Each job goes to the worker with the fewest outstanding jobs.

import type { OverlayMessage } from "./overlay-paint";

export function overlayWorkerCount(logicalProcessors: number | undefined): number {
  const n = logicalProcessors && logicalProcessors > 0 ? logicalProcessors : 4;
  return Math.min(4, Math.max(2, n - 1));
}

interface Slot {
  worker: Worker;
  pending: Map<number, (pixels: Uint8ClampedArray | null) => void>;
}

export class OverlayWorkerPool {
  private slots: Slot[] | null = null;
  private nextId = 1;

  constructor(private readonly makeWorker: () => Worker = () => new Worker(new URL("./overlay-worker.ts", import.meta.url), { type: "module" })) {}

  /** Paints a tile; null when its worker failed. */
  paint(message: OverlayMessage): Promise<Uint8ClampedArray | null> {
    const slots = this.start();
    let slot = slots[0];
    for (const s of slots) if (s.pending.size < slot.pending.size) slot = s;
    const id = this.nextId++;
    return new Promise((resolve) => {
      slot.pending.set(id, resolve);
      const transfer = "values" in message ? [message.values.buffer as ArrayBuffer] : [];
      slot.worker.postMessage({ id, message }, transfer);
    });
  }

  private start(): Slot[] {
    if (this.slots) return this.slots;
    const count = overlayWorkerCount(typeof navigator !== "undefined" ? navigator.hardwareConcurrency : undefined);
    this.slots = [];
    for (let i = 0; i < count; i++) {
      const slot: Slot = { worker: this.makeWorker(), pending: new Map() };
      slot.worker.onmessage = (ev: MessageEvent<{ id: number; pixels: Uint8ClampedArray }>) => {
        const done = slot.pending.get(ev.data.id);
        slot.pending.delete(ev.data.id);
        done?.(ev.data.pixels);
      };
      slot.worker.onerror = () => {
        // A worker error fails all of its outstanding jobs.
        const failed = [...slot.pending.values()];
        slot.pending.clear();
        for (const f of failed) f(null);
      };
      this.slots.push(slot);
    }
    return this.slots;
  }
}
