// The environment of a site export run without the command, over the program's managed state.
#pragma once

#include "exports/static_site_export.h"
#include "render/tile_sources.h"
#include "shell/app_state.h"

namespace qm::test {

// `state` must outlive the run.
inline StaticExportEnv static_export_env_of(AppState& state) {
    StaticExportEnv env;
    env.cancel = &state.static_export_cancel;
    env.db_cache = &state.db_cache;
    env.semaphore = &state.tile_semaphore;
    env.block_entity_cache = &state.block_entity_cache;
    env.entity_cache = &state.entity_cache;
    env.poi_cache = &state.poi_cache;
    env.java = world_tile_sources().java;
    return env;
}

}  // namespace qm::test
