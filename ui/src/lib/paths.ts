// Small helpers around world paths and failure texts.

/** The first dropped path that ends in ".dat" (any letter case), or null. */
export function droppedLevelDat(paths: readonly string[]): string | null {
  return paths.find((p) => p.toLowerCase().endsWith(".dat")) ?? null;
}

/** The text shown for a failed command: its error text as it came. */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  if (err === null || err === undefined) return "Unknown error";
  return String(err);
}
