// Records the page receives from the program (or from an exported site).

export interface PlayerInfo {
  uuid: string;
  name: string;
  x: number | null;
  y: number | null;
  z: number | null;
  dimension: string;
  isHost: boolean;
  mountType?: string;
  mountName?: string;
  respawnX?: number;
  respawnY?: number;
  respawnZ?: number;
  respawnDimension?: string;
}

/** The world summary: the answer of read_level_dat and the payload of "seed:changed". */
export interface LevelInfo {
  /** Decimal text of the signed 64-bit seed. */
  seed: string;
  dataVersion: number;
  versionName: string;
  levelName: string;
  worldType: string;
  spawnX: number;
  spawnZ: number;
  spawnChunkRadius: number | null;
  playerX: number | null;
  playerY: number | null;
  playerZ: number | null;
  playerDimension: string | null;
  dayTime: number | null;
  worldDir: string;
  difficulty: number;
  worldTime: number | null;
  edition: "java" | "bedrock";
  players: PlayerInfo[];
  serverBrands: string[];
  borderCenterX: number | null;
  borderCenterZ: number | null;
  borderSize: number | null;
  gameRules: Record<string, string>;
  allowCommands?: boolean;
  /** False when the save holds no difficulty (`difficulty` is then the game's default); absent otherwise. */
  difficultySaved?: false;
}

export interface SavedWorld {
  name: string;
  levelDatPath: string;
  modifiedSecs: number;
  edition: string;
}

/**
 * A tile command's answer [path, mtime] or [path, mtime, sourceId] as the page keeps it. The
 * source identity (16 hex digits) names the files the tile was drawn from: it changes whenever
 * they do, also within the same second.
 */
export interface TileAnswer {
  path: string;
  mtime: number;
  sourceId?: string;
}

export interface BlockAt {
  blockName: string | null;
  inhabitedTime: number | null;
  specialMultiplier?: number;
  regionalDifficulty?: number;
  blockY?: number;
  dataVersion?: number;
}

export interface ChunkTicket {
  chunkX: number;
  chunkZ: number;
  ticketType: string;
  level: number;
}

export interface RegionChange {
  dimension: string;
  regions: [number, number][];
}

export type Dimension = "overworld" | "nether" | "end";
export const DIMENSIONS: readonly Dimension[] = ["overworld", "nether", "end"];

export function dimensionId(d: string): number {
  return d === "nether" ? -1 : d === "end" ? 1 : 0;
}

/** The page's dimension name of a game id ("minecraft:the_nether" → "nether"). */
export function dimensionOfGameId(id: string | null | undefined): Dimension | null {
  switch (id) {
    case "minecraft:overworld":
      return "overworld";
    case "minecraft:the_nether":
      return "nether";
    case "minecraft:the_end":
      return "end";
    default:
      return null;
  }
}

function str(v: unknown, fallback = ""): string {
  return typeof v === "string" ? v : fallback;
}
function num(v: unknown, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}
function optNum(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

/** A world summary as received, with every member checked; null when it is not one (no seed text). */
export function readLevelInfo(raw: unknown): LevelInfo | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.seed !== "string" && typeof r.seed !== "number") return null;
  const rules: Record<string, string> = {};
  if (typeof r.gameRules === "object" && r.gameRules !== null && !Array.isArray(r.gameRules)) {
    for (const [k, v] of Object.entries(r.gameRules as Record<string, unknown>)) rules[k] = String(v);
  }
  const players = Array.isArray(r.players)
    ? r.players
        .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null)
        .map((p) => ({
          ...(p as object),
          uuid: str(p.uuid),
          name: str(p.name),
          x: optNum(p.x),
          y: optNum(p.y),
          z: optNum(p.z),
          dimension: str(p.dimension),
          isHost: p.isHost === true,
        }))
    : [];
  return {
    seed: String(r.seed),
    dataVersion: num(r.dataVersion, 0),
    versionName: str(r.versionName),
    levelName: str(r.levelName),
    worldType: str(r.worldType, "default"),
    spawnX: num(r.spawnX, 0),
    spawnZ: num(r.spawnZ, 0),
    spawnChunkRadius: optNum(r.spawnChunkRadius),
    playerX: optNum(r.playerX),
    playerY: optNum(r.playerY),
    playerZ: optNum(r.playerZ),
    playerDimension: typeof r.playerDimension === "string" ? r.playerDimension : null,
    dayTime: optNum(r.dayTime),
    worldDir: str(r.worldDir),
    difficulty: num(r.difficulty, 2),
    worldTime: optNum(r.worldTime),
    edition: r.edition === "bedrock" ? "bedrock" : "java",
    players,
    serverBrands: Array.isArray(r.serverBrands) ? r.serverBrands.map((b) => String(b)) : [],
    borderCenterX: optNum(r.borderCenterX),
    borderCenterZ: optNum(r.borderCenterZ),
    borderSize: optNum(r.borderSize),
    gameRules: rules,
    ...(typeof r.allowCommands === "boolean" ? { allowCommands: r.allowCommands } : {}),
    ...(r.difficultySaved === false ? { difficultySaved: false as const } : {}),
  };
}
