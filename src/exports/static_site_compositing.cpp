/*
 * Merges an exported site's map tiles into larger ones. composite_site_tiles opens each layer of
 * each dimension from the open output folder, and restitch_tile_folder treats each subfolder of a
 * layer as a zoom level. merge_zoom_folder joins the X_Z.png tiles of each w-by-w block into one
 * tile of edge k*w, where k is the first tile's edge. Workers write the merged tiles under
 * temporary names, and only once all of them succeed are those renamed into place and the replaced
 * sources removed. Each layer entry then records the merged edge, or is dropped when it held no
 * tile.
 */
#include "exports/static_site_compositing.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "exports/static_site_files.h"
#include "exports/static_site_png.h"
#include "exports/static_site_workers.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// The temporary name does not end in .png, so parse_tile_file_name never takes a half-written
// merge for a tile.
constexpr const char* kMergeSuffix = ".merge.tmp";

std::optional<int32_t> parse_i32(std::string_view s) {
    // One leading '+' is dropped because from_chars refuses it. A second '+' or an empty rest
    // fails, and the number must use up the whole text.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Rounds toward negative infinity where / truncates: floor_div(-1, 4) is -1 and floor_div(-4, 4)
// is -1, so tiles -4 to -1 share one group.
int32_t floor_div(int32_t v, int32_t d) {
    const int64_t q = int64_t(v) / d;
    return static_cast<int32_t>((int64_t(v) % d != 0 && v < 0) ? q - 1 : q);
}

std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

struct Member {
    int32_t x, z;
    std::string name;
    fs::path path;  // for messages
};

struct Group {
    int32_t gx, gz;
    std::vector<Member> members;
    std::string final_name;
    fs::path final_path;  // for messages
    std::string temporary;  // set once the merged tile is written
};

// Merges one zoom folder. Answers the folder's merged edge, or none when it holds no tile.
// Every file is read, written, renamed and removed relative to the open zoom folder.
Result<std::optional<uint32_t>> merge_zoom_folder(const DirHandle& folder, unsigned threads) {
    // Keyed and ordered by (x, z). When two names parse to the same pair, such as 1_2.png and
    // +1_2.png, only the later-listed name is kept.
    std::map<std::pair<int32_t, int32_t>, std::string> tiles;
    auto listing = folder.entries();
    if (!listing) return Error{listing.error()};
    for (const auto& [name, kind] : *listing) {
        if (kind != DirHandle::Kind::File) continue;
        if (auto xz = parse_tile_file_name(name)) tiles[*xz] = name;
    }
    if (tiles.empty()) return std::optional<uint32_t>{};

    // The first tile in (x, z) order sets the native edge k for the whole folder.
    const fs::path probe_path = folder.path() / tiles.begin()->second;
    auto probe = load_png_tile_in(folder, tiles.begin()->second);
    if (!probe) return fail("Couldn't decode " + probe_path.string() + " to determine native tile size");
    const uint32_t k = probe->width;
    if (probe->height != k) {
        return fail("Couldn't merge " + probe_path.string() + ": it is " + size_text(probe->width, probe->height) +
                    " pixels, not square");
    }
    const uint32_t w = tile_group_factor(k);
    // With no grouping the folder is left as it is, and k is reported as its edge.
    if (w == 1) return std::optional<uint32_t>{k};

    std::map<std::pair<int32_t, int32_t>, Group> by_group;
    for (const auto& [xz, name] : tiles) {
        const int32_t gx = floor_div(xz.first, int32_t(w)), gz = floor_div(xz.second, int32_t(w));
        Group& g = by_group[{gx, gz}];
        g.gx = gx;
        g.gz = gz;
        g.members.push_back({xz.first, xz.second, name, folder.path() / name});
    }
    std::vector<Group> groups;
    groups.reserve(by_group.size());
    for (auto& [key, g] : by_group) groups.push_back(std::move(g));

    const uint32_t edge = k * w;
    std::mutex error_mutex;
    std::optional<std::pair<size_t, std::string>> first_error;  // by group order
    auto note_error = [&](size_t i, std::string text) {
        std::lock_guard lock(error_mutex);
        // Only the error of the lowest group index is kept, so the reported error does not depend
        // on which worker finishes first.
        if (!first_error || i < first_error->first) first_error = {i, std::move(text)};
        return false;
    };
    parallel_indices(groups.size(), threads, [&](size_t i) {
        Group& g = groups[i];
        std::vector<uint8_t> canvas;
        for (const Member& m : g.members) {
            auto tile = load_png_tile_in(folder, m.name);
            if (!tile) continue;  // an unreadable member leaves its square transparent
            if (tile->width != k || tile->height != k) {
                return note_error(i, "Couldn't merge " + m.path.string() + ": it is " +
                                         size_text(tile->width, tile->height) + " pixels, the tiles beside it " +
                                         size_text(k, k));
            }
            // The canvas is allocated for the first member that decodes and starts all zero, so
            // missing squares stay transparent.
            if (canvas.empty()) canvas.assign(size_t(edge) * edge * 4, 0);
            // With w = 4 and k = 256, a tile at x = -3 is in group -1 and lands at column (-3 + 4)
            // * 256 = 256.
            const size_t col = size_t(m.x - g.gx * int32_t(w)) * k;
            const size_t row = size_t(m.z - g.gz * int32_t(w)) * k;
            for (uint32_t r = 0; r < k; ++r) {
                std::memcpy(&canvas[((row + r) * edge + col) * 4], &tile->rgba[size_t(r) * k * 4], size_t(k) * 4);
            }
        }
        // A group whose members all failed to decode writes nothing. Its sources are removed later
        // along with the other unmerged names.
        if (canvas.empty()) return true;
        auto png = encode_png(canvas, edge);
        if (!png) return note_error(i, png.error());
        g.final_name = std::to_string(g.gx) + "_" + std::to_string(g.gz) + ".png";
        g.final_path = folder.path() / g.final_name;
        const std::string tmp = g.final_name + kMergeSuffix;
        if (auto st = write_site_file(folder, tmp, *png, "Couldn't write " + g.final_path.string()); !st) {
            return note_error(i, st.error());
        }
        g.temporary = tmp;
        return true;
    });

    auto drop_temporaries = [&] {
        for (const Group& g : groups) {
            if (!g.temporary.empty()) (void)folder.remove_file(g.temporary);
        }
    };
    if (first_error) {
        drop_temporaries();
        return fail(first_error->second);
    }
    // Into place first, then away with the sources that no merged tile replaced.
    std::set<std::string> merged;
    for (Group& g : groups) {
        if (g.temporary.empty()) continue;
        if (auto renamed = folder.rename(g.temporary, g.final_name); !renamed) {
            drop_temporaries();
            return fail("Couldn't write " + g.final_path.string() + ": " + renamed.error());
        }
        // Cleared so that drop_temporaries does not try to remove an already renamed name if a
        // later rename fails.
        g.temporary.clear();
        merged.insert(g.final_name);
    }
    for (const auto& [xz, name] : tiles) {
        // A source whose name is a merged tile's name, such as 0_0.png for group (0, 0), was
        // replaced by the rename and must stay.
        if (merged.count(name)) continue;
        (void)folder.remove_file(name);
    }
    return std::optional<uint32_t>{edge};
}

}  // namespace

