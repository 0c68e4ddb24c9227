#include "shell/args.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>

#include "common/json_errors.h"
#include "common/world_path.h"
#include "markers/item_match.h"

namespace qm {

using nlohmann::json;

namespace {


Result<int64_t> read_integer(const json& v, int64_t lo, int64_t hi, std::string_view name) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        int64_t x = v.get<int64_t>();
        if (x < lo || x > hi) return invalid_value(v, name);
        return x;
    }
    if (v.is_number_unsigned()) {
        uint64_t x = v.get<uint64_t>();
        if (x > static_cast<uint64_t>(hi)) return invalid_value(v, name);
        return static_cast<int64_t>(x);
    }
    return invalid_type(v, name);
}

Result<int32_t> read_i32(const json& v) {
    auto r = read_integer(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "i32");
    if (!r) return Error{r.error()};
    return static_cast<int32_t>(*r);
}

Result<int64_t> read_i64(const json& v) {
    return read_integer(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "i64");
}

Result<uint64_t> read_u64(const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        int64_t x = v.get<int64_t>();
        if (x < 0) return invalid_value(v, "u64");
        return static_cast<uint64_t>(x);
    }
    return invalid_type(v, "u64");
}

Result<double> read_f64(const json& v) {
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
}

Result<bool> read_bool(const json& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

Result<std::string> read_string(const json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

// Whether a value nests arrays and objects deeper than `limit` levels (the value itself is
// level 1). Walks with its own stack, so hostile input cannot exhaust the thread's.
bool nesting_exceeds(const json& root, int limit) {
    std::vector<std::pair<const json*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        if (depth > limit) return true;
        for (const json& child : *v) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

std::string too_deep_detail() {
    return "the arguments nest arrays and objects deeper than " + std::to_string(kMaxCallTextDepth) + " levels";
}

// A record in object form, or in array form (its fields in declaration order); the command's
// own record reads the fields.
Result<json> read_record(const json& v) {
    if (!v.is_object() && !v.is_array()) return invalid_type(v, "a map or a sequence");
    return v;
}

// Keys whose text names a file or folder, as arguments and as fields of a structured argument.
constexpr std::array<std::string_view, 6> kPathKeys = {"path",       "worldDir",    "levelDatPath",
                                                       "outputPath", "defaultPath", "outputDir"};

bool is_path_key(std::string_view key) {
    for (std::string_view k : kPathKeys) {
        if (k == key) return true;
    }
    return false;
}

// A path with a NUL character would be cut short by the system calls that open it.
std::optional<Error> refuse_nul_paths(std::string_view key, const json& v) {
    auto check = [](const json& text) -> std::optional<Error> {
        if (text.is_string() && text.get_ref<const std::string&>().find('\0') != std::string::npos)
            return invalid_value(text, "a path without NUL characters");
        return std::nullopt;
    };
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (is_path_key(it.key())) {
                if (auto e = check(it.value())) return e;
            }
        }
        return std::nullopt;
    }
    return is_path_key(key) ? check(v) : std::nullopt;
}

// Commands that only drop what the program keeps for a world (tiles, markers): a world that is
// gone may still be cleaned up after.
constexpr std::array<std::string_view, 4> kCacheDropCommands = {"delete_tile_cache", "invalidate_tile_cache",
                                                                "invalidate_mca_tiles", "invalidate_marker_cache"};

// The world a call names, as the caller spelled it: `worldDir` with its `edition` (none: Java),
// or the folder of a level.dat path (`path`, `levelDatPath`, when the file is named level.dat).
// None for seed-only calls (an empty folder) and for a level.dat path without a folder part.
// An export's parameters are the export's to check: it also makes sites of seeds without a world.
struct NamedWorld {
    std::string folder;
    std::string edition;
    bool level_dat = false;  // named through its level.dat, which the command reads itself
};
std::optional<NamedWorld> named_world(const std::vector<ArgSpec>& specs, const json& args) {
    if (!args.is_object()) return std::nullopt;
    for (const ArgSpec& spec : specs) {
        const auto it = args.find(std::string(spec.key));
        if (it == args.end()) continue;
        if (spec.key == "worldDir" && spec.kind == ArgKind::String && it->is_string()) {
            NamedWorld world{it->get<std::string>(), "java"};
            const auto edition = args.find("edition");
            const bool declared = std::any_of(specs.begin(), specs.end(), [](const ArgSpec& s) {
                return s.key == "edition" && s.kind == ArgKind::String;
            });
            if (declared && edition != args.end() && edition->is_string()) world.edition = edition->get<std::string>();
            return world;
        }
        if ((spec.key == "path" || spec.key == "levelDatPath") && spec.kind == ArgKind::String && it->is_string()) {
            // Another file is refused by the command for what it is.
            const std::filesystem::path level_dat(it->get_ref<const std::string&>());
            if (level_dat.filename() != "level.dat") return std::nullopt;
            return NamedWorld{level_dat.parent_path().string(), "", true};
        }
    }
    return std::nullopt;
}

// Why the call's world cannot be read, or none.
std::optional<std::string> named_world_error(const NamedWorld& world) {
    if (world.folder.empty()) return std::nullopt;
    if (world.level_dat) {
        if (world_folder_is_gone(world.folder)) return world_folder_gone_text(world.folder);
        return std::nullopt;
    }
    return world_folder_error(world.folder, world.edition);
}

template <class T, class F>
Result<std::vector<T>> read_list(const json& v, F read_one) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const json& e : v) {
        auto r = read_one(e);
        if (!r) return Error{r.error()};
        out.push_back(std::move(r).value());
    }
    return out;
}

