/*
 * Turns the export request, a JSON value, into StaticExportParams and checks it. kParamFields
 * pairs each key with a reader lambda that writes straight into the record. read_record applies
 * that table to an object by key or to an array by position, and at() adds the field's name to any
 * reader's error. parse_static_export_params runs this and then check_folder_names, because
 * dimension names and preset ids later become folder names. Each small reader checks the JSON type
 * before converting the value.
 */
#include "exports/static_site_params.h"

#include <array>
#include <functional>
#include <limits>
#include <set>
#include <string_view>

#include "common/json_errors.h"
#include "common/seed.h"

namespace qm {

using nlohmann::json;

namespace {

// The error of a field, naming it.
Error at(std::string_view key, const Error& e) { return fail(e.message + " at `" + std::string(key) + "`"); }

Result<int64_t> read_integer(const json& v, int64_t lo, int64_t hi, std::string_view name) {
    // Unsigned and signed JSON integers are stored apart, so each is checked in its own type. Both
    // callers pass the type's minimum as lo, so an unsigned value needs only the upper bound. For
    // i32, 2147483648 fails as an invalid value, and 1.0 fails as an invalid type because it is
    // not an integer.
    if (v.is_number_unsigned()) {
        const uint64_t x = v.get<uint64_t>();
        if (x > static_cast<uint64_t>(hi)) return invalid_value(v, name);
        return static_cast<int64_t>(x);
    }
    if (v.is_number_integer()) {
        const int64_t x = v.get<int64_t>();
        if (x < lo || x > hi) return invalid_value(v, name);
        return x;
    }
    return invalid_type(v, name);
}

std::optional<Error> read_i32(const json& v, int32_t& out) {
    auto r = read_integer(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "i32");
    if (!r) return Error{r.error()};
    out = static_cast<int32_t>(*r);
    return std::nullopt;
}
std::optional<Error> read_i64(const json& v, int64_t& out) {
    auto r = read_integer(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "i64");
    if (!r) return Error{r.error()};
    out = *r;
    return std::nullopt;
}
std::optional<Error> read_f64(const json& v, double& out) {
    // Any JSON number is accepted, integers included, and it is converted to double.
    if (!v.is_number()) return invalid_type(v, "f64");
    out = v.get<double>();
    return std::nullopt;
}
std::optional<Error> read_bool(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
}
std::optional<Error> read_opt_bool(const json& v, std::optional<bool>& out) {
    // null clears the option; a missing key also leaves it unset, since allowCommands is the one
    // field marked not required.
    if (v.is_null()) {
        out.reset();
        return std::nullopt;
    }
    if (!v.is_boolean()) return invalid_type(v, "option");
    out = v.get<bool>();
    return std::nullopt;
}
std::optional<Error> read_string(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
}
// A folder or file name: a NUL would cut it short at the system calls.
std::optional<Error> read_path(const json& v, std::string& out) {
    if (auto e = read_string(v, out)) return e;
    if (out.find('\0') != std::string::npos) return invalid_value(v, "a path without NUL characters");
    return std::nullopt;
}
std::optional<Error> read_strings(const json& v, std::vector<std::string>& out) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    // out is cleared before reading, so a failure midway leaves the elements read up to that
    // point.
    out.clear();
    for (const json& e : v) {
        std::string s;
        if (auto err = read_string(e, s)) return err;
        out.push_back(std::move(s));
    }
    return std::nullopt;
}
std::optional<Error> read_text_map(const json& v, std::map<std::string, std::string>& out) {
    if (!v.is_object()) return invalid_type(v, "a map");
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
        std::string s;
        if (auto err = read_string(it.value(), s)) return err;
        out.emplace(it.key(), std::move(s));
    }
    return std::nullopt;
}

// A record read field by field, in object or array form.
template <class T>
struct Field {
    // key names the field in the object form and in error messages; in the array form only the
    // field's position in the table counts.
    std::string_view key;
    std::function<std::optional<Error>(const json&, T&)> read;
    // required is checked only for the object form, so an array must supply every field.
    bool required = true;
};