std::optional<std::pair<int32_t, int32_t>> parse_tile_file_name(std::string_view name) {
    constexpr std::string_view kExt = ".png";
    if (name.size() <= kExt.size() || name.substr(name.size() - kExt.size()) != kExt) return std::nullopt;
    name.remove_suffix(kExt.size());
    // Splits at the first '_': 3_-2.png gives (3, -2), while 1_2_3.png fails because 2_3 is no
    // number.
    const size_t sep = name.find('_');
    if (sep == std::string_view::npos) return std::nullopt;
    auto x = parse_i32(name.substr(0, sep));
    auto z = parse_i32(name.substr(sep + 1));
    if (!x || !z) return std::nullopt;
    return std::pair{*x, *z};
}

uint32_t tile_group_factor(uint32_t edge) {
    // An edge of 0 would divide by zero. It and any quotient below 2 give 1, which means no
    // merging.
    if (edge == 0) return 1;
    const uint32_t w = kMergedTileTarget / edge;
    return w < 2 ? 1 : w;
}

Result<std::optional<int32_t>> restitch_tile_folder(const DirHandle& layer, unsigned threads) {
    auto listing = layer.entries();
    if (!listing) return fail("Couldn't read " + layer.path().string() + ": " + listing.error());
    std::optional<int32_t> recorded;
    for (const auto& [name, kind] : *listing) {
        if (kind != DirHandle::Kind::Folder) continue;
        auto zoom = layer.subfolder(name, false);
        if (!zoom) return fail("Couldn't read " + (layer.path() / name).string() + ": " + zoom.error());
        auto merged = merge_zoom_folder(*zoom, threads);
        if (!merged) return Error{merged.error()};
        // Records the edge of the first zoom folder, in listing order, that held a tile.
        if (*merged && !recorded) recorded = int32_t(**merged);
    }
    return recorded;
}

