// An exported site opened straight from its folder (a file:// address): the
// browser refuses the map's script and files, so instead of a blank page this
// says in plain words how to view it, with the folder's own path. Built as the
// site's classic script file-notice.js (vite.config.ts), which browsers still
// run from a file address; over http it does nothing and the map starts as
// usual. The folder and the command come from the module the export dialog
// uses.
import { SITE_SERVE_TEXT, folderOfFileUrl, siteServeCommand } from "../data/site-viewing";

(() => {
  const root = document.getElementById("app");
  const folder = folderOfFileUrl(location.href);
  if (!root || folder === null) return;

  function add(parent: HTMLElement, tag: string, text?: string): HTMLElement {
    const e = document.createElement(tag);
    if (text) e.textContent = text;
    parent.appendChild(e);
    return e;
  }
  const box = document.createElement("div");
  box.id = "file-notice";
  box.setAttribute("role", "alert");
  box.style.maxWidth = "44rem";
  box.style.margin = "3rem auto";
  box.style.padding = "0 1rem";
  box.style.font = "16px/1.5 system-ui, sans-serif";
  add(box, "h1", "Quillmere");
  add(
    box,
    "p",
    "This map cannot be shown when its index.html is opened straight from the folder: browsers do not let a page opened as a file (a file:// address) load the map's files.",
  );
  add(box, "p", SITE_SERVE_TEXT);
  const pre = add(box, "pre");
  pre.style.whiteSpace = "pre-wrap";
  pre.style.padding = "0.6rem 0.8rem";
  pre.style.background = "#eef0f3";
  add(pre, "code", siteServeCommand(folder));
  add(box, "p", "This map's folder: " + folder);
  add(box, "p", "Any other web server that serves this folder works as well, and so does putting the folder on a web host.");
  root.replaceChildren(box);
})();
