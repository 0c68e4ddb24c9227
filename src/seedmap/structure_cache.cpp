/*
 * Reads and writes the on-disk cache of structure hits, one gzip JSON file per region. Paths are
 * root/structures/<16-hex-digit
 * seed>/<dimension>_v<version>_f<flags>_g<generation>/<rx>_<rz>.json.gz. Reading inflates under
 * size limits, runs a SAX pass that rejects repeated keys, then parses and validates every hit,
 * and rejects the whole file on any fault. Writing builds compact JSON, gzips it at level 1 and
 * writes it atomically. Clearing deletes a seed's whole folder.
 */
#include "seedmap/structure_cache.h"

#include <zlib.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/dimension.h"
#include "common/file_io.h"
#include "common/json.h"
#include "world/inflate.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Gzip member with a fixed header (no flags, time 0, extra flags 4, OS 255), level 1.
std::optional<std::string> gzip_level1(const std::string& text) {
    z_stream zs{};
    // Window bits 15 + 16 ask zlib for a gzip wrapper in place of zlib's own.
    if (deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    gz_header header{};
    header.os = 255;
    deflateSetHeader(&zs, &header);
    std::string out;
    // The buffer is sized to deflateBound plus slack so that one Z_FINISH call can finish the
    // stream; otherwise rc is not Z_STREAM_END and nothing is answered.
    out.resize(deflateBound(&zs, uLong(text.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    const size_t used = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(used);
    return out;
}

// Accepts integers only: 1.0 is refused, and so is 3000000000, on the unsigned path. Unsigned
// values get their own branch so that large ones are never read through int64.
bool int32_value(const Json& v, int32_t* out) {
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > uint64_t(INT32_MAX)) return false;
        *out = int32_t(u);
        return true;
    }
    const int64_t s = v.get<int64_t>();
    if (s < INT32_MIN || s > INT32_MAX) return false;
    *out = int32_t(s);
    return true;
}

// Reads a JSON text without building it, only to find an object that names a key twice.
// (A parse with a callback would do the same, but drops discarded values by walking the
// enclosing array after every object: quadratic in the number of hits.)
struct DuplicateKeyCheck : nlohmann::json_sax<Json> {
    std::vector<std::set<std::string>> keys;
    bool duplicate = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Pushes a fresh key set per object, so the same key in two sibling or nested objects is no
    // duplicate.
    bool start_object(std::size_t) override {
        keys.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        // Returning false stops the SAX parse, so sax_parse then answers false as well.
        if (!keys.back().insert(name).second) duplicate = true;
        return !duplicate;
    }
    bool end_object() override {
        keys.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Malformed text makes sax_parse answer false, and the file is rejected.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

const char* structure_dimension_name(int32_t dimension) {
    // The short names are literals, so their views end in a NUL.
    return dimension_name(dimension_of_generator_code(dimension)).data();
}

fs::path structure_seed_folder(const fs::path& root, uint64_t seed) {
    char buf[20];
    // Zero-padded to 16 hex digits: seed 255 becomes 00000000000000ff. The buffer holds those 16
    // and the NUL.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(seed));
    return root / "structures" / buf;
}

fs::path structure_cache_folder(const fs::path& root, uint64_t seed, int32_t mcVersion, int32_t dimension,
                                int32_t worldFlags) {
    std::string name = structure_dimension_name(dimension);
    // For version 21 and flags 0 this appends _v21_f0_g and the generation, so a new
    // kStructureCacheGeneration leads to new folders and old files go unread.
    name += "_v" + std::to_string(mcVersion) + "_f" + std::to_string(worldFlags) + "_g" +
            std::to_string(kStructureCacheGeneration);
    return structure_seed_folder(root, seed) / name;
}

std::string structure_region_file_name(int32_t rx, int32_t rz) {
    // Region (-1, 2) gives -1_2.json.gz.
    return std::to_string(rx) + "_" + std::to_string(rz) + ".json.gz";
}

std::optional<std::vector<CachedHit>> read_structure_cache_file(const fs::path& path) {
    GzipFileResult file = inflate_gzip_file(path, kInflateLimit, kRegionFileLimit);
    // Any status besides Ok, including a file past either limit, counts as no cache.
    if (file.status != GzipFileResult::Status::Ok) return std::nullopt;
    // A key given twice inside one object makes the file unusable.
    DuplicateKeyCheck check;
    if (!Json::sax_parse(file.bytes.begin(), file.bytes.end(), &check) || check.duplicate) return std::nullopt;
    // The parse runs without exceptions; bad text gives a discarded value, which is rejected
    // below.
    Json doc = Json::parse(file.bytes.begin(), file.bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
    std::vector<CachedHit> hits;
    hits.reserve(doc.size());
    for (const Json& item : doc) {
        // A single bad entry rejects the whole file, not just that hit.
        if (!item.is_object()) return std::nullopt;
        CachedHit h;
        auto t = item.find("t");
        if (t == item.end() || !t->is_string()) return std::nullopt;
        h.t = t->get<std::string>();
        auto x = item.find("x"), z = item.find("z");
        if (x == item.end() || z == item.end() || !int32_value(*x, &h.x) || !int32_value(*z, &h.z))
            return std::nullopt;
        // "f" is optional; the writer leaves it out when it is zero.
        if (auto f = item.find("f"); f != item.end() && !int32_value(*f, &h.f)) return std::nullopt;
        hits.push_back(std::move(h));
    }
    return hits;
}

std::string structure_cache_json(const std::vector<CachedHit>& hits) {
    std::string out = "[";
    for (size_t i = 0; i < hits.size(); i++) {
        const CachedHit& h = hits[i];
        if (i) out += ',';
        // dump() writes the name as an escaped JSON string: {"t":"a","x":-16,"z":32}.
        out += "{\"t\":" + Json(h.t).dump() + ",\"x\":" + std::to_string(h.x) + ",\"z\":" + std::to_string(h.z);
        if (h.f != 0) out += ",\"f\":" + std::to_string(h.f);
        out += '}';
    }
    out += ']';
    return out;
}

Status write_structure_cache_file(const fs::path& path, const std::vector<CachedHit>& hits) {
    std::error_code ec;
    // Existing folders are no error; only a real failure sets ec.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("cannot create " + path.parent_path().string() + ": " + ec.message());
    auto gz = gzip_level1(structure_cache_json(hits));
    if (!gz) return fail("cannot compress " + path.string());
    return write_file_atomically(path, std::span(reinterpret_cast<const std::uint8_t*>(gz->data()), gz->size()));
}

void clear_structure_cache(const fs::path& root, uint64_t seed) {
    std::error_code ec;
    // Errors are ignored, and a seed without a folder is left as it is.
    fs::remove_all(structure_seed_folder(root, seed), ec);
}

}  // namespace qm
