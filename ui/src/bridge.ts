// The page's only way to reach the program: named commands with JSON
// arguments, program events, URLs for files in the program's cache folder,
// and the program's version. Code above this module never knows which
// channel carries them:
//
// - Inside the desktop window: the web view's script message handler
//   "invoke". postMessage(JSON.stringify({command, args})) returns a promise
//   that resolves with the reply record {ok: true, value} or
//   {ok: false, error} (so a null error survives the trip) and rejects only
//   when the message could not be delivered. The window pushes program
//   events by calling the global hook window.__quillmereEvent(name, payload).
// - Everywhere else: the program's loopback HTTP server. The page keeps one
//   Server-Sent Events stream open (GET /events?client=ID); each call is a
//   POST /invoke/<command>?client=ID&call=N that is answered 202 at once,
//   and its reply arrives later on the stream as an "invoke:reply" event.
//   This keeps long commands from tying up the browser's few connections
//   per host. Program events arrive on the same stream under their own name.
//
// Files dropped on the desktop window arrive as the event "window:file-drop"
// with the list of their paths; onFileDrop hands that list to the page.

export type EventCallback = (payload: unknown) => void;
export type Unlisten = () => void;
export type CommandArgs = Record<string, unknown>;

export interface Channel {
  /** Runs a command; resolves with its JSON value, rejects with its error (a text, or null). */
  invoke(command: string, args?: CommandArgs): Promise<unknown>;
  /** Calls `cb` with the payload of every event named `event` until the returned function is called. */
  listen(event: string, cb: EventCallback): Unlisten;
  /** URL under which the page can load a file below the program's cache folder. */
  assetUrl(path: string): string;
  /** The program's version, e.g. "2.5.0+VA26.3". */
  getVersion(): Promise<string>;
  /** Set by the desktop window's channel: files dropped on the page arrive as FILE_DROP_EVENT with their paths. */
  readonly deliversFileDrops?: boolean;
}

/** Error text of a call that was lost because the event stream closed for good. */
export const CONNECTION_LOST = "The connection to Quillmere was lost";

/** Name of the global function through which the desktop window delivers events. */
export const WINDOW_EVENT_HOOK = "__quillmereEvent";

/** The event that carries the paths of files dropped on the desktop window. */
export const FILE_DROP_EVENT = "window:file-drop";

export type FileDropCallback = (paths: string[]) => void;

interface ReplyRecord {
  ok?: unknown;
  value?: unknown;
  error?: unknown;
}

interface WindowInvokeHandler {
  postMessage(message: string): unknown;
}

// --- listeners shared by both channels --------------------------------------

interface Subscription {
  cb: EventCallback;
}

class ListenerTable {
  private readonly byEvent = new Map<string, Set<Subscription>>();

  constructor(
    private readonly onFirst: (event: string) => void = () => {},
    private readonly onLast: (event: string) => void = () => {},
  ) {}

  add(event: string, cb: EventCallback): Unlisten {
    let subs = this.byEvent.get(event);
    if (!subs) {
      subs = new Set();
      this.byEvent.set(event, subs);
      this.onFirst(event);
    }
    // One record per subscription: the same callback may be registered
    // twice and then needs two unlistens.
    const sub: Subscription = { cb };
    subs.add(sub);
    return () => {
      const current = this.byEvent.get(event);
      if (!current || !current.delete(sub)) return;
      if (current.size === 0) {
        this.byEvent.delete(event);
        this.onLast(event);
      }
    };
  }

  emit(event: string, payload: unknown): void {
    const subs = this.byEvent.get(event);
    if (!subs) return;
    // A copy: a callback may unlisten (itself or others) while we iterate.
    for (const sub of [...subs]) {
      try {
        sub.cb(payload);
      } catch (err) {
        console.error(`Quillmere: a listener of "${event}" failed:`, err);
      }
    }
  }

  events(): string[] {
    return [...this.byEvent.keys()];
  }
}

function settleReply(
  reply: unknown,
  resolve: (value: unknown) => void,
  reject: (error: unknown) => void,
  command: string,
): void {
  if (typeof reply !== "object" || reply === null || typeof (reply as ReplyRecord).ok !== "boolean") {
    reject(`Command ${command} got a malformed reply`);
    return;
  }
  const record = reply as ReplyRecord;
  if (record.ok) resolve(record.value === undefined ? null : record.value);
  else reject(record.error === undefined ? null : record.error);
}

