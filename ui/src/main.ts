import "leaflet/dist/leaflet.css";
import "./style.css";
import { startApp } from "./app";
import { createBridge } from "./bridge";
import { createCommandDataSource } from "./data/command-source";
import { memoryStore, type KeyValueStore } from "./state/storage";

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

const app = startApp(root, createCommandDataSource(createBridge()), browserStorage());
// Tests and the debug console reach the page's state through this handle.
(window as unknown as { quillmere?: unknown }).quillmere = app;
