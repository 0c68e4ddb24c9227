// Damaged stand-ins for world files, made in a test's temporary folder: a named pipe, a link
// to /dev/zero, a folder, a link loop and a sparse file just past a size limit.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qm::test {

enum class Damage { Pipe, DevZero, Directory, LinkLoop, TooLarge };

inline const char* damage_name(Damage d) {
    switch (d) {
        case Damage::Pipe: return "Pipe";
        case Damage::DevZero: return "DevZero";
        case Damage::Directory: return "Directory";
        case Damage::LinkLoop: return "LinkLoop";
        case Damage::TooLarge: return "TooLarge";
    }
    return "?";
}

// The reader's text for each kind, for a file whose size limit is `limit` bytes.
inline std::string damage_text(Damage d, std::uint64_t limit) {
    switch (d) {
        case Damage::Pipe: case Damage::DevZero: return "not a regular file";
        case Damage::Directory: return "Is a directory";
        case Damage::LinkLoop: return "Too many levels of symbolic links";
        case Damage::TooLarge: return "larger than " + std::to_string((limit + (1u << 20) - 1) >> 20) + " MiB";
    }
    return "";
}

// Puts the damaged kind at `path` (whose folder must exist); `limit` sizes TooLarge.
inline void make_damaged(const std::filesystem::path& path, Damage d, std::uint64_t limit) {
    namespace fs = std::filesystem;
    switch (d) {
        case Damage::Pipe:
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
            return;
        case Damage::DevZero: fs::create_symlink("/dev/zero", path); return;
        case Damage::Directory: fs::create_directory(path); return;
        case Damage::LinkLoop: {
            const fs::path other = path.string() + ".loop";
            fs::create_symlink(other.filename(), path);
            fs::create_symlink(path.filename(), other);
            return;
        }
        case Damage::TooLarge: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(limit + 1)) != 0) throw std::runtime_error("ftruncate");
            ::close(fd);
            return;
        }
    }
}

// Flips one byte in the middle of a file (for a LevelDB table: inside one of its data blocks;
// for its write-ahead log: inside one of its records).
inline void flip_middle_byte(const std::filesystem::path& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto at = static_cast<std::streamoff>(std::filesystem::file_size(file) / 2);
    f.seekg(at);
    char c = 0;
    f.read(&c, 1);
    f.seekp(at);
    c = static_cast<char>(c ^ 0x5A);
    f.write(&c, 1);
}

}  // namespace qm::test
