// The day/night bar: sky colour, sun or moon position, stars and the clock of a game time.

const STOPS: [number, number, number, number][] = [
  [0, 255, 130, 60],
  [2000, 170, 210, 245],
  [6000, 65, 130, 210],
  [10000, 65, 130, 210],
  [12000, 255, 130, 60],
  [13500, 70, 35, 70],
  [15000, 18, 18, 55],
  [18000, 6, 6, 18],
  [21000, 18, 18, 55],
  [23000, 40, 20, 60],
  [24000, 255, 130, 60],
];

export function skyColour(dayTime: number): [number, number, number] {
  const t = ((dayTime % 24000) + 24000) % 24000;
  for (let i = 1; i < STOPS.length; i++) {
    const [t1, r1, g1, b1] = STOPS[i];
    if (t <= t1) {
      const [t0, r0, g0, b0] = STOPS[i - 1];
      const f = (t - t0) / (t1 - t0);
      return [Math.round(r0 + (r1 - r0) * f), Math.round(g0 + (g1 - g0) * f), Math.round(b0 + (b1 - b0) * f)];
    }
  }
  return [255, 130, 60];
}

export function clockText(dayTime: number): string {
  const t = ((dayTime % 24000) + 24000) % 24000;
  const hour = Math.floor(t / 1000 + 6) % 24;
  const minute = Math.floor(((t % 1000) / 1000) * 60);
  return `${String(hour).padStart(2, "0")}:${String(minute).padStart(2, "0")}`;
}

/** Where the sun (up to 12000) or the moon (from 12000) stands, in pixels of a bar of this size. */
export function celestial(dayTime: number, width: number, height: number): { body: "sun" | "moon"; x: number; y: number } {
  const t = ((dayTime % 24000) + 24000) % 24000;
  const body = t <= 12000 ? "sun" : "moon";
  const progress = body === "sun" ? t / 12000 : (t - 12000) / 12000;
  return { body, x: progress * width, y: height - 5 - Math.sin(progress * Math.PI) * (height - 10) };
}

export function starAlpha(dayTime: number): number {
  const t = ((dayTime % 24000) + 24000) % 24000;
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  return 0.9 * Math.min(clamp((t - 12500) / 1000), clamp((23500 - t) / 1000));
}

/** 30 stars at fixed places: a linear congruential sequence seeded with 42. */
export function starPositions(width: number, height: number): { x: number; y: number }[] {
  let state = 42;
  const next = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state;
  };
  const out: { x: number; y: number }[] = [];
  for (let i = 0; i < 30; i++) {
    const x = ((next() & 0xffff) / 65535) * width;
    const y = ((next() & 0xff) / 255) * 0.9 * height;
    out.push({ x, y });
  }
  return out;
}

export function drawDayNight(ctx: CanvasRenderingContext2D, dayTime: number, width: number, height: number): void {
  const [r, g, b] = skyColour(dayTime);
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = `rgb(${r}, ${g}, ${b})`;
  ctx.fillRect(0, 0, width, height);
  const alpha = starAlpha(dayTime);
  if (alpha > 0) {
    ctx.fillStyle = `rgba(255, 255, 255, ${alpha})`;
    for (const s of starPositions(width, height)) ctx.fillRect(s.x, s.y, 1, 1);
  }
  const c = celestial(dayTime, width, height);
  ctx.fillStyle = c.body === "sun" ? "#ffe066" : "#d0d8f0";
  ctx.beginPath();
  ctx.arc(c.x, c.y, c.body === "sun" ? 7 : 6, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = "rgba(255, 255, 255, 0.95)";
  ctx.font = "11px system-ui, sans-serif";
  ctx.textAlign = "right";
  ctx.textBaseline = "middle";
  ctx.fillText(clockText(dayTime), width - 4, height / 2);
}