Result<RegionPair> read_pair(const json& v) {
    if (!v.is_array()) return invalid_type(v, "a region pair [x, z]");
    if (v.size() != 2) return fail("invalid length " + std::to_string(v.size()) + ", expected a region pair [x, z]");
    auto x = read_i32(v[0]);
    if (!x) return Error{x.error()};
    auto z = read_i32(v[1]);
    if (!z) return Error{z.error()};
    return RegionPair{*x, *z};
}

Result<SamplePoint> read_point(const json& v) {
    if (v.is_array()) {
        auto p = read_pair(v);
        if (!p) return Error{p.error()};
        return SamplePoint{p->first, p->second};
    }
    if (!v.is_object()) return invalid_type(v, "a point {x, z}");
    SamplePoint out;
    for (auto [name, field] : {std::pair{"x", &out.x}, std::pair{"z", &out.z}}) {
        auto it = v.find(name);
        if (it == v.end()) return missing_field(name);
        auto r = read_i32(*it);
        if (!r) return Error{r.error()};
        *field = *r;
    }
    return out;
}

// A read value as a bound argument, as it stands or as an optional that holds it.
template <class T>
Result<ArgValue> bound(Result<T>&& r) {
    if (!r) return Error{r.error()};
    return ArgValue(std::in_place_type<T>, std::move(r).value());
}
template <class T>
Result<ArgValue> bound_optional(Result<T>&& r) {
    if (!r) return Error{r.error()};
    return ArgValue(std::in_place_type<std::optional<T>>, std::move(r).value());
}

// Reads the value of a keyed argument.
Result<ArgValue> read_arg(ArgKind kind, const json& v) {
    switch (kind) {
        case ArgKind::String: return bound(read_string(v));
        case ArgKind::I32: return bound(read_i32(v));
        case ArgKind::I64: return bound(read_i64(v));
        case ArgKind::U64: return bound(read_u64(v));
        case ArgKind::F64: return bound(read_f64(v));
        case ArgKind::Bool: return bound(read_bool(v));
        case ArgKind::OptI32: return bound_optional(read_i32(v));
        case ArgKind::OptI64: return bound_optional(read_i64(v));
        case ArgKind::OptString: return bound_optional(read_string(v));
        case ArgKind::Strings: return bound(read_list<std::string>(v, read_string));
        case ArgKind::Ints: return bound(read_list<int32_t>(v, read_i32));
        case ArgKind::RegionPairs: return bound(read_list<RegionPair>(v, read_pair));
        case ArgKind::SamplePoints: return bound(read_list<SamplePoint>(v, read_point));
        case ArgKind::Structured: return bound(read_record(v));
        case ArgKind::FindQuery: {
            auto query = bind_find_query(v);
            if (!query) return Error{query.error()};
            return ArgValue(std::in_place_type<json>, v);
        }
        default: return ArgValue{};
    }
}

}  // namespace

