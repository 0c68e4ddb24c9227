// Stand-ins for the world readers in tile tests: region files built in memory whose chunk
// payloads name prepared column sets, and a Bedrock reader over a map of chunks.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "render/chunk_sampling.h"
#include "render/tile_renderer.h"

namespace qm::test {

struct OwnedColumn {
    std::string block;
    int32_t y = 0;
    std::string biome;
};

using ChunkColumns = std::vector<OwnedColumn>;  // 256 in cell order

inline ChunkColumns uniform_chunk(const std::string& block, int32_t y, const std::string& biome = "plains") {
    return ChunkColumns(256, OwnedColumn{block, y, biome});
}

// A region file: location table, then one record per chunk in its own sectors.
class FakeRegionBuilder {
public:
    // A record with the given compression byte and payload at local (x, z).
    void chunk(int lx, int lz, const std::string& payload, uint8_t compression = 3) {
        records_.push_back({lx, lz, payload, compression, std::nullopt});
    }
    // A record whose length field is overridden.
    void chunk_with_length(int lx, int lz, const std::string& payload, uint32_t length) {
        records_.push_back({lx, lz, payload, 3, length});
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(8192, 0);
        for (const auto& r : records_) {
            const size_t sector = out.size() / 4096;
            const uint32_t len = r.length.value_or(static_cast<uint32_t>(r.payload.size() + 1));
            std::vector<uint8_t> rec = {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                                        static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), r.compression};
            rec.insert(rec.end(), r.payload.begin(), r.payload.end());
            const size_t sectors = (rec.size() + 4095) / 4096;
            rec.resize(sectors * 4096, 0);
            const size_t i = static_cast<size_t>((r.lz * 32 + r.lx) * 4);
            out[i] = static_cast<uint8_t>(sector >> 16);
            out[i + 1] = static_cast<uint8_t>(sector >> 8);
            out[i + 2] = static_cast<uint8_t>(sector);
            out[i + 3] = static_cast<uint8_t>(sectors);
            out.insert(out.end(), rec.begin(), rec.end());
        }
        return out;
    }
    void write(const std::filesystem::path& path) const {
        std::filesystem::create_directories(path.parent_path());
        const auto b = bytes();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
    }

private:
    struct Record {
        int lx, lz;
        std::string payload;
        uint8_t compression;
        std::optional<uint32_t> length;
    };
    std::vector<Record> records_;
};

// Region files live in <world>/region (every dimension reads the same folder here). A stored
// payload (compression 3) names a column set; "torn" decodes as torn, an unknown name gives no
// columns, any other compression is torn.
class FakeJavaReader final : public JavaChunkReader {
public:
    std::map<std::string, ChunkColumns> sets;
    mutable std::atomic<int> region_lookups{0};
    mutable std::atomic<int> decodes{0};
    mutable std::mutex mutex;
    mutable std::vector<SurfaceOptions> seen_options;
    // Names of payloads that decode as torn a number of times before decoding normally.
    mutable std::map<std::string, int> torn_times;

    std::optional<std::filesystem::path> region_file(const std::string& world_dir, const std::string&, int32_t rx,
                                                     int32_t rz) const override {
        ++region_lookups;
        auto p = std::filesystem::path(world_dir) / "region" /
                 ("r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca");
        if (!std::filesystem::exists(p)) return std::nullopt;
        return p;
    }

    ChunkDecode decode_columns(uint8_t compression, std::span<const uint8_t> payload, const SurfaceOptions& options,
                               const ColumnSink& sink) const override {
        ++decodes;
        const std::string name(payload.begin(), payload.end());
        {
            std::lock_guard lock(mutex);
            seen_options.push_back(options);
            if (auto it = torn_times.find(name); it != torn_times.end() && it->second > 0) {
                --it->second;
                return ChunkDecode::Torn;
            }
        }
        if (compression != 3 || name == "torn") return ChunkDecode::Torn;
        auto it = sets.find(name);
        if (it == sets.end()) return ChunkDecode::NoColumns;
        std::vector<SurfaceColumn> views;
        for (const auto& c : it->second) views.push_back({c.block, c.y, c.biome});
        sink(views);
        return ChunkDecode::Columns;
    }
};

class FakeBedrockReader final : public BedrockChunkReader {
public:
    std::map<std::pair<int32_t, int32_t>, ChunkColumns> chunks;
    std::vector<int32_t> dimensions_seen;

    void surface_columns(int32_t dimension, int32_t cx, int32_t cz, bool, std::optional<CaveWindow>,
                         const ColumnSink& sink) override {
        dimensions_seen.push_back(dimension);
        auto it = chunks.find({cx, cz});
        std::vector<SurfaceColumn> views(256);
        if (it != chunks.end()) {
            for (size_t k = 0; k < 256; ++k) views[k] = {it->second[k].block, it->second[k].y, {}};
        }
        sink(views);
    }
};

}  // namespace qm::test
