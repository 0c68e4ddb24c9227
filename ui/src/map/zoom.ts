// The map's zoom range: −2 to 8, and −10 for one excursion below it.

export const MIN_ZOOM = -2;
export const MAX_ZOOM = 8;
export const EXTREME_MIN_ZOOM = -10;