template <class T, size_t N>
Result<T> read_record(const json& v, const std::array<Field<T>, N>& fields, std::string_view name) {
    T out{};
    const std::string expected = "struct " + std::string(name);
    // In the array form, elements map to fields by position and are read in table order. A short
    // array fails at the first missing index: 3 elements for the 4-field CaveRangePreset give
    // "invalid length 3, expected struct CaveRangePreset with 4 elements".
    if (v.is_array()) {
        for (size_t i = 0; i < N; ++i) {
            if (i >= v.size()) {
                return fail("invalid length " + std::to_string(v.size()) + ", expected " + expected + " with " +
                            std::to_string(N) + " elements");
            }
            if (auto e = fields[i].read(v[i], out)) return at(fields[i].key, *e);
        }
        // Extra elements are refused only after all N fields have read successfully.
        if (v.size() > N) {
            return fail("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array (" +
                        expected + " with " + std::to_string(N) + " elements)");
        }
        return out;
    }
    if (!v.is_object()) return invalid_type(v, expected);
    std::array<bool, N> seen{};
    // A std::map-backed object walks its keys in ascending byte order.
    for (auto it = v.begin(); it != v.end(); ++it) {
        // Keys not in the table are skipped without error, and because the table's keys are
        // distinct, at most one field matches.
        for (size_t i = 0; i < N; ++i) {
            if (fields[i].key != it.key()) continue;
            if (auto e = fields[i].read(it.value(), out)) return at(fields[i].key, *e);
            seen[i] = true;
        }
    }
    // A required field is reported missing only after every present key has been read, so a bad
    // value is reported ahead of a missing field.
    for (size_t i = 0; i < N; ++i) {
        if (!seen[i] && fields[i].required) return missing_field(fields[i].key);
    }
    return out;
}

using P = StaticExportParams;
using C = CaveRangePreset;

const std::array<Field<C>, 4> kPresetFields = {{
    {"id", [](const json& v, C& c) { return read_string(v, c.id); }},
    {"label", [](const json& v, C& c) { return read_string(v, c.label); }},
    {"low", [](const json& v, C& c) { return read_i32(v, c.low); }},
    {"high", [](const json& v, C& c) { return read_i32(v, c.high); }},
}};

// Each key maps to an array of presets, and each preset is read as a record in either form; the
// key names themselves are not checked here.
std::optional<Error> read_preset_map(const json& v, std::map<std::string, std::vector<C>>& out) {
    if (!v.is_object()) return invalid_type(v, "a map");
    out.clear();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_array()) return invalid_type(it.value(), "a sequence");
        std::vector<C> list;
        for (const json& e : it.value()) {
            auto preset = read_record(e, kPresetFields, "CaveRangePreset");
            if (!preset) return Error{preset.error()};
            list.push_back(std::move(*preset));
        }
        out.emplace(it.key(), std::move(list));
    }
    return std::nullopt;
}

