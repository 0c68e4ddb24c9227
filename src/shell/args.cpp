#include "shell/args.h"

#include <limits>

namespace qm {

using nlohmann::json;

bool is_keyed(ArgKind kind) {
    switch (kind) {
        case ArgKind::App:
        case ArgKind::WatchState:
        case ArgKind::FindCancel:
        case ArgKind::StaticExportCancel:
        case ArgKind::TileSemaphore:
        case ArgKind::DbCache:
        case ArgKind::BlockEntityCache:
        case ArgKind::EntityCache:
        case ArgKind::PoiCache:
            return false;
        default:
            return true;
    }
}

int64_t seed_from_halves(int32_t low, int32_t high) {
    uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
    return static_cast<int64_t>(bits);
}

int64_t BoundArgs::seed() const { return seed_from_halves(i32("seedLow"), i32("seedHigh")); }

namespace {

// How a JSON value is described in "invalid type" and "invalid value" details.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + v.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + v.dump() + "`";
        case json::value_t::string:
            return "string " + v.dump();
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "bytes";
    }
}

// A failed read of one value: the detail text.
struct Fail {
    std::string detail;
};

Fail invalid_type(const json& v, std::string_view expected) {
    return {"invalid type: " + describe(v) + ", expected " + std::string(expected)};
}
Fail invalid_value(const json& v, std::string_view expected) {
    return {"invalid value: " + describe(v) + ", expected " + std::string(expected)};
}

template <class T>
using Read = std::variant<T, Fail>;

Read<int64_t> read_integer(const json& v, int64_t lo, int64_t hi, std::string_view name) {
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

Read<int32_t> read_i32(const json& v) {
    auto r = read_integer(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "i32");
    if (auto* f = std::get_if<Fail>(&r)) return *f;
    return static_cast<int32_t>(std::get<int64_t>(r));
}

Read<int64_t> read_i64(const json& v) {
    return read_integer(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "i64");
}

Read<uint64_t> read_u64(const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        int64_t x = v.get<int64_t>();
        if (x < 0) return invalid_value(v, "u64");
        return static_cast<uint64_t>(x);
    }
    return invalid_type(v, "u64");
}

Read<std::string> read_string(const json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

template <class T, class F>
Read<std::vector<T>> read_list(const json& v, F read_one) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const json& e : v) {
        auto r = read_one(e);
        if (auto* f = std::get_if<Fail>(&r)) return *f;
        out.push_back(std::move(std::get<0>(r)));
    }
    return out;
}

Read<RegionPair> read_pair(const json& v) {
    if (!v.is_array()) return invalid_type(v, "a region pair [x, z]");
    if (v.size() != 2) return Fail{"invalid length " + std::to_string(v.size()) + ", expected a region pair [x, z]"};
    auto x = read_i32(v[0]);
    if (auto* f = std::get_if<Fail>(&x)) return *f;
    auto z = read_i32(v[1]);
    if (auto* f = std::get_if<Fail>(&z)) return *f;
    return RegionPair{std::get<int32_t>(x), std::get<int32_t>(z)};
}

Read<SamplePoint> read_point(const json& v) {
    if (v.is_array()) {
        auto p = read_pair(v);
        if (auto* f = std::get_if<Fail>(&p)) return *f;
        return SamplePoint{std::get<RegionPair>(p).first, std::get<RegionPair>(p).second};
    }
    if (!v.is_object()) return invalid_type(v, "a point {x, z}");
    SamplePoint out;
    for (auto [name, field] : {std::pair{"x", &out.x}, std::pair{"z", &out.z}}) {
        auto it = v.find(name);
        if (it == v.end()) return Fail{std::string("missing field `") + name + "`"};
        auto r = read_i32(*it);
        if (auto* f = std::get_if<Fail>(&r)) return *f;
        *field = std::get<int32_t>(r);
    }
    return out;
}

template <class T>
ArgValue to_value(Read<T>&& r, Fail& fail, bool& failed) {
    if (auto* f = std::get_if<Fail>(&r)) {
        fail = *f;
        failed = true;
        return std::monostate{};
    }
    return std::move(std::get<0>(r));
}

template <class T>
ArgValue optional_value(const json& v, Read<T>&& r, Fail& fail, bool& failed) {
    (void)v;
    if (auto* f = std::get_if<Fail>(&r)) {
        fail = *f;
        failed = true;
        return std::monostate{};
    }
    return std::optional<T>(std::move(std::get<0>(r)));
}

}  // namespace

Result<BoundArgs> bind_args(std::string_view command, const std::vector<ArgSpec>& specs, const CallArgs& call) {
    std::vector<ArgValue> values;
    values.reserve(specs.size());
    const std::string name(command);

    for (const ArgSpec& spec : specs) {
        if (!is_keyed(spec.kind)) {
            values.emplace_back(std::monostate{});
            continue;
        }
        const std::string key(spec.key);
        auto error = [&](const std::string& detail) {
            return fail("invalid args `" + key + "` for command `" + name + "`: " + detail);
        };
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

        const json& v = *found;
        Fail failure;
        bool failed = false;
        ArgValue value;
        switch (spec.kind) {
            case ArgKind::String: value = to_value(read_string(v), failure, failed); break;
            case ArgKind::I32: value = to_value(read_i32(v), failure, failed); break;
            case ArgKind::I64: value = to_value(read_i64(v), failure, failed); break;
            case ArgKind::U64: value = to_value(read_u64(v), failure, failed); break;
            case ArgKind::F64:
                if (v.is_number()) {
                    value = v.get<double>();
                } else {
                    failure = invalid_type(v, "f64");
                    failed = true;
                }
                break;
            case ArgKind::Bool:
                if (v.is_boolean()) {
                    value = v.get<bool>();
                } else {
                    failure = invalid_type(v, "a boolean");
                    failed = true;
                }
                break;
            case ArgKind::OptI32: value = optional_value(v, read_i32(v), failure, failed); break;
            case ArgKind::OptI64: value = optional_value(v, read_i64(v), failure, failed); break;
            case ArgKind::OptString: value = optional_value(v, read_string(v), failure, failed); break;
            case ArgKind::Strings: value = to_value(read_list<std::string>(v, read_string), failure, failed); break;
            case ArgKind::Ints: value = to_value(read_list<int32_t>(v, read_i32), failure, failed); break;
            case ArgKind::RegionPairs: value = to_value(read_list<RegionPair>(v, read_pair), failure, failed); break;
            case ArgKind::SamplePoints:
                value = to_value(read_list<SamplePoint>(v, read_point), failure, failed);
                break;
            case ArgKind::Structured:
                if (v.is_object()) {
                    value = v;
                } else {
                    failure = invalid_type(v, "a map");
                    failed = true;
                }
                break;
            default:
                break;
        }
        if (failed) return error(failure.detail);
        values.push_back(std::move(value));
    }
    return BoundArgs(&specs, std::move(values));
}

}  // namespace qm
