// Small text formatters of the page.

/** The age of a saved world: "just now", "5m ago", "3h ago", "2d ago", "1w ago", "4mo ago". */
export function formatAge(secondsAgo: number): string {
  const s = Math.max(0, Math.floor(secondsAgo));
  if (s < 60) return "just now";
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  if (s < 7 * 86400) return `${Math.floor(s / 86400)}d ago`;
  if (s < 30 * 86400) return `${Math.floor(s / (7 * 86400))}w ago`;
  return `${Math.floor(s / (30 * 86400))}mo ago`;
}

/** Numbers in a pasted text: "/tp @s 100 64 -200" → [100, 64, -200]. */
export function numbersIn(text: string): number[] {
  return (text.match(/[+-]?\d+(?:\.\d+)?/g) ?? []).map(Number);
}

/** X and Z from a pasted text: with two numbers both, with three the first and third. */
export function pastedCoords(text: string): { x: number; z: number } | null {
  const n = numbersIn(text);
  if (n.length === 2) return { x: n[0], z: n[1] };
  if (n.length === 3) return { x: n[0], z: n[2] };
  return null;
}
