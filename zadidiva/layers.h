// The layered biome path of versions "Beta 1.8" to "1.17" in one include: the
// layer record with its salts, seeding and draws (biome_layer.h), the area
// functions (layer_functions.h), the voronoi zooms (voronoi.h) and the 61-slot
// layer stack (layer_stack.h), with the area request (scaled_range.h). Each of
// those headers states its own ownership and thread-safety.
#pragma once

#include "biome_layer.h"
#include "layer_functions.h"
#include "layer_stack.h"
#include "scaled_range.h"
#include "voronoi.h"
