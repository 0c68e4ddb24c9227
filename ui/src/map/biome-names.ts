// Names of the generator's biome ids, as the hover bar shows them.

const NAMES: [number, string][] = [
  [0, "Ocean"], [10, "Frozen Ocean"], [24, "Deep Ocean"], [44, "Warm Ocean"], [45, "Lukewarm Ocean"], [46, "Cold Ocean"],
  [47, "Deep Warm Ocean"], [48, "Deep Lukewarm Ocean"], [49, "Deep Cold Ocean"], [50, "Deep Frozen Ocean"], [1, "Plains"],
  [129, "Sunflower Plains"], [2, "Desert"], [17, "Desert Hills"], [130, "Desert Lakes"], [3, "Windswept Hills"],
  [20, "Mountain Edge"], [34, "Windswept Forest"], [131, "Gravelly Mountains"], [162, "Modified Gravelly Mountains"],
  [4, "Forest"], [18, "Forest Hills"], [27, "Birch Forest"], [28, "Birch Forest Hills"], [29, "Dark Forest"],
  [132, "Flower Forest"], [155, "Old Growth Birch Forest"], [156, "Tall Birch Hills"], [157, "Dark Forest Hills"],
  [5, "Taiga"], [19, "Taiga Hills"], [30, "Snowy Taiga"], [31, "Snowy Taiga Hills"], [32, "Old Growth Pine Taiga"],
  [33, "Giant Tree Taiga Hills"], [133, "Taiga Mountains"], [158, "Snowy Taiga Mountains"], [160, "Old Growth Pine Taiga"],
  [161, "Old Growth Spruce Taiga"], [6, "Swamp"], [134, "Swamp Hills"], [7, "River"], [11, "Frozen River"],
  [12, "Snowy Plains"], [13, "Snowy Mountains"], [26, "Snowy Beach"], [140, "Ice Spikes"], [14, "Mushroom Fields"],
  [15, "Mushroom Field Shore"], [16, "Beach"], [25, "Stony Shore"], [21, "Jungle"], [22, "Jungle Hills"],
  [23, "Sparse Jungle"], [149, "Modified Jungle"], [151, "Modified Jungle Edge"], [168, "Bamboo Jungle"],
  [169, "Bamboo Jungle Hills"], [35, "Savanna"], [36, "Savanna Plateau"], [163, "Windswept Savanna"],
  [164, "Shattered Savanna Plateau"], [37, "Badlands"], [38, "Wooded Badlands"], [39, "Badlands Plateau"],
  [165, "Eroded Badlands"], [166, "Modified Wooded Badlands"], [167, "Modified Badlands Plateau"], [8, "Nether Wastes"],
  [170, "Soul Sand Valley"], [171, "Crimson Forest"], [172, "Warped Forest"], [173, "Basalt Deltas"], [9, "The End"],
  [40, "Small End Islands"], [41, "End Midlands"], [42, "End Highlands"], [43, "End Barrens"], [174, "Dripstone Caves"],
  [175, "Lush Caves"], [177, "Meadow"], [178, "Grove"], [179, "Snowy Slopes"], [180, "Jagged Peaks"], [181, "Frozen Peaks"],
  [182, "Stony Peaks"], [183, "Deep Dark"], [184, "Mangrove Swamp"], [185, "Cherry Grove"], [186, "Pale Garden"],
  [187, "Sulfur Caves"], [188, "Dappled Forest"],
];

export const BIOME_NAMES: ReadonlyMap<number, string> = new Map(NAMES);
