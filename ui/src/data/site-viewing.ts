// How an exported site is viewed: browsers refuse a page opened straight from
// its folder (a file:// address) the files the map needs, so the folder is
// served by a small local web server. This module is the one source of the
// folder and the command: the export dialog, the viewer and the site's own
// notice (src/site-notice/file-notice.ts, built into the site's file-notice.js)
// all use it.

/** The address the serving command below makes the site available at. */
export const SITE_SERVE_URL = "http://localhost:8000/";

/** What to do instead of opening the site as a file. */
export const SITE_SERVE_TEXT = `View it through a small local web server instead: run this one line in a terminal, then open ${SITE_SERVE_URL} in a browser.`;

/** Why a site's folder is served rather than opened as a file, and what to do. */
export const SITE_VIEWING_TEXT =
  "Opened straight from its folder (a file:// address) the map cannot load its files: browsers do not allow it. " +
  SITE_SERVE_TEXT;

/** Whether a path is a Windows one (a drive letter, or a network share). */
function windowsPath(path: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(path) || path.startsWith("\\\\") || path.startsWith("//");
}

/**
 * A folder path as one argument of a terminal command: in double quotes for a
 * Windows path, else in single quotes (a quote inside written as '\'').
 */
export function shellQuoted(path: string): string {
  if (windowsPath(path)) return `"${path.replace(/"/g, "")}"`;
  return `'${path.replace(/'/g, "'\\''")}'`;
}

/** The one-line command that serves a site's folder at SITE_SERVE_URL (Python's built-in web server). */
export function siteServeCommand(folder: string): string {
  const python = windowsPath(folder) ? "python" : "python3";
  return `${python} -m http.server --directory ${shellQuoted(folder)}`;
}

/**
 * The folder of a page's file:// address (decoded), or null for other
 * addresses. A Windows folder is written the way Windows writes it, as the
 * folder dialog answers it: "/C:/x/y" as C:\x\y, and an address with a host,
 * file://server/share/x (a network share), as \\server\share\x.
 */
export function folderOfFileUrl(href: string): string | null {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (url.protocol !== "file:") return null;
  let path = decodeURIComponent(url.pathname);
  path = path.slice(0, path.lastIndexOf("/") + 1) || "/";
  if (url.host) {
    path = `//${url.host}${path}`;
  } else if (/^\/[A-Za-z]:\//.test(path)) {
    path = path.slice(1);
  } else {
    return path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
  }
  // A Windows folder keeps the separator after its drive (C:\ is the drive's root, C: is not).
  if (path.endsWith("/") && !/^[A-Za-z]:\/$/.test(path)) path = path.slice(0, -1);
  return path.replace(/\//g, "\\");
}
