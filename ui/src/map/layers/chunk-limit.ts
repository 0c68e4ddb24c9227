// The largest chunk rectangle the local-difficulty and carver commands answer
// in one request: above it they answer nothing, so a tile that would need
// more is not asked for at all.

import { chunkCount, tileChunkRange, type TileCoords } from "../../lib/tiles";

export const MAX_REQUEST_CHUNKS = 65536;

/** Whether a tile of this edge spans more chunks than one request may cover. */
export function exceedsChunkLimit(c: TileCoords, edge: number): boolean {
  return chunkCount(tileChunkRange(c, edge)) > MAX_REQUEST_CHUNKS;
}
