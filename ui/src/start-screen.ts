// The start screen shown while no world or seed is open, and the corner tag
// with the program's version.

export interface StartScreen {
  /** Shows "v" + version in the corner tag. */
  showVersion(version: string): void;
}

export function mountStartScreen(root: HTMLElement): StartScreen {
  const screen = document.createElement("section");
  screen.className = "start-screen";
  const heading = document.createElement("h1");
  heading.textContent = "Quillmere";
  screen.append(heading);

  const tag = document.createElement("span");
  tag.id = "version-tag";
  tag.className = "version-tag";
  tag.hidden = true;

  root.replaceChildren(screen, tag);

  return {
    showVersion(version) {
      // Text from the program is set as text, never parsed as HTML.
      tag.textContent = `v${version}`;
      tag.hidden = false;
    },
  };
}
