// A Bedrock world as the game leaves it while it plays: a writable copy of the 1.17.40 fixture
// (all of whose chunks are in its write-ahead log, about 3.6 MB) holding only the first third of
// that log, cut at a 32 KiB block boundary as the game leaves it between writes. append_rest()
// writes the rest of the log, as the game appends it; the tables are never touched.
// Also: drawing a tile of a world as a fresh program does (a database cache and tile cache of its
// own), and the pixels of a tile file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bedrock/db_cache.h"
#include "common/file_io.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"

namespace qm::test {

class LoggedBedrockWorld {
public:
    static constexpr std::uintmax_t kLogBlock = 32 * 1024;

    // Copies the fixture to `world` and cuts its log.
    explicit LoggedBedrockWorld(const std::filesystem::path& world) : world_(world) {
        namespace fs = std::filesystem;
        fs::copy(fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / "1.17.40-default", world_,
                 fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(world_)) {
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
            if (e.path().extension() == ".log") log_ = e.path();
        }
        if (log_.empty()) throw std::runtime_error("the fixture has no write-ahead log");
        std::ifstream in(log_, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t cut = static_cast<std::size_t>(whole.size() / 3 / kLogBlock * kLogBlock);
        rest_ = whole.substr(cut);
        fs::resize_file(log_, cut);
    }

    const std::filesystem::path& path() const { return world_; }
    const std::filesystem::path& log() const { return log_; }

    // Appends the rest of the log in one write.
    void append_rest() const {
        std::ofstream out(log_, std::ios::binary | std::ios::app);
        out.write(rest_.data(), static_cast<std::streamsize>(rest_.size()));
    }

private:
    std::filesystem::path world_;
    std::filesystem::path log_;
    std::string rest_;
};

// The RGBA pixels of a tile file; empty when it cannot be read or decoded.
inline std::vector<uint8_t> tile_pixels(const std::filesystem::path& png) {
    const auto bytes = read_whole_file(png);
    const auto image = bytes ? decode_png_rgba(*bytes) : std::nullopt;
    return image ? image->rgba : std::vector<uint8_t>{};
}

// Surface tiles as a program that opens the world only now draws them: a database cache of its
// own (shadows below `scratch`) and a tile cache of its own there.
class FreshDrawing {
public:
    explicit FreshDrawing(const std::filesystem::path& scratch) : tiles_(scratch / "fresh-tiles") {
        cache_.shadow_root = scratch / "fresh-shadows";
    }
    // The tile's pixels; empty when it has no tile.
    std::vector<uint8_t> pixels(const TileRequest& r) {
        auto reader = bedrock_world_tile_source().reader_for(cache_, r.world_dir);
        EXPECT_TRUE(reader && *reader);
        if (!reader || !*reader) return {};
        auto tile = render_bedrock_tile(**reader, tiles_, r);
        EXPECT_TRUE(tile.ok());
        if (!tile.ok() || !tile.value()) return {};
        return tile_pixels(tile.value()->path);
    }

private:
    BedrockDbCache cache_;
    std::filesystem::path tiles_;
};

}  // namespace qm::test
