// The World Data button's label: the world's level name without formatting
// codes and control characters, else the world folder's name.

const FORMATTING = /§[0-9a-fk-or]/gi;
// Control characters (below 32 and 127).
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/g;
export const MAX_LABEL = 60;

/** The level name with "§" codes and control characters removed, blank runs collapsed, trimmed. */
export function cleanLevelName(name: string): string {
  return name.replace(FORMATTING, "").replace(CONTROL, "").replace(/\s+/g, " ").trim();
}

/**
 * The label of the World Data button: the cleaned level name, else the last
 * part of the world folder, cut to 60 characters and "…"; "World Data"
 * without a world.
 */
export function worldDataLabel(levelName: string | null | undefined, worldDir: string | null | undefined): string {
  if (!worldDir) return "World Data";
  let label = cleanLevelName(levelName ?? "");
  if (label === "") label = worldDir.split(/[\\/]/).filter((p) => p !== "").pop() ?? "";
  if (label === "") return "World Data";
  const chars = Array.from(label);
  return chars.length > MAX_LABEL ? chars.slice(0, MAX_LABEL).join("") + "…" : label;
}