Result<std::optional<int32_t>> restitch_tile_folder(const fs::path& layer_folder, unsigned threads) {
    std::error_code ec;
    // symlink_status is used, so only a path with nothing at it counts as absent.
    if (!fs::exists(fs::symlink_status(layer_folder, ec))) return std::optional<int32_t>{};
    auto layer = DirHandle::open(layer_folder);
    if (!layer) return fail("Couldn't read " + layer_folder.string() + ": " + layer.error());
    return restitch_tile_folder(*layer, threads);
}

Result<std::vector<ExportedDimension>> composite_site_tiles(const fs::path& output_dir,
                                                            std::vector<ExportedDimension> dimensions,
                                                            unsigned threads) {
    auto root = DirHandle::open(output_dir);
    if (!root) return fail("Couldn't read " + output_dir.string() + ": " + root.error());
    return composite_site_tiles(*root, std::move(dimensions), threads);
}

Result<std::vector<ExportedDimension>> composite_site_tiles(const DirHandle& root,
                                                            std::vector<ExportedDimension> dimensions,
                                                            unsigned threads) {
    auto merge = [&](std::optional<TileLayerEntry>& entry) -> Status {
        if (!entry) return ok_status();
        // From the open output folder down, never through a link; a missing layer holds no tile.
        const fs::path rel = fs::path(entry->path).relative_path();
        int error = 0;
        auto layer = root.subfolder(rel, false, &error);
        // Only a missing layer is dropped silently. Any other open failure ends the whole
        // compositing.
        if (!layer && error == ENOENT) {
            entry.reset();
            return ok_status();
        }
        if (!layer) return fail("Couldn't read " + (root.path() / rel).string() + ": " + layer.error());
        auto edge = restitch_tile_folder(*layer, threads);
        if (!edge) return Error{edge.error()};
        if (*edge) entry->tile_size = **edge;
        else entry.reset();
        return ok_status();
    };
    for (ExportedDimension& d : dimensions) {
        SiteTileLayers& t = d.tiles;
        for (auto* layer : {&t.biome, &t.underground, &t.chunk, &t.chunk_hide_water}) {
            if (auto st = merge(*layer); !st) return Error{st.error()};
        }
        for (auto it = t.cave.begin(); it != t.cave.end();) {
            // The cave entry is copied into an optional so that the same lambda can drop it. A
            // dropped entry is erased from the map.
            std::optional<TileLayerEntry> entry = it->second;
            if (auto st = merge(entry); !st) return Error{st.error()};
            if (entry) {
                it->second = *entry;
                ++it;
            } else {
                it = t.cave.erase(it);
            }
        }
        for (auto* layer : {&t.ore_veins, &t.carvers, &t.local_difficulty}) {
            if (auto st = merge(*layer); !st) return Error{st.error()};
        }
    }
    // The first failing layer returns its error at once, and the dimensions come back only when
    // every layer merged.
    return dimensions;
}

}  // namespace qm
