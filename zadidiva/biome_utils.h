// Utilities around biome maps: a colour-text parser, biome grids to RGB
// pixels, a PPM writer and a seed-list reader. The program does not call them.
// Ownership: arrays passed in belong to the caller; readSeedListFile returns a
// heap array that the caller releases with free(). Thread-safety: no shared
// state; each call touches only its arguments (and the named file).
#pragma once

#include <cstdint>

// Sets colours from text lines ("name r g b", "name 0xRRGGBB", "id r g b", "id #RRGGBB");
// answers how many colours were set.
int32_t readBiomeColorText(unsigned char colors[256][3], const char* text);
// pixels: (width * pixelScale) x (height * pixelScale) RGB. 1 when an id outside 0..255 was met.
int32_t biomesToPixels(unsigned char* pixels, const unsigned char colors[256][3], const int32_t* ids,
                       int32_t width, int32_t height, int32_t pixelScale, int32_t topDown);
// 0 ok, 1 short write, -1 cannot open.
int32_t writePpmImage(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
// The numbers of a text file in a calloc'd array (the caller frees it) with
// their count in *count; null when the file cannot be opened, holds no number
// or the array cannot be allocated.
int64_t* readSeedListFile(const char* path, uint64_t* count);
