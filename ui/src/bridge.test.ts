import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CONNECTION_LOST, FILE_DROP_EVENT, WINDOW_EVENT_HOOK, createLoopbackChannel, selectChannel } from "./bridge";

// A stand-in for the browser's EventSource that the test drives by hand.
class FakeEventSource {
  static instances: FakeEventSource[] = [];
  readyState = 0; // connecting
  private readonly handlers = new Map<string, Set<(ev: { data?: string }) => void>>();

  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
  }

  addEventListener(type: string, fn: (ev: { data?: string }) => void): void {
    if (!this.handlers.has(type)) this.handlers.set(type, new Set());
    this.handlers.get(type)!.add(fn);
  }

  removeEventListener(type: string, fn: (ev: { data?: string }) => void): void {
    this.handlers.get(type)?.delete(fn);
  }

  close(): void {
    this.readyState = 2;
  }

  handlerCount(type: string): number {
    return this.handlers.get(type)?.size ?? 0;
  }

  emit(type: string, payload: unknown): void {
    if (type === "ready") this.readyState = 1;
    for (const fn of [...(this.handlers.get(type) ?? [])]) fn({ data: JSON.stringify(payload) });
  }

  /** An error event: `permanent` leaves the stream closed, otherwise the browser is retrying. */
  fail(permanent: boolean): void {
    this.readyState = permanent ? 2 : 0;
    for (const fn of [...(this.handlers.get("error") ?? [])]) fn({});
  }
}

interface FetchCall {
  url: string;
  init: RequestInit;
  respond(status: number, body?: unknown): void;
  fail(err: Error): void;
}

let fetchCalls: FetchCall[];

