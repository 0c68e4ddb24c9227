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

/**
 * The level.dat to open for a path the user typed, pasted or dropped as text:
 * surrounding blanks and quotes go, a file:// URL becomes its path, a path
 * that does not end in ".dat" names the world folder and gets its level.dat
 * (joined with the separator the path itself uses). Null for an empty text.
 */
export function levelDatOfTypedPath(text: string): string | null {
  const p = typedPath(text);
  if (p === null) return null;
  if (p.toLowerCase().endsWith(".dat")) return p;
  const sep = p.includes("\\") && !p.includes("/") ? "\\" : "/";
  const folder = p.length > 1 ? p.replace(/[\\/]+$/, "") : p;
  return folder === "" || folder === sep ? sep + "level.dat" : folder + sep + "level.dat";
}

/**
 * The path the user typed, pasted or dropped as text, as they gave it:
 * without surrounding blanks and quotes, a file:// URL as its path. Null for
 * an empty text.
 */
export function typedPath(text: string): string | null {
  let p = text.trim();
  if (p.length >= 2 && (p[0] === '"' || p[0] === "'") && p[p.length - 1] === p[0]) p = p.slice(1, -1).trim();
  if (/^file:\/\//i.test(p)) p = filePathOfUrl(p) ?? "";
  return p === "" ? null : p;
}

/** The local path of a file:// URL (host empty or localhost), or null. */
export function filePathOfUrl(url: string): string | null {
  let u: URL;
  try {
    u = new URL(url.trim());
  } catch {
    return null;
  }
  if (u.protocol !== "file:" || (u.hostname !== "" && u.hostname !== "localhost")) return null;
  let p: string;
  try {
    p = decodeURIComponent(u.pathname);
  } catch {
    return null;
  }
  // file:///C:/Users/... names a Windows path.
  if (/^\/[A-Za-z]:\//.test(p)) p = p.slice(1).replace(/\//g, "\\");
  return p;
}

/** Paths that a browser drop carries as text (file URLs of a file manager, or a path dragged as text). */
export function droppedTextPaths(uriList: string, plain: string): string[] {
  const out: string[] = [];
  for (const line of uriList.split(/\r?\n/)) {
    const t = line.trim();
    if (t === "" || t.startsWith("#")) continue;
    const p = filePathOfUrl(t);
    if (p) out.push(p);
  }
  if (out.length > 0) return out;
  const t = plain.trim();
  if (/^file:\/\//i.test(t)) {
    const p = filePathOfUrl(t);
    return p ? [p] : [];
  }
  return t.startsWith("/") || /^[A-Za-z]:\\/.test(t) ? [t] : [];
}

/**
 * The words for a world that would not open: a typed path that names a file
 * other than a level.dat gets its level.dat looked for inside it, which the
 * system refuses as "Not a directory"; that path is neither a world folder
 * nor a level.dat. Any other error keeps its own words.
 */
export function openWorldErrorText(levelDat: string, error: string): string {
  const m = /^(.*)[\\/]level\.dat$/i.exec(levelDat);
  if (m && m[1] !== "" && /not a directory/i.test(error)) return `${m[1]} is neither a world folder nor a level.dat.`;
  return error;
}

/**
 * The words for a typed path that would not open (`levelDat` is the
 * level.dat looked for, levelDatOfTypedPath). A path that names nothing is
 * said not to exist, named as typed: the program's "The world folder FOLDER
 * no longer exists" is the word for a world that was there and was deleted,
 * not for a mistyped path. Any other error as openWorldErrorText.
 */
export function typedPathErrorText(typed: string, levelDat: string, error: string): string {
  const gone = /^The world folder (.*) no longer exists$/.exec(error);
  const folder = levelDat.replace(/[\\/][^\\/]*$/, "");
  if ((gone && gone[1] === folder) || error === `Cannot open ${levelDat}: No such file or directory`) return `The path ${typed} does not exist`;
  return openWorldErrorText(levelDat, error);
}

/** A folder path without the separators that may end it ("/" stays "/"); folders are compared in this form. */
export function folderKey(path: string): string {
  const trimmed = path.trim().replace(/[\\/]+$/, "");
  return trimmed === "" && /^[\\/]/.test(path.trim()) ? path.trim()[0] : trimmed;
}

/** The last part of a folder path: what tells worlds apart whose level names agree. */
export function folderName(path: string): string {
  const key = folderKey(path);
  return key.split(/[\\/]/).pop() || key;
}

/**
 * Whether two spellings of a level.dat path name the same file as far as the
 * text tells: "/" and "\" count alike, and so do repeated separators, "." parts
 * and separators at the end; a Windows path (a drive letter or "\\" first)
 * ignores letter case. Links and ".." are not followed: spellings that differ
 * in them count as different files.
 */
export function sameLevelDat(a: string, b: string): boolean {
  return levelDatKey(a) === levelDatKey(b);
}

function levelDatKey(path: string): string {
  const windows = /^[A-Za-z]:[\\/]/.test(path) || path.startsWith("\\\\");
  const lead = path.startsWith("\\\\") ? "//" : /^[\\/]/.test(path) ? "/" : "";
  const key = lead + path.split(/[\\/]+/).filter((part) => part !== "" && part !== ".").join("/");
  return windows ? key.toLowerCase() : key;
}
