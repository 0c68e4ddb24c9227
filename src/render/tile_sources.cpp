#include "render/tile_sources.h"

namespace qm {

namespace {

#ifndef QM_HAVE_JAVA_WORLD_READER
class NoJavaWorld final : public JavaChunkReader {
public:
    std::optional<std::filesystem::path> region_file(const std::string&, const std::string&, int32_t,
                                                     int32_t) const override {
        return std::nullopt;
    }
    ChunkDecode decode_columns(uint8_t, std::span<const uint8_t>, const SurfaceOptions&,
                               const ColumnSink&) const override {
        return ChunkDecode::Torn;
    }
};
#endif

#ifndef QM_HAVE_BEDROCK_WORLD_READER
class NoBedrockWorld final : public BedrockTileSource {
public:
    void open_world(BedrockDbCache&, const std::string&) override {}
    std::unique_ptr<BedrockChunkReader> reader_for(BedrockDbCache&, const std::string&) override { return nullptr; }
};
#endif

}  // namespace

TileSources world_tile_sources() {
    TileSources sources;
#ifdef QM_HAVE_JAVA_WORLD_READER
    sources.java = &java_world_chunk_reader();
#else
    static const NoJavaWorld java;
    sources.java = &java;
#endif
#ifdef QM_HAVE_BEDROCK_WORLD_READER
    sources.bedrock = &bedrock_world_tile_source();
#else
    static NoBedrockWorld bedrock;
    sources.bedrock = &bedrock;
#endif
    return sources;
}

}  // namespace qm
