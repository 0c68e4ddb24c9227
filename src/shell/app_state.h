// The managed state: the nine shared service objects, created once at start-up in this
// order and alive until the process ends. Command bodies reach them through their
// CommandContext.
// Each object guards itself (WatchState through its own mutex, which its users take); the state
// is shared by reference with every command.
#pragma once

#include <mutex>

#include "bedrock/db_cache.h"
#include "common/cancel_flag.h"
#include "markers/marker_cache.h"
#include "render/tile_semaphore.h"
#include "shell/world_watch.h"

namespace qm {

struct AppState {
    WatchState watch;
    ExportCancel export_cancel;
    StaticExportCancel static_export_cancel;
    FindCancel find_cancel;
    TileRenderSemaphore tile_semaphore;
    BedrockDbCache db_cache;
    MarkerCache<BlockEntity> block_entity_cache;
    MarkerCache<GameEntity> entity_cache;
    MarkerCache<PoiRecord> poi_cache;
};

}  // namespace qm
