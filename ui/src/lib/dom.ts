// Building the page's DOM. Text always goes in as text (textContent, text
// nodes), never as markup, so names from worlds and errors from commands are
// shown exactly as they are and cannot add elements or run script.

type Child = Node | string | number | null | undefined | false;

export interface ElOptions {
  class?: string;
  text?: string;
  title?: string;
  attrs?: Record<string, string>;
  on?: { [K in keyof HTMLElementEventMap]?: (ev: HTMLElementEventMap[K]) => void };
}

export function el<K extends keyof HTMLElementTagNameMap>(tag: K, opts: ElOptions = {}, children: Child[] = []): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (opts.class) node.className = opts.class;
  if (opts.title !== undefined) node.title = opts.title;
  if (opts.attrs) for (const [k, v] of Object.entries(opts.attrs)) node.setAttribute(k, v);
  if (opts.text !== undefined) node.textContent = opts.text;
  if (opts.on) {
    for (const [name, fn] of Object.entries(opts.on)) node.addEventListener(name, fn as EventListener);
  }
  append(node, children);
  return node;
}

export function append(parent: Node, children: Child[]): void {
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    parent.appendChild(typeof c === "string" || typeof c === "number" ? document.createTextNode(String(c)) : c);
  }
}

export function button(text: string, onClick: (ev: MouseEvent) => void, opts: ElOptions = {}): HTMLButtonElement {
  const b = el("button", { ...opts, text, attrs: { type: "button", ...(opts.attrs ?? {}) } });
  b.addEventListener("click", onClick);
  return b;
}

/** Whether a key event comes from a field the user is typing in. */
export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName);
}

/** Copies a text to the clipboard; a failure is ignored. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
