// Helpers of the Bedrock tests: a little-endian NBT byte builder, fixture copies and
// snapshots of a folder's files.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../support/temp_dir.h"

namespace qm::test {

// Appends little-endian NBT pieces to a byte vector.
class LeBytes {
public:
    LeBytes& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    LeBytes& i16(int16_t v) { return raw(&v, 2); }
    LeBytes& i32(int32_t v) { return raw(&v, 4); }
    LeBytes& i64(int64_t v) { return raw(&v, 8); }
    LeBytes& f32(float v) { return raw(&v, 4); }
    LeBytes& f64(double v) { return raw(&v, 8); }
    LeBytes& str(std::string_view s) {
        const auto n = static_cast<uint16_t>(s.size());
        raw(&n, 2);
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    LeBytes& append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // A named entry's head: tag byte and name.
    LeBytes& tag(uint8_t t, std::string_view name) { return u8(t).str(name); }
    // An unnamed root compound opening.
    LeBytes& root() { return u8(10).str(""); }
    LeBytes& end() { return u8(0); }

    std::vector<uint8_t> bytes;

private:
    LeBytes& raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);  // the test machines are little-endian
        return *this;
    }
};

inline std::filesystem::path bedrock_fixture(const std::string& name) {
    return std::filesystem::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / name;
}

// Copies a fixture world into `into`/name (writable) and returns the copy's path.
inline std::filesystem::path copy_fixture(const std::string& name, const std::filesystem::path& into) {
    namespace fs = std::filesystem;
    const fs::path dest = into / name;
    fs::create_directories(dest.parent_path());
    fs::copy(bedrock_fixture(name), dest, fs::copy_options::recursive);
    for (auto& e : fs::recursive_directory_iterator(dest)) {
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    fs::permissions(dest, fs::perms::owner_write, fs::perm_options::add);
    return dest;
}

// Every file below `dir`: relative path -> (size, mtime, CRC-32 of the contents).
using FolderSnapshot = std::map<std::string, std::tuple<uintmax_t, std::filesystem::file_time_type, uLong>>;
inline FolderSnapshot snapshot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    FolderSnapshot out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (!e.is_regular_file()) {
            out[rel] = {0, e.last_write_time(), 0};
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        uLong crc = crc32(0, nullptr, 0);
        std::vector<char> buf(1 << 16);
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(in.gcount()));
        }
        out[rel] = {e.file_size(), e.last_write_time(), crc};
    }
    return out;
}

inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qm::test
