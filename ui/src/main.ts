import "leaflet/dist/leaflet.css";
import "./style.css";
import { startApp } from "./app";
import { createBridge } from "./bridge";
import { createCommandDataSource } from "./data/command-source";
import { createStaticSiteDataSource } from "./data/static-source";
import { SITE_VIEWING_TEXT, folderOfFileUrl, siteServeCommand } from "./data/site-viewing";
import { readShareLink } from "./state/share-link";
import { MAX_ZOOM, MIN_ZOOM } from "./map/zoom";
import type { DataSource } from "./data/source";
import { memoryStore, type KeyValueStore } from "./state/storage";

/** True in the build written into exported sites (vite build --mode static). */
declare const __STATIC_SITE__: boolean;

const root = document.getElementById("app");
if (!root) throw new Error("index.html has no #app element");

function browserStorage(): KeyValueStore {
  try {
    const probe = "wrenfold:probe";
    localStorage.setItem(probe, "1");
    localStorage.removeItem(probe);
    return localStorage;
  } catch {
    return memoryStore();
  }
}

function start(source: DataSource) {
  const app = startApp(root!, source, browserStorage());
  // Tests and the debug console reach the page's state through this handle.
  (window as unknown as { quillmere?: unknown }).quillmere = app;
  return app;
}

if (__STATIC_SITE__) {
  const source = createStaticSiteDataSource();
  const wordmark = document.createElement("h1");
  wordmark.className = "wordmark";
  wordmark.textContent = "Quillmere";
  const status = document.createElement("p");
  status.className = "static-loading";
  status.textContent = "Loading map…";
  root.replaceChildren(wordmark, status);
  source.manifest().then(
    () => {
      const app = start(source);
      const link = readShareLink(location.search, MIN_ZOOM, MAX_ZOOM);
      if (link) app.openShareLinkWhenReady(link, (url) => history.replaceState(history.state, "", url));
    },
    (err) => {
      console.warn(err);
      status.textContent = "Could not load manifest.json.";
      // A browser that ran the page from a file address still refuses it the site's files.
      const folder = folderOfFileUrl(location.href);
      if (folder !== null) {
        const how = document.createElement("p");
        how.textContent = SITE_VIEWING_TEXT;
        const command = document.createElement("pre");
        command.textContent = siteServeCommand(folder);
        root.append(how, command);
      }
    },
  );
} else {
  start(createCommandDataSource(createBridge()));
}
