// The spawn markers of the overworld: the world's own spawn ("Set Spawn") and
// the spawn the generator predicts, shown as a second marker only when it lies
// more than 8 blocks away; without a world the predicted spawn is the "Set
// Spawn". Pure values; the spawn layer draws them.

export const SPAWN_DIFFERS_BLOCKS = 8;

export interface SpawnPoint {
  kind: "set" | "predicted";
  title: "Set Spawn" | "Predicted Spawn";
  x: number;
  z: number;
  color: string;
  opacity: number;
  /** Pop-up lines below the coordinates. */
  lines: string[];
  /** Where "Jump there" flies, when the pop-up offers it. */
  jump: { x: number; z: number } | null;
}

type XZ = { x: number; z: number };

const set = (p: XZ, lines: string[] = [], jump: XZ | null = null): SpawnPoint => ({
  kind: "set",
  title: "Set Spawn",
  x: p.x,
  z: p.z,
  color: "#f1c40f",
  opacity: 1,
  lines,
  jump,
});

/** The markers for a world's spawn (null for a seed alone) and the predicted one (null until known or on failure). */
export function spawnPoints(world: XZ | null, predicted: XZ | null): SpawnPoint[] {
  if (!world) return predicted ? [set(predicted)] : [];
  if (!predicted || Math.hypot(world.x - predicted.x, world.z - predicted.z) <= SPAWN_DIFFERS_BLOCKS) return [set(world)];
  return [
    {
      kind: "predicted",
      title: "Predicted Spawn",
      x: predicted.x,
      z: predicted.z,
      color: "#8b949e",
      opacity: 0.75,
      lines: [`The Set Spawn is at X: ${world.x}, Z: ${world.z} instead.`],
      jump: world,
    },
    set(world, [`This differs from the Predicted Spawn, which is at X: ${predicted.x}, Z: ${predicted.z}.`], predicted),
  ];
}