beforeEach(() => {
  FakeEventSource.instances = [];
  fetchCalls = [];
  vi.stubGlobal("EventSource", FakeEventSource);
  vi.stubGlobal(
    "fetch",
    vi.fn(
      (url: string, init: RequestInit = {}) =>
        new Promise<Response>((resolve, reject) => {
          fetchCalls.push({
            url,
            init,
            respond: (status, body) =>
              resolve(new Response(body === undefined ? null : JSON.stringify(body), { status })),
            fail: reject,
          });
        }),
    ),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

async function isPending(p: Promise<unknown>): Promise<boolean> {
  const marker = Symbol("pending");
  const result = await Promise.race([p.then(() => "settled", () => "settled"), flush().then(() => marker)]);
  return result === marker;
}

/** A loopback channel whose stream is open and ready. */
async function readyChannel() {
  const channel = createLoopbackChannel({ clientId: "c1" });
  const first = channel.invoke("warm_up");
  const es = FakeEventSource.instances[0];
  es.emit("ready", {});
  await flush();
  fetchCalls[0].respond(202);
  es.emit("invoke:reply", { call: 1, ok: true, value: null });
  await first;
  fetchCalls.length = 0;
  return { channel, es };
}

describe("loopback channel: calls", () => {
  it("waits for the stream's ready event and matches replies to their calls in any order", async () => {
    const channel = createLoopbackChannel({ clientId: "c1" });
    const a = channel.invoke("list_regions", { worldDir: "/w", edition: "java", dimension: "overworld" });
    const b = channel.invoke("get_auto_load_data");
    await flush();
    expect(FakeEventSource.instances).toHaveLength(1);
    const es = FakeEventSource.instances[0];
    expect(es.url).toBe("/events?client=c1");
    expect(fetchCalls).toHaveLength(0);

    es.emit("ready", {});
    await flush();
    expect(fetchCalls.map((c) => [c.url, c.init.method, c.init.body])).toEqual([
      ["/invoke/list_regions?client=c1&call=1", "POST", '{"worldDir":"/w","edition":"java","dimension":"overworld"}'],
      ["/invoke/get_auto_load_data?client=c1&call=2", "POST", "{}"],
    ]);

    // The second call's reply overtakes both 202 answers.
    es.emit("invoke:reply", { call: 2, ok: true, value: null });
    await expect(b).resolves.toBeNull();
    expect(await isPending(a)).toBe(true);

    fetchCalls[0].respond(202);
    fetchCalls[1].respond(202);
    es.emit("invoke:reply", { call: 2, ok: true, value: "stale duplicate" });
    es.emit("invoke:reply", { call: 7, ok: true, value: "unknown call" });
    expect(await isPending(a)).toBe(true);
    es.emit("invoke:reply", { call: 1, ok: true, value: [[0, -1], [2, 3]] });
    await expect(a).resolves.toEqual([[0, -1], [2, 3]]);
  });

  const failures: { name: string; act: (es: FakeEventSource, call: FetchCall) => void; check: (p: Promise<unknown>) => Promise<void> }[] = [
    {
      name: "an error text",
      act: (es, call) => {
        call.respond(202);
        es.emit("invoke:reply", { call: 1, ok: false, error: "Command foo not found" });
      },
      check: (p) => expect(p).rejects.toBe("Command foo not found"),
    },
    {
      name: "a null error",
      act: (es, call) => {
        call.respond(202);
        es.emit("invoke:reply", { call: 1, ok: false, error: null });
      },
      check: (p) => expect(p).rejects.toBeNull(),
    },
    {
      name: "a refused request, with a late reply ignored",
      act: (es, call) => {
        call.respond(403);
        setTimeout(() => es.emit("invoke:reply", { call: 1, ok: true, value: "late" }), 0);
      },
      check: (p) => expect(p).rejects.toMatch(/HTTP 403/),
    },
    {
      name: "a network failure",
      act: (_es, call) => call.fail(new TypeError("Failed to fetch")),
      check: (p) => expect(p).rejects.toMatch(/Failed to fetch/),
    },
    {
      name: "a server that answers at once",
      act: (_es, call) => call.respond(200, { ok: false, error: "Missing argument seedLow" }),
      check: (p) => expect(p).rejects.toBe("Missing argument seedLow"),
    },
  ];

  it.each(failures)("rejects on $name", async ({ act, check }) => {
    const channel = createLoopbackChannel({ clientId: "c1" });
    const p = channel.invoke("foo", { a: 1 });
    const es = FakeEventSource.instances[0];
    es.emit("ready", {});
    await flush();
    act(es, fetchCalls[0]);
    await check(p);
  });

  it("keeps pending calls while the browser reconnects, rejects them once the stream is closed for good, then reconnects", async () => {
    const { channel, es } = await readyChannel();

    const survivor = channel.invoke("render_tile", { tileX: 0 });
    await flush();
    fetchCalls[0].respond(202);
    es.fail(false);
    expect(await isPending(survivor)).toBe(true);
    es.emit("ready", {});
    es.emit("invoke:reply", { call: 2, ok: true, value: ["/cache/t.png", 17] });
    await expect(survivor).resolves.toEqual(["/cache/t.png", 17]);

    const seen: unknown[] = [];
    channel.listen("seed:changed", (p) => seen.push(p));
    const lost = [channel.invoke("render_tile", { tileX: 1 }), channel.invoke("render_tile", { tileX: 2 })];
    await flush();
    es.fail(true);
    for (const p of lost) await expect(p).rejects.toBe(CONNECTION_LOST);

    // The next call opens a new stream, which also carries the existing listeners.
    const again = channel.invoke("get_mca_metrics");
    expect(FakeEventSource.instances).toHaveLength(2);
    const es2 = FakeEventSource.instances[1];
    es2.emit("ready", {});
    await flush();
    expect(fetchCalls.at(-1)!.url).toBe("/invoke/get_mca_metrics?client=c1&call=5");
    fetchCalls.at(-1)!.respond(202);
    es2.emit("invoke:reply", { call: 5, ok: true, value: { pngCacheHits: 0 } });
    await expect(again).resolves.toEqual({ pngCacheHits: 0 });
    es2.emit("seed:changed", { seed: "42" });
    expect(seen).toEqual([{ seed: "42" }]);
  });

  it("rejects a call waiting for a stream that never becomes ready", async () => {
    const channel = createLoopbackChannel({ clientId: "c1" });
    const p = channel.invoke("get_auto_load_data");
    FakeEventSource.instances[0].fail(true);
    await expect(p).rejects.toBe(CONNECTION_LOST);
    expect(fetchCalls).toHaveLength(0);
  });
});

describe("loopback channel: events", () => {
  it("delivers parsed payloads to each subscription until it is ended", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const channel = createLoopbackChannel({ clientId: "c1" });
    const got: string[] = [];
    const a = (p: unknown) => got.push(`a:${JSON.stringify(p)}`);
    const stopA = channel.listen("region:changed", a);
    const stopA2 = channel.listen("region:changed", a); // the same callback, a second subscription
    const stopBad = channel.listen("region:changed", () => {
      throw new Error("listener bug");
    });
    const stopB = channel.listen("region:changed", (p) => got.push(`b:${JSON.stringify(p)}`));
    channel.listen("seed:error", (p) => got.push(`e:${JSON.stringify(p)}`));
    expect(FakeEventSource.instances).toHaveLength(1);
    const es = FakeEventSource.instances[0];

    es.emit("region:changed", { dimension: "overworld", regions: [[0, 1]] });
    const payload = '{"dimension":"overworld","regions":[[0,1]]}';
    expect(got).toEqual([`a:${payload}`, `a:${payload}`, `b:${payload}`]);
    expect(console.error).toHaveBeenCalledTimes(1);

    got.length = 0;
    stopA();
    stopA(); // a second call must not end another subscription
    stopBad();
    es.emit("region:changed", { dimension: "*", regions: [] });
    es.emit("seed:error", "level.dat unreadable");
    expect(got).toEqual(['a:{"dimension":"*","regions":[]}', 'b:{"dimension":"*","regions":[]}', 'e:"level.dat unreadable"']);

    stopA2();
    stopB();
    expect(es.handlerCount("region:changed")).toBe(0);
    expect(es.handlerCount("seed:error")).toBe(1);
  });
});

describe("loopback channel: assets and version", () => {
  it("turns a file path into the program's asset address", () => {
    const channel = createLoopbackChannel({ clientId: "c1" });
    expect(channel.assetUrl("/home/ann/.cache/quill mere/tile-cache/v3/1a/overworld/2/-1_0#.png")).toBe(
      "/asset/%2Fhome%2Fann%2F.cache%2Fquill%20mere%2Ftile-cache%2Fv3%2F1a%2Foverworld%2F2%2F-1_0%23.png",
    );
    expect(channel.assetUrl("C:\\Users\\Ann\\x?.png")).toBe("/asset/C%3A%5CUsers%5CAnn%5Cx%3F.png");
  });

  it("reads the version and refuses a failed answer", async () => {
    const channel = createLoopbackChannel({ clientId: "c1" });
    const ok = channel.getVersion();
    fetchCalls[0].respond(200, { name: "Quillmere", version: "2.5.0+VA26.3" });
    await expect(ok).resolves.toBe("2.5.0+VA26.3");
    expect(fetchCalls[0].url).toBe("/version");

    const refused = channel.getVersion();
    fetchCalls[1].respond(403);
    await expect(refused).rejects.toThrow(/403/);
  });
});

describe("channel selection", () => {
  it("uses the window's message handler when present, with reply records and the event hook", async () => {
    const postMessage = vi.fn((message: string) => {
      const { command } = JSON.parse(message) as { command: string };
      if (command === "is_slime_chunk") return Promise.resolve({ ok: true, value: true });
      if (command === "select_level_dat") return Promise.resolve(JSON.stringify({ ok: true, value: null }));
      if (command === "read_level_dat") return Promise.resolve({ ok: false, error: null });
      return Promise.reject(new Error("handler gone"));
    });
    vi.stubGlobal("webkit", { messageHandlers: { invoke: { postMessage } } });

    const channel = selectChannel();
    await expect(channel.invoke("is_slime_chunk", { seedLow: -1, seedHigh: -1, cx: 2, cz: 3 })).resolves.toBe(true);
    expect(JSON.parse(postMessage.mock.calls[0][0])).toEqual({
      command: "is_slime_chunk",
      args: { seedLow: -1, seedHigh: -1, cx: 2, cz: 3 },
    });
    await expect(channel.invoke("select_level_dat")).resolves.toBeNull();
    await expect(channel.invoke("read_level_dat", { path: "/x" })).rejects.toBeNull();
    await expect(channel.invoke("watch_world", {})).rejects.toMatch(/handler gone/);

    const seen: unknown[] = [];
    const stop = channel.listen("export:progress", (p) => seen.push(p));
    const hook = (globalThis as Record<string, unknown>)[WINDOW_EVENT_HOOK] as (n: string, p: unknown) => void;
    hook("export:progress", { done: 1, total: 4 });
    stop();
    hook("export:progress", { done: 2, total: 4 });
    expect(seen).toEqual([{ done: 1, total: 4 }]);
    expect(FakeEventSource.instances).toHaveLength(0);
    expect(fetchCalls).toHaveLength(0);
  });

  it("falls back to the loopback server outside the window", async () => {
    const channel = selectChannel();
    void channel.invoke("get_auto_load_data");
    expect(FakeEventSource.instances).toHaveLength(1);
  });
});

describe("file drop", () => {
  it("hands the dropped paths to the page and ignores malformed payloads", async () => {
    const postMessage = vi.fn(() => Promise.resolve({ ok: true, value: null }));
    vi.stubGlobal("webkit", { messageHandlers: { invoke: { postMessage } } });
    vi.resetModules();
    const bridge = await import("./bridge");

    const drops: string[][] = [];
    const stop = bridge.createBridge().onFileDrop((paths) => drops.push(paths));
    const hook = (globalThis as Record<string, unknown>)[WINDOW_EVENT_HOOK] as (n: string, p: unknown) => void;
    hook(FILE_DROP_EVENT, ["/saves/World/level.dat", "/tmp/notes.txt"]);
    hook(FILE_DROP_EVENT, "/not/a/list");
    hook(FILE_DROP_EVENT, [7, null]);
    hook(FILE_DROP_EVENT, ["/x/level.dat", 3]);
    stop();
    hook(FILE_DROP_EVENT, ["/after/level.dat"]);
    expect(drops).toEqual([["/saves/World/level.dat", "/tmp/notes.txt"], ["/x/level.dat"]]);
    expect(postMessage).not.toHaveBeenCalled();
  });
});
