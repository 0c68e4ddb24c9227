// An exported site opened straight from its folder (a file:// address): the
// browser refuses the map's script and files, so instead of a blank page this
// says in plain words how to view it, with the folder's own path. A classic
// script, which browsers still run from a file address; over http it does
// nothing and the map starts as usual. The page's export dialog says the same
// (src/data/site-viewing.ts).
(function () {
  if (location.protocol !== "file:") return;
  var root = document.getElementById("app");
  if (!root) return;
  var path = decodeURIComponent(location.pathname);
  path = path.slice(0, path.lastIndexOf("/") + 1) || "/";
  if (/^\/[A-Za-z]:\//.test(path)) path = path.slice(1);
  if (path.length > 1 && path.charAt(path.length - 1) === "/") path = path.slice(0, -1);
  if (location.host) path = "//" + location.host + path;
  var windows = /^[A-Za-z]:[\\/]/.test(path) || path.indexOf("//") === 0;
  var quoted = windows ? '"' + path.replace(/"/g, "") + '"' : "'" + path.replace(/'/g, "'\\''") + "'";
  var command = (windows ? "python" : "python3") + " -m http.server --directory " + quoted;
  var url = "http://localhost:8000/";

  function add(parent, tag, text) {
    var e = document.createElement(tag);
    if (text) e.textContent = text;
    parent.appendChild(e);
    return e;
  }
  var box = document.createElement("div");
  box.id = "file-notice";
  box.setAttribute("role", "alert");
  box.style.maxWidth = "44rem";
  box.style.margin = "3rem auto";
  box.style.padding = "0 1rem";
  box.style.font = "16px/1.5 system-ui, sans-serif";
  add(box, "h1", "Quillmere");
  add(box, "p", "This map cannot be shown when its index.html is opened straight from the folder: browsers do not let a page opened as a file (a file:// address) load the map's files.");
  add(box, "p", "View it through a small local web server instead: run this one line in a terminal, then open " + url + " in a browser.");
  var pre = add(box, "pre");
  pre.style.whiteSpace = "pre-wrap";
  pre.style.padding = "0.6rem 0.8rem";
  pre.style.background = "#eef0f3";
  add(pre, "code", command);
  add(box, "p", "This map's folder: " + path);
  add(box, "p", "Any other web server that serves this folder works as well, and so does putting the folder on a web host.");
  root.replaceChildren(box);
})();
