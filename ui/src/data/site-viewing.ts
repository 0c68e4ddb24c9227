// How an exported site is viewed: browsers refuse a page opened straight from
// its folder (a file:// address) the files the map needs, so the folder is
// served by a small local web server. The site's own notice
// (static-site/file-notice.js) says the same in the same words.

/** The address the serving command below makes the site available at. */
export const SITE_SERVE_URL = "http://localhost:8000/";

/** Why a site's folder is served rather than opened as a file, and what to do. */
export const SITE_VIEWING_TEXT =
  "Opened straight from its folder (a file:// address) the map cannot load its files: browsers do not allow it. " +
  `View it through a small local web server instead: run this one line in a terminal, then open ${SITE_SERVE_URL} in a browser.`;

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

/** The folder of a page's file:// address (decoded; "/C:/x" read as "C:/x"), or null for other addresses. */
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
  if (/^\/[A-Za-z]:\//.test(path)) path = path.slice(1);
  if (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
  return url.host ? `//${url.host}${path}` : path;
}