JsonTextShape scan_json_text(std::string_view text, int depth_limit, size_t value_limit) {
    JsonTextShape shape;
    size_t values = 1;
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > depth_limit) {
                    shape.too_deep = true;
                    shape.values = values;
                    return shape;
                }
                ++values;  // the container's first element
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case ',': ++values; break;
            default: break;
        }
        if (values > value_limit) {
            shape.too_many = true;
            shape.values = values;
            return shape;
        }
    }
    shape.values = values;
    return shape;
}

bool json_nesting_exceeds(std::string_view text, int limit) {
    return scan_json_text(text, limit, std::numeric_limits<size_t>::max()).too_deep;
}

CallArgs call_args_from_text(std::string_view text) {
    CallArgs call;
    if (text.empty()) {
        call.json = json::object();
    } else if (json_nesting_exceeds(text, kMaxCallTextDepth)) {
        call.too_deep = true;
    } else {
        call.json = json::parse(text, nullptr, false);
        if (call.json.is_discarded()) {
            call.json = nullptr;
            call.bytes_payload = true;
        }
    }
    return call;
}

Result<BoundArgs> bind_args(std::string_view command, const std::vector<ArgSpec>& specs, const CallArgs& call) {
    std::vector<ArgValue> values;
    values.reserve(specs.size());
    const std::string name(command);

    for (const ArgSpec& spec : specs) {
        const std::string key(spec.key);
        auto error = [&](const std::string& detail) {
            return fail("invalid args `" + key + "` for command `" + name + "`: " + detail);
        };
        if (call.too_deep) return error(too_deep_detail());
        if (call.bytes_payload) {
            return error("command " + name + " expected a value for key " + key +
                         " but the IPC call used a bytes payload");
        }
        const json* found = nullptr;
        if (call.json.is_object()) {
            auto it = call.json.find(key);
            if (it != call.json.end()) found = &*it;
        }
        const bool optional =
            spec.kind == ArgKind::OptI32 || spec.kind == ArgKind::OptI64 || spec.kind == ArgKind::OptString;
        if (optional && (found == nullptr || found->is_null())) {
            switch (spec.kind) {
                case ArgKind::OptI32: values.emplace_back(std::optional<int32_t>{}); break;
                case ArgKind::OptI64: values.emplace_back(std::optional<int64_t>{}); break;
                default: values.emplace_back(std::optional<std::string>{}); break;
            }
            continue;
        }
        if (found == nullptr) return error("command " + name + " missing required key " + key);

        // Checked before the value is read or copied: copying recurses once per level.
        if ((spec.kind == ArgKind::Structured || spec.kind == ArgKind::FindQuery) &&
            nesting_exceeds(*found, kMaxArgumentDepth)) {
            return error(invalid_value(*found, "a value nested at most " + std::to_string(kMaxArgumentDepth) +
                                                   " levels deep").message);
        }
        auto value = read_arg(spec.kind, *found);
        if (!value) return error(value.error());
        if (auto refused = refuse_nul_paths(key, *found)) return error(refused->message);
        values.push_back(std::move(value).value());
    }
    // A world folder that is gone, or a path that is no world, answers so rather than an empty
    // world or records kept from one.
    if (std::find(kCacheDropCommands.begin(), kCacheDropCommands.end(), command) == kCacheDropCommands.end()) {
        if (auto world = named_world(specs, call.json)) {
            if (auto refused = named_world_error(*world)) return fail(std::move(*refused));
        }
    }
    BoundArgs bound(&specs, std::move(values));
    bound.set_origin(call.client, call_request_token(call));
    return bound;
}

uint64_t call_request_token(const CallArgs& call) {
    if (!call.json.is_object()) return 0;
    auto it = call.json.find("reqId");
    if (it == call.json.end() || !it->is_number_integer()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    const int64_t id = it->get<int64_t>();
    return id > 0 ? uint64_t(id) : 0;
}

}  // namespace qm
