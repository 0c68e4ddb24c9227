// The open world's facts as the World panel words them: where its level.dat
// lies, a warning about non-vanilla servers, the difficulty's name, the day
// and whether cheats are on. Pure functions of the world summary.

/** The last three parts of a level.dat path, joined by "/": "saves/My World/level.dat". */
export function levelDatTail(path: string): string {
  return path.split(/[\\/]+/).filter((p) => p !== "").slice(-3).join("/");
}

export interface BrandWarning {
  text: string;
  tooltip: string;
}

/** The warning for server brands other than "vanilla" (any case); null when there are none. */
export function serverBrandWarning(brands: readonly string[]): BrandWarning | null {
  const odd = brands.filter((b) => b.toLowerCase() !== "vanilla");
  if (odd.length === 0) return null;
  const list = odd.join(", ");
  return {
    text: "⚠ " + list,
    tooltip: `Server brand${odd.length > 1 ? "s" : ""}: ${list} — zadidiva predictions assume vanilla worldgen and may not match a modded server`,
  };
}

const DIFFICULTIES = ["Peaceful", "Easy", "Normal", "Hard"];

export function difficultyName(d: number): string {
  return Number.isInteger(d) && d >= 0 && d < DIFFICULTIES.length ? DIFFICULTIES[d] : String(d);
}

/** What the World panel says for a save that holds no difficulty (worlds before 1.8 keep it in the game's options). */
export const DIFFICULTY_NOT_SAVED = "Not saved";
export const DIFFICULTY_NOT_SAVED_NOTE = "This save holds no difficulty (worlds before 1.8 keep it in the game's options); local difficulty assumes Normal";

const thousands = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** The in-game day of a world time in ticks, with thousands separators; null when the time is unknown. */
export function dayText(worldTime: number | null): string | null {
  if (worldTime === null || !Number.isFinite(worldTime)) return null;
  return thousands.format(Math.floor(worldTime / 24000));
}

export interface Fact {
  label: string;
  value: string;
  /** Set for a value that differs from the game's default, with the reason as tooltip. */
  changed?: string;
}

export function worldFacts(info: {
  levelName: string;
  versionName: string;
  difficulty: number;
  difficultySaved?: false;
  worldTime: number | null;
  allowCommands?: boolean;
}): Fact[] {
  const facts: Fact[] = [
    { label: "Level", value: info.levelName || "—" },
    { label: "Version", value: info.versionName },
    info.difficultySaved === false
      ? { label: "Difficulty", value: DIFFICULTY_NOT_SAVED, changed: DIFFICULTY_NOT_SAVED_NOTE }
      : { label: "Difficulty", value: difficultyName(info.difficulty) },
  ];
  const day = dayText(info.worldTime);
  if (day !== null) facts.push({ label: "Day", value: day });
  facts.push(
    info.allowCommands
      ? { label: "Allow commands", value: "Yes", changed: "Cheats are enabled (vanilla default: off)" }
      : { label: "Allow commands", value: "No" },
  );
  return facts;
}