// The table's order is the positional order of the array form, so a request given as an array
// needs all 30 values in exactly this sequence.
const std::array<Field<P>, 30> kParamFields = {{
    {"worldDir", [](const json& v, P& p) { return read_path(v, p.world_dir); }},
    {"edition", [](const json& v, P& p) { return read_string(v, p.edition); }},
    {"outputDir", [](const json& v, P& p) { return read_path(v, p.output_dir); }},
    {"seedLow", [](const json& v, P& p) { return read_i32(v, p.seed_low); }},
    {"seedHigh", [](const json& v, P& p) { return read_i32(v, p.seed_high); }},
    {"mcVersion", [](const json& v, P& p) { return read_i32(v, p.mc_version); }},
    {"worldFlags", [](const json& v, P& p) { return read_i32(v, p.world_flags); }},
    {"levelName", [](const json& v, P& p) { return read_string(v, p.level_name); }},
    {"dataVersion", [](const json& v, P& p) { return read_i32(v, p.data_version); }},
    {"versionName", [](const json& v, P& p) { return read_string(v, p.version_name); }},
    {"worldType", [](const json& v, P& p) { return read_string(v, p.world_type); }},
    {"difficulty", [](const json& v, P& p) { return read_i32(v, p.difficulty); }},
    {"worldTime", [](const json& v, P& p) { return read_i64(v, p.world_time); }},
    {"borderCenterX", [](const json& v, P& p) { return read_f64(v, p.border_center_x); }},
    {"borderCenterZ", [](const json& v, P& p) { return read_f64(v, p.border_center_z); }},
    {"borderSize", [](const json& v, P& p) { return read_f64(v, p.border_size); }},
    {"gameRules", [](const json& v, P& p) { return read_text_map(v, p.game_rules); }},
    {"allowCommands", [](const json& v, P& p) { return read_opt_bool(v, p.allow_commands); }, false},
    {"dimensions", [](const json& v, P& p) { return read_strings(v, p.dimensions); }},
    {"includeBiomeTiles", [](const json& v, P& p) { return read_bool(v, p.include_biome_tiles); }},
    {"includeUndergroundTiles", [](const json& v, P& p) { return read_bool(v, p.include_underground_tiles); }},
    {"includeChunkTiles", [](const json& v, P& p) { return read_bool(v, p.include_chunk_tiles); }},
    {"includeChunkHideWaterTiles",
     [](const json& v, P& p) { return read_bool(v, p.include_chunk_hide_water_tiles); }},
    {"caveRangePresets", [](const json& v, P& p) { return read_preset_map(v, p.cave_range_presets); }},
    {"includeOreVeins", [](const json& v, P& p) { return read_bool(v, p.include_ore_veins); }},
    {"includeCarvers", [](const json& v, P& p) { return read_bool(v, p.include_carvers); }},
    {"includeLocalDifficulty", [](const json& v, P& p) { return read_bool(v, p.include_local_difficulty); }},
    {"rollLootFor", [](const json& v, P& p) { return read_strings(v, p.roll_loot_for); }},
    {"defaultSettings", [](const json& v, P& p) { p.default_settings = v; return std::optional<Error>{}; }},
    {"markerGroups", [](const json& v, P& p) { p.marker_groups = v; return std::optional<Error>{}; }},
}};

// Dimension names and preset ids become folder names of the site.
std::optional<Error> check_folder_names(const P& p) {
    // Each name is checked before the duplicate test: ["overworld", "overworld"] fails on the
    // second entry with "each dimension at most once" at `dimensions`, while "Nether" fails as a
    // name.
    std::set<std::string> seen;
    for (const std::string& d : p.dimensions) {
        if (d != "overworld" && d != "nether" && d != "end") {
            return at("dimensions", invalid_value(json(d), "\"overworld\", \"nether\" or \"end\""));
        }
        if (!seen.insert(d).second) {
            return at("dimensions", invalid_value(json(d), "each dimension at most once"));
        }
    }
    // Preset ids are checked in every list, including lists under a key that is not among the
    // requested dimensions.
    for (const auto& [dimension, presets] : p.cave_range_presets) {
        for (const C& c : presets) {
            if (!is_valid_preset_id(c.id)) {
                return at("caveRangePresets", invalid_value(json(c.id), "a preset id of letters, digits, \"_\" and \"-\""));
            }
        }
    }
    return std::nullopt;
}

}  // namespace

int64_t StaticExportParams::seed() const { return seed_from_halves(seed_low, seed_high); }

// The decimal text of the combined 64-bit seed, as the manifest's seed field carries it.
std::string StaticExportParams::seed_text() const { return std::to_string(seed()); }

std::vector<CaveRangePreset> StaticExportParams::presets_for(const std::string& dimension) const {
    // The list is returned by value, and a dimension without a key gets an empty list.
    auto it = cave_range_presets.find(dimension);
    return it == cave_range_presets.end() ? std::vector<CaveRangePreset>{} : it->second;
}

bool StaticExportParams::any_cave_presets() const {
    // True only when some list is non-empty; keys whose lists are empty count as no presets.
    for (const auto& [key, list] : cave_range_presets) {
        if (!list.empty()) return true;
    }
    return false;
}

bool is_valid_preset_id(const std::string& id) {
    if (id.empty()) return false;
    // Each byte is read as unsigned char, so every byte of a multi-byte character fails the ASCII
    // test. "deep-caves_2" passes while "a.b" fails, so an id can never hold a dot or a path
    // separator.
    for (unsigned char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Result<StaticExportParams> parse_static_export_params(const json& value) {
    // A read failure is returned unchanged and already names its field.
    auto params = read_record(value, kParamFields, "StaticExportParams");
    if (!params) return params;
    // Folder names are checked only after the whole record has parsed.
    if (auto e = check_folder_names(*params)) return *e;
    return params;
}

}  // namespace qm