function describeFailure(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

function assetPath(path: string): string {
  return "/asset/" + encodeURIComponent(path);
}

async function fetchVersion(): Promise<string> {
  const res = await fetch("/version", { credentials: "same-origin" });
  if (!res.ok) throw new Error(`Reading the version failed: HTTP ${res.status}`);
  const body: unknown = await res.json();
  const version = (body as { version?: unknown } | null)?.version;
  if (typeof version !== "string") throw new Error("Reading the version failed: no version in the answer");
  return version;
}

function newClientId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// --- loopback HTTP channel --------------------------------------------------

interface Stream {
  source: EventSource;
  ready: Promise<void>;
  handlers: Map<string, (ev: Event) => void>;
}

interface PendingCall {
  command: string;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

// EventSource.readyState once the browser has given up on the stream.
const EVENTSOURCE_CLOSED = 2;

export function createLoopbackChannel(options: { clientId?: string } = {}): Channel {
  const clientId = options.clientId ?? newClientId();
  const pending = new Map<number, PendingCall>();
  let nextCall = 1;
  let stream: Stream | null = null;

  const listeners = new ListenerTable(
    (event) => {
      if (stream) attach(stream, event);
      else openStream();
    },
    (event) => {
      if (stream) detach(stream, event);
    },
  );

  function attach(s: Stream, event: string): void {
    if (s.handlers.has(event)) return;
    const handler = (ev: Event) => {
      let payload: unknown;
      try {
        payload = JSON.parse(String((ev as MessageEvent).data));
      } catch {
        console.error(`Quillmere: event "${event}" carried no valid JSON`);
        return;
      }
      listeners.emit(event, payload);
    };
    s.handlers.set(event, handler);
    s.source.addEventListener(event, handler);
  }

  function detach(s: Stream, event: string): void {
    const handler = s.handlers.get(event);
    if (!handler) return;
    s.handlers.delete(event);
    s.source.removeEventListener(event, handler);
  }

  /** The pending call of a number, removed so that it settles once. */
  function take(call: number): PendingCall | undefined {
    const entry = pending.get(call);
    pending.delete(call);
    return entry;
  }

  function onReply(data: unknown): void {
    let reply: unknown;
    try {
      reply = JSON.parse(String(data));
    } catch {
      return;
    }
    const call = (reply as { call?: unknown } | null)?.call;
    if (typeof call !== "number") return;
    const entry = take(call);
    if (!entry) return; // already settled, e.g. by an HTTP failure
    settleReply(reply, entry.resolve, entry.reject, entry.command);
  }

  function openStream(): Stream {
    if (stream) return stream;
    const source = new EventSource(`/events?client=${encodeURIComponent(clientId)}`);
    let markReady!: () => void;
    let failReady!: (err: unknown) => void;
    const ready = new Promise<void>((resolve, reject) => {
      markReady = resolve;
      failReady = reject;
    });
    ready.catch(() => {}); // nobody may be waiting yet
    const s: Stream = { source, ready, handlers: new Map() };
    stream = s;

    source.addEventListener("ready", () => markReady());
    source.addEventListener("invoke:reply", (ev) => onReply((ev as MessageEvent).data));
    source.addEventListener("error", () => {
      // While the browser retries by itself, replies wait on the program's
      // side for us to reconnect. Only a stream that has given up loses them.
      if (source.readyState !== EVENTSOURCE_CLOSED) return;
      source.close();
      if (stream === s) stream = null; // the next use opens a new stream
      failReady(CONNECTION_LOST);
      const lost = [...pending.values()];
      pending.clear();
      for (const entry of lost) entry.reject(CONNECTION_LOST);
    });
    for (const event of listeners.events()) attach(s, event);
    return s;
  }

  function post(command: string, args: CommandArgs, call: number): void {
    const fail = (error: unknown) => take(call)?.reject(error);
    let body: string;
    try {
      body = JSON.stringify(args);
    } catch (err) {
      fail(`Command ${command}: arguments are not JSON: ${describeFailure(err)}`);
      return;
    }
    const url = `/invoke/${encodeURIComponent(command)}?client=${encodeURIComponent(clientId)}&call=${call}`;
    fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body,
      credentials: "same-origin",
    }).then(
      async (res) => {
        if (res.status === 202) return; // the reply comes on the stream
        if (!res.ok) {
          fail(`Command ${command} failed: HTTP ${res.status}`);
          return;
        }
        // A server that answered the call at once.
        let reply: unknown;
        try {
          reply = await res.json();
        } catch {
          fail(`Command ${command} got a malformed reply`);
          return;
        }
        const entry = take(call);
        if (entry) settleReply(reply, entry.resolve, entry.reject, command);
      },
      (err) => fail(`Command ${command} failed: ${describeFailure(err)}`),
    );
  }

  return {
    async invoke(command, args = {}) {
      await openStream().ready;
      const call = nextCall++;
      return new Promise<unknown>((resolve, reject) => {
        // Registered before sending: the reply may overtake the 202.
        pending.set(call, { command, resolve, reject });
        post(command, args, call);
      });
    },
    listen(event, cb) {
      return listeners.add(event, cb);
    },
    assetUrl: assetPath,
    getVersion: fetchVersion,
  };
}

