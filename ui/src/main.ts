import "./style.css";
import { getVersion } from "./bridge";
import { mountStartScreen } from "./start-screen";

const root = document.getElementById("app");
if (!root) throw new Error("index.html has no #app element");

const startScreen = mountStartScreen(root);
getVersion().then(
  (version) => startScreen.showVersion(version),
  (err) => console.error("Quillmere: could not read the program's version:", err),
);
