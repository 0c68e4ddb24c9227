// Command arguments: the kinds a command declares for its keys, and binding a
// call's JSON arguments against those declarations with the dispatcher's error texts.
// Binding never recurses into the call's JSON: nesting is bounded (kMaxArgumentDepth)
// before anything is parsed or copied. Plain functions and values; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/coords.h"
#include "common/result.h"
#include "common/world_path.h"
#include "common/seed.h"

namespace qm {

enum class ArgKind {
    String,
    I32,
    I64,
    U64,
    F64,
    Bool,
    OptI32,
    OptI64,
    OptString,
    Strings,       // [s]
    Ints,          // [i]
    RegionPairs,   // [pair]: [[x, z], ...]
    SamplePoints,  // [pt]: [{x, z}, ...] or [[x, z], ...]
    Structured,    // a JSON object or array read by the command's own record
    FindQuery,     // the item search's query (object or array form), checked here, kept as JSON
};

// One argument a command reads from the call's JSON. Managed state is no argument: bodies
// reach it through their CommandContext.
struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

using ArgValue = std::variant<std::string, int32_t, int64_t, uint64_t, double, bool,
                              std::optional<int32_t>, std::optional<int64_t>, std::optional<std::string>,
                              std::vector<std::string>, std::vector<int32_t>, std::vector<RegionPair>,
                              std::vector<SamplePoint>, nlohmann::json>;

// The bound arguments of one call, looked up by key. Asking for a key the command
// does not declare, or with the wrong accessor, is a programming error (throws std::logic_error).
class BoundArgs {
public:
    BoundArgs() = default;
    // `specs` must outlive the bound arguments (the command table's declarations do).
    BoundArgs(const std::vector<ArgSpec>* specs, std::vector<ArgValue> values)
        : specs_(specs), values_(std::move(values)) {}

    const std::string& str(std::string_view key) const { return get<std::string>(key); }
    int32_t i32(std::string_view key) const { return get<int32_t>(key); }
    int64_t i64(std::string_view key) const { return get<int64_t>(key); }
    uint64_t u64(std::string_view key) const { return get<uint64_t>(key); }
    double f64(std::string_view key) const { return get<double>(key); }
    bool flag(std::string_view key) const { return get<bool>(key); }
    std::optional<int32_t> opt_i32(std::string_view key) const { return get<std::optional<int32_t>>(key); }
    std::optional<int64_t> opt_i64(std::string_view key) const { return get<std::optional<int64_t>>(key); }
    const std::optional<std::string>& opt_str(std::string_view key) const {
        return get<std::optional<std::string>>(key);
    }
    const std::vector<std::string>& strings(std::string_view key) const {
        return get<std::vector<std::string>>(key);
    }
    const std::vector<int32_t>& ints(std::string_view key) const { return get<std::vector<int32_t>>(key); }
    const std::vector<RegionPair>& pairs(std::string_view key) const { return get<std::vector<RegionPair>>(key); }
    const std::vector<SamplePoint>& points(std::string_view key) const {
        return get<std::vector<SamplePoint>>(key);
    }
    const nlohmann::json& structured(std::string_view key) const { return get<nlohmann::json>(key); }

    // The seed formed from `seedLow` and `seedHigh`: (high << 32) | (low as unsigned 32 bits).
    int64_t seed() const { return seed_from_halves(i32("seedLow"), i32("seedHigh")); }

    // Who sent the call and the id its work runs under (see CallArgs), whether or not the command
    // declares `reqId`.
    const std::string& client() const { return client_; }
    uint64_t request_token() const { return request_token_; }
    void set_origin(std::string client, uint64_t request_token) {
        client_ = std::move(client);
        request_token_ = request_token;
    }

private:
    template <class T>
    const T& get(std::string_view key) const;

    const std::vector<ArgSpec>* specs_ = nullptr;
    std::vector<ArgValue> values_;
    std::string client_;
    uint64_t request_token_ = 0;
};

template <class T>
const T& BoundArgs::get(std::string_view key) const {
    if (specs_) {
        for (size_t i = 0; i < specs_->size() && i < values_.size(); ++i) {
            if ((*specs_)[i].key == key) {
                if (const T* v = std::get_if<T>(&values_[i])) return *v;
                throw std::logic_error("argument " + std::string(key) + " read as the wrong kind");
            }
        }
    }
    throw std::logic_error("argument " + std::string(key) + " is not declared");
}


// What the call carried as its arguments.
struct CallArgs {
    nlohmann::json json;        // normally an object
    bool bytes_payload = false; // a raw byte payload instead of JSON
    bool too_deep = false;      // text nested beyond kMaxCallTextDepth (json is then null)
    // The client that sent the call, as its transport names it ("" for the window's page and
    // for a nameless client): work of one client takes turns with that of others.
    std::string client;
};

// The id a call's work runs under: its `reqId` when that is a positive integer, whether or not
// the command declares it (a transport may give every call one, to cancel its work when its
// client leaves); 0 for none.
uint64_t call_request_token(const CallArgs& call);

// The deepest nesting of arrays and objects accepted in a structured argument, the argument
// itself being level 1. The deepest record (an export's parameters: params, caveRangePresets,
// a dimension's list, one preset) needs 4; the rest is room for the page's settings objects
// that an export copies as they are.
inline constexpr int kMaxArgumentDepth = 32;
// The deepest nesting accepted in a call's whole JSON text; deeper text is not parsed.
inline constexpr int kMaxCallTextDepth = 2 * kMaxArgumentDepth;

// The shape of JSON text from a byte scan that skips strings and does not validate the text: an
// upper bound of its values (each value but the first follows a ',' or opens a container, or is
// the first element of one, so commas and containers, the latter twice, bound them from above)
// and whether it nests deeper than `depth_limit` levels or holds more than `value_limit` values.
// The scan stops as soon as either limit is passed.
struct JsonTextShape {
    size_t values = 0;
    bool too_deep = false;
    bool too_many = false;
};
JsonTextShape scan_json_text(std::string_view text, int depth_limit, size_t value_limit);

// Whether JSON text nests arrays and objects deeper than `limit` levels (scan_json_text's depth).
bool json_nesting_exceeds(std::string_view text, int limit);

// The arguments of a call that arrived as JSON text: an empty text is an empty object, text
// that is not JSON a bytes payload, and text nested beyond kMaxCallTextDepth is not parsed.
CallArgs call_args_from_text(std::string_view text);

// Binds the declared arguments in order. The first argument that fails ends binding with
// the text: invalid args `KEY` for command `NAME`: DETAIL
// Path arguments (worldDir, path, levelDatPath, outputPath, defaultPath, and the folders of a
// structured argument) holding a NUL character are refused rather than cut short.
// A call that names a world folder is refused, once its arguments are bound, when the folder
// cannot be read as a world: a `worldDir` that is not a world folder of the call's `edition`
// (none declared: Java) answers world_folder_error (common/world_path.h), and the folder of a
// file named level.dat given as `path` / `levelDatPath` that is gone answers
// world_folder_gone_text (the command reads the file itself and says what is wrong with it).
// Two or three stats per call for a world (seven at most). Not checked: an empty `worldDir`
// (seed-only calls), a level.dat path without a folder part, an export's parameters
// (export_static_site checks its own), and the commands that only drop a world's cached tiles
// and markers (delete_tile_cache, invalidate_tile_cache, invalidate_mca_tiles,
// invalidate_marker_cache).
Result<BoundArgs> bind_args(std::string_view command, const std::vector<ArgSpec>& specs, const CallArgs& call);

}  // namespace qm