// --- desktop window channel -------------------------------------------------

export function createWindowChannel(handler: WindowInvokeHandler): Channel {
  const listeners = new ListenerTable();
  (globalThis as Record<string, unknown>)[WINDOW_EVENT_HOOK] = (event: unknown, payload: unknown) => {
    if (typeof event === "string") listeners.emit(event, payload);
  };

  return {
    deliversFileDrops: true,
    invoke(command, args = {}) {
      return new Promise<unknown>((resolve, reject) => {
        let reply: Promise<unknown>;
        try {
          reply = Promise.resolve(handler.postMessage(JSON.stringify({ command, args })));
        } catch (err) {
          reject(`Command ${command} failed: ${describeFailure(err)}`);
          return;
        }
        reply.then(
          (raw) => {
            let record = raw;
            if (typeof raw === "string") {
              try {
                record = JSON.parse(raw);
              } catch {
                record = undefined;
              }
            }
            settleReply(record, resolve, reject, command);
          },
          (err) => reject(`Command ${command} failed: ${describeFailure(err)}`),
        );
      });
    },
    listen(event, cb) {
      return listeners.add(event, cb);
    },
    assetUrl: assetPath,
    getVersion: fetchVersion,
  };
}

// --- the bridge the page uses -----------------------------------------------

/** Picks the desktop window's channel when the page runs inside it, the loopback otherwise. */
export function selectChannel(): Channel {
  const scope = globalThis as { webkit?: { messageHandlers?: { invoke?: WindowInvokeHandler } } };
  const handler = scope.webkit?.messageHandlers?.invoke;
  return handler ? createWindowChannel(handler) : createLoopbackChannel();
}

/** What the page's data source needs of the program: a channel plus the window's file drops. */
export interface PageBridge {
  invoke(command: string, args?: CommandArgs): Promise<unknown>;
  listen(event: string, cb: EventCallback): Unlisten;
  assetUrl(path: string): string;
  getVersion(): Promise<string>;
  /** Calls `cb` with the paths of the files dropped on the window (outside the window: never). */
  onFileDrop(cb: FileDropCallback): Unlisten;
  /** Whether dropped files reach onFileDrop (inside the window); a browser only hands the page their contents. */
  readonly windowDrops: boolean;
}

/** The bridge over one channel; the page makes one and hands it to its data source. */
export function createBridge(channel: Channel = selectChannel()): PageBridge {
  return {
    invoke: (command, args = {}) => channel.invoke(command, args),
    listen: (event, cb) => channel.listen(event, cb),
    assetUrl: (path) => channel.assetUrl(path),
    getVersion: () => channel.getVersion(),
    windowDrops: channel.deliversFileDrops === true,
    onFileDrop: (cb) =>
      channel.listen(FILE_DROP_EVENT, (payload) => {
        if (!Array.isArray(payload)) return;
        const paths = payload.filter((p): p is string => typeof p === "string");
        if (paths.length > 0) cb(paths);
      }),
  };
}
