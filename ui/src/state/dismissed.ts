// Structures the user marked as useless, per seed, in browser storage: a list
// of keys type + ":" + x + ":" + z. The structure layer hides them; the Seed
// panel lists and restores them. Every write goes straight to storage, so the
// layer and the panel always read the same list. Callers raise the structure
// counter (CLEAR_STRUCTURE_CACHE) after a change so the layer scans again.

import { dismissedKey, readJson, writeJson, type KeyValueStore } from "./storage";

export interface DismissedStructure {
  key: string;
  type: string;
  x: number;
  z: number;
}

export function dismissedStructureKey(type: string, x: number, z: number): string {
  return type + ":" + x + ":" + z;
}

/** A stored key as its parts, or null when it is not type:x:z with integer coordinates. */
export function parseDismissedKey(key: string): DismissedStructure | null {
  const m = /^([a-z_]+):(-?\d+):(-?\d+)$/.exec(key);
  if (!m) return null;
  const x = Number(m[2]);
  const z = Number(m[3]);
  if (!Number.isSafeInteger(x) || !Number.isSafeInteger(z)) return null;
  return { key, type: m[1], x, z };
}

/** The seed's dismissed keys; a stored value of the wrong shape counts as none, bad entries are skipped. */
export function loadDismissed(storage: KeyValueStore, seed: bigint): string[] {
  const raw = readJson(storage, dismissedKey(seed));
  if (!Array.isArray(raw)) return [];
  return raw.filter((k): k is string => typeof k === "string" && parseDismissedKey(k) !== null);
}

/** The seed's dismissed structures with their parts, in the order they were dismissed. */
export function listDismissed(storage: KeyValueStore, seed: bigint): DismissedStructure[] {
  return loadDismissed(storage, seed).map((k) => parseDismissedKey(k)!);
}

export function dismissStructure(storage: KeyValueStore, seed: bigint, type: string, x: number, z: number): string[] {
  const list = loadDismissed(storage, seed);
  const key = dismissedStructureKey(type, x, z);
  if (!list.includes(key)) list.push(key);
  writeJson(storage, dismissedKey(seed), list);
  return list;
}

export function restoreDismissed(storage: KeyValueStore, seed: bigint, key: string): string[] {
  const list = loadDismissed(storage, seed).filter((k) => k !== key);
  writeJson(storage, dismissedKey(seed), list);
  return list;
}

export function restoreAllDismissed(storage: KeyValueStore, seed: bigint): void {
  writeJson(storage, dismissedKey(seed), []);
}
