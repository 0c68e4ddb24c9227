/*
 * Turns a find command's JSON query into a prepared matcher and tests item stacks against it,
 * collecting hits. bind_find_query reads the query from its object or five-element array form into
 * a FindQuery. build_item_matcher clamps the limit, trims and lower-cases the name, and removes id
 * prefixes. The match_item_* functions then feed each stack, and every stack nested in it, to
 * stack_matches, appending hits until the limit or the JSON byte budget is reached. From then on,
 * every call on that matcher returns at once. item_hit_json_bytes gives the size estimate that the
 * budget is charged with, and item_hit_json writes the hit.
 */
#include "markers/item_match.h"

#include <clocale>
#include <cwctype>
#include <limits>
#include <locale.h>

#include "common/json_errors.h"
#include "common/utf8.h"
#include "markers/item_stack.h"
#include "markers/marker_budget.h"

namespace qm {

namespace {

using nlohmann::json;

// ---- binding ----

Error invalid_length(std::size_t n, std::string_view expected) {
    // The detail reads, for example, "invalid length 1, expected struct EnchantRequirement with 2
    // elements".
    return fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

Result<std::string> read_string(const json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    auto s = read_string(v);
    if (!s) return Error{s.error()};
    return std::optional<std::string>(std::move(*s));
}

Result<bool> read_bool(const json& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

Result<std::int32_t> read_i32(const json& v) {
    // Unsigned and signed JSON integers are read separately; for example, 3000000000 arrives
    // unsigned and fails the max check, while -5 takes the signed branch.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return invalid_value(v, "i32");
        return static_cast<std::int32_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) {
        const std::int64_t x = v.get<std::int64_t>();
        if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
            return invalid_value(v, "i32");
        return static_cast<std::int32_t>(x);
    }
    return invalid_type(v, "i32");
}

Result<std::optional<std::uint64_t>> read_optional_u64(const json& v) {
    if (v.is_null()) return std::optional<std::uint64_t>{};
    // A negative JSON integer is not unsigned, so it reaches the signed branch below and is
    // refused there; a float or any other type is an invalid type.
    if (v.is_number_unsigned()) return std::optional<std::uint64_t>(v.get<std::uint64_t>());
    if (v.is_number_integer()) {
        const std::int64_t x = v.get<std::int64_t>();
        if (x < 0) return invalid_value(v, "u64");
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(x));
    }
    return invalid_type(v, "u64");
}

Result<EnchantRequirement> read_requirement(const json& v) {
    EnchantRequirement out;
    if (v.is_array()) {
        // Elements are read in order, so a wrong first element is named before a short array.
        const char* short_text = "struct EnchantRequirement with 2 elements";
        // For ["sharpness", 5] both elements are read; [] reports length 0, ["sharpness"] reports
        // length 1, and a third element reports the actual size.
        if (v.empty()) return invalid_length(0, short_text);
        auto id = read_string(v[0]);
        if (!id) return Error{id.error()};
        if (v.size() < 2) return invalid_length(1, short_text);
        auto level = read_i32(v[1]);
        if (!level) return Error{level.error()};
        if (v.size() > 2) return invalid_length(v.size(), "fewer elements in array");
        return EnchantRequirement{std::move(*id), *level};
    }
    if (!v.is_object()) return invalid_type(v, "struct EnchantRequirement");
    bool has_id = false;
    bool has_level = false;
    // Unknown keys are skipped; a key that appears again overwrites the earlier value, and the
    // has_ flags only record that each was seen.
    for (const auto& [key, field] : v.items()) {
        if (key == "id") {
            auto id = read_string(field);
            if (!id) return Error{id.error()};
            out.id = std::move(*id);
            has_id = true;
        } else if (key == "minLevel") {
            auto level = read_i32(field);
            if (!level) return Error{level.error()};
            out.min_level = *level;
            has_level = true;
        }
    }
    // The id is checked first, so an object lacking both fields reports "id".
    if (!has_id) return missing_field("id");
    if (!has_level) return missing_field("minLevel");
    return out;
}

Result<std::vector<EnchantRequirement>> read_requirements(const json& v) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<EnchantRequirement> out;
    out.reserve(v.size());
    for (const json& e : v) {
        auto r = read_requirement(e);
        if (!r) return Error{r.error()};
        out.push_back(std::move(*r));
    }
    return out;
}

// Reads one field of the query into `query`; keys other than the five are ignored.
Status read_query_field(FindQuery& query, std::string_view key, const json& v) {
    // Each branch replaces the field's default only when its value parses; the first parse error
    // is returned unchanged.
    if (key == "item") {
        auto r = read_optional_string(v);
        if (!r) return Error{r.error()};
        query.item = std::move(*r);
    } else if (key == "name") {
        auto r = read_optional_string(v);
        if (!r) return Error{r.error()};
        query.name = std::move(*r);
    } else if (key == "enchantments") {
        auto r = read_requirements(v);
        if (!r) return Error{r.error()};
        query.enchantments = std::move(*r);
    } else if (key == "onlyEnchanted") {
        auto r = read_bool(v);
        if (!r) return Error{r.error()};
        query.only_enchanted = *r;
    } else if (key == "limit") {
        auto r = read_optional_u64(v);
        if (!r) return Error{r.error()};
        query.limit = *r;
    }
    return ok_status();
}

constexpr std::string_view kQueryFields[] = {"item", "name", "enchantments", "onlyEnchanted", "limit"};

// ---- text ----

// The C library's Unicode case tables (the C.UTF-8 locale); none when it is not installed,
// in which case only ASCII letters are lowered.
locale_t unicode_ctype() {
    // Created once on first use and never freed; a null result is passed on to lower_one and
    // is_letter, which then fall back to ASCII rules.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

char32_t lower_one(char32_t c, locale_t loc) {
    // ASCII letters are lowered by adding 0x20 ('A' 0x41 becomes 'a' 0x61) without consulting the
    // locale.
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    if (loc == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
}

bool is_letter(char32_t c, locale_t loc) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    // Without the locale, no non-ASCII code point counts as a letter, which makes capital sigma
    // always lower to the non-final form.
    return loc != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(c), loc) != 0;
}

// The text without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    // decode_utf8_at advances `next` past one code point; `begin` only moves past code points that
    // are white space.
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_space(decode_utf8_at(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    // `end` is set to the position after each non-space code point, so it ends just after the last
    // one; for "  ab " begin is 2 and end is 4.
    for (std::size_t i = begin; i < text.size();) {
        if (!is_unicode_space(decode_utf8_at(text, i))) end = i;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Pure ASCII text takes a byte-wise path that needs neither decoding nor the locale.
    if (all_ascii(text)) {
        for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
        return out;
    }
    const locale_t loc = unicode_ctype();
    std::vector<char32_t> cps;
    // The text is decoded to code points first so the sigma rule can look at its neighbours on
    // both sides.
    for (std::size_t i = 0; i < text.size();) cps.push_back(decode_utf8_at(text, i));
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const char32_t c = cps[k];
        if (c == 0x130) {
            // Capital I with dot above lowers to i and a combining dot above.
            append_utf8(out, U'i');
            append_utf8(out, 0x307);
        } else if (c == 0x3A3) {
            // Capital sigma at the end of a word lowers to the final form.
            const bool after_letter = k > 0 && is_letter(cps[k - 1], loc);
            const bool before_letter = k + 1 < cps.size() && is_letter(cps[k + 1], loc);
            append_utf8(out, after_letter && !before_letter ? char32_t{0x3C2} : char32_t{0x3C3});
        } else {
            append_utf8(out, lower_one(c, loc));
        }
    }
    return out;
}

Result<FindQuery> bind_find_query(const json& value) {
    FindQuery query;
    if (value.is_array()) {
        const std::size_t n = value.size();
        // Array form: up to five elements are read in field order before the length is checked, so
        // a bad element is reported ahead of a wrong length.
        for (std::size_t i = 0; i < std::size(kQueryFields) && i < n; ++i) {
            auto status = read_query_field(query, kQueryFields[i], value[i]);
            if (!status) return Error{status.error()};
        }
        if (n < std::size(kQueryFields)) return invalid_length(n, "struct FindQuery with 5 elements");
        if (n > std::size(kQueryFields)) return invalid_length(n, "fewer elements in array");
        return query;
    }
    if (!value.is_object()) return invalid_type(value, "struct FindQuery");
    bool has_enchantments = false;
    bool has_only_enchanted = false;
    for (const auto& [key, field] : value.items()) {
        auto status = read_query_field(query, key, field);
        if (!status) return Error{status.error()};
        has_enchantments = has_enchantments || key == "enchantments";
        has_only_enchanted = has_only_enchanted || key == "onlyEnchanted";
    }
    // Only these two fields are required; "item", "name" and "limit" may be missing and keep their
    // empty defaults.
    if (!has_enchantments) return missing_field("enchantments");
    if (!has_only_enchanted) return missing_field("onlyEnchanted");
    return query;
}

Result<ItemMatcher> build_item_matcher(const FindQuery& query) {
    ItemMatcher m;
    // An absent limit means 2000; 0 becomes 1 and anything above 20000 becomes 20000, keeping the
    // limit in 1 to 20000.
    m.limit = query.limit.value_or(kFindDefaultLimit);
    if (m.limit == 0) m.limit = 1;
    if (m.limit > kFindMaxLimit) m.limit = kFindMaxLimit;

    std::optional<std::string_view> trimmed;
    if (query.name) {
        trimmed = trim_unicode(*query.name);
        // A name made only of white space counts as no name, so the needle is never empty.
        if (trimmed->empty()) trimmed.reset();
    }
    // A limit alone names nothing to look for; only_enchanted by itself is enough to make a query.
    if (!query.item && !trimmed && query.enchantments.empty() && !query.only_enchanted) {
        return fail(kEmptyQueryText);
    }
    if (query.item) m.item_id = strip_prefix_copy(*query.item);
    for (const EnchantRequirement& r : query.enchantments) {
        m.requirements.push_back(EnchantRequirement{strip_prefix_copy(r.id), r.min_level});
    }
    // The needle is lower-cased with the same function that stack_matches applies to custom names,
    // so the search ignores case.
    if (trimmed) m.needle = lower_case(*trimmed);
    m.only_enchanted = query.only_enchanted;
    return m;
}

namespace {

bool stack_matches(const ItemMatcher& m, const ItemStack& stack) {
    // Each condition present must hold; absent conditions accept every stack.
    if (m.item_id && *m.item_id != stack.id) return false;
    if (m.needle) {
        if (!stack.custom_name) return false;
        // A name search never matches a stack that has no custom name.
        if (lower_case(*stack.custom_name).find(*m.needle) == std::string::npos) return false;
    }
    // Stacks without an enchantment list are tested against this shared empty list.
    static const std::vector<EnchantmentLevel> kNone;
    const std::vector<EnchantmentLevel>& have = stack.enchantments ? *stack.enchantments : kNone;
    if (m.only_enchanted && have.empty()) return false;
    for (const EnchantRequirement& r : m.requirements) {
        bool met = false;
        for (const EnchantmentLevel& e : have) {
            // A requirement is met by any single enchantment with the same id at or above the
            // minimum level; two requirements may be met by the same enchantment.
            if (e.id == r.id && e.level >= r.min_level) {
                met = true;
                break;
            }
        }
        if (!met) return false;
    }
    return true;
}

}  // namespace

void match_item_stack(ItemMatcher& m, const ItemStack& stack, const HitContext& context,
                      std::vector<std::string>& path) {
    // Once truncated, the matcher takes no more stacks, so callers can keep calling it cheaply.
    if (m.truncated) return;
    if (stack_matches(m, stack)) {
        // Truncation is set only when one more match is found after the limit is full, so exactly
        // `limit` matches leave it false.
        if (m.hits.size() >= m.limit) {
            m.truncated = true;
            return;
        }
        ItemHit hit;
        hit.as_of = context.as_of;
        hit.id = stack.id;
        if (stack.enchantments) hit.enchantments = *stack.enchantments;
        hit.place = context.place;
        hit.holder = context.holder;
        // The holder and owner are cut for display before the size estimate, so the estimate
        // covers the text that is kept.
        cut_shown_text(hit.holder);
        hit.path = path;
        hit.custom_name = stack.custom_name;
        hit.dimension = context.dimension;
        hit.owner = context.owner;
        cut_shown_text(hit.owner);
        hit.position = context.position;
        hit.count = stack.count;
        const std::size_t bytes = item_hit_json_bytes(hit);
        // Subtracting from the budget, rather than adding to hit_bytes, cannot overflow because
        // hit_bytes never exceeds kFindHitsBudget.
        if (bytes > kFindHitsBudget - m.hit_bytes) {
            m.truncated = true;
            return;
        }
        m.hit_bytes += bytes;
        m.hits.push_back(std::move(hit));
    }
    if (!stack.contents) return;
    // Depth is bounded by the stack reader, which reads contents only four levels down.
    path.push_back(stack.id);
    for (const ItemStack& inner : *stack.contents) {
        match_item_stack(m, inner, context, path);
        // Stopping the loop leaves the remaining contents untested, but the pop below still
        // restores `path`.
        if (m.truncated) break;
    }
    path.pop_back();
}

void match_item_value(ItemMatcher& m, const NbtValue& value, const HitContext& context) {
    if (m.truncated || !value.is(NbtTag::Compound)) return;
    const std::optional<ItemStack> stack = read_item_stack(value, 0, 0);
    if (!stack) return;
    std::vector<std::string> path;
    match_item_stack(m, *stack, context, path);
}

void match_item_list(ItemMatcher& m, const NbtValue& compound, std::string_view key, const HitContext& context) {
    const NbtList* list = nbt_as_list(nbt_child(compound, key));
    if (list == nullptr) return;
    // Truncation is checked before each element, so a long list is not read to its end once the
    // matcher is full.
    for (const NbtValue& element : list->items) {
        if (m.truncated) return;
        match_item_value(m, element, context);
    }
}

void match_item_at(ItemMatcher& m, const NbtValue& compound, std::string_view key, const HitContext& context) {
    if (const NbtValue* value = nbt_child(compound, key)) match_item_value(m, *value, context);
}

namespace {

// The bytes of the text as a JSON string, quotes included.
std::size_t json_text_bytes(std::string_view text) {
    std::size_t n = 2;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        n += c == '"' || c == '\\' ? 2 : c < 0x20 ? 6 : 1;
    }
    return n;
}

}  // namespace

std::size_t item_hit_json_bytes(const ItemHit& hit) {
    // Keys, numbers and punctuation: at most 200 bytes, and 40 per enchantment.
    std::size_t n = 200 + json_text_bytes(hit.id) + json_text_bytes(hit.place) + json_text_bytes(hit.holder);
    for (const EnchantmentLevel& e : hit.enchantments) n += 40 + json_text_bytes(e.id);
    // Each path entry adds one byte for the separating comma.
    for (const std::string& p : hit.path) n += 1 + json_text_bytes(p);
    if (hit.custom_name) n += json_text_bytes(*hit.custom_name);
    if (hit.dimension) n += json_text_bytes(*hit.dimension);
    if (hit.owner) n += json_text_bytes(*hit.owner);
    return n;
}

Json item_hit_json(const ItemHit& hit) {
    Json out = Json::object();
    out["id"] = hit.id;
    out["count"] = hit.count;
    // Optional members are written only when present, and enchantments and path only when not
    // empty.
    if (!hit.enchantments.empty()) out["enchantments"] = enchantments_json(hit.enchantments);
    if (hit.custom_name) out["customName"] = *hit.custom_name;
    out["place"] = hit.place;
    out["holder"] = hit.holder;
    if (hit.dimension) out["dimension"] = *hit.dimension;
    if (hit.position) {
        out["x"] = hit.position->x;
        out["y"] = hit.position->y;
        out["z"] = hit.position->z;
    }
    if (hit.owner) out["owner"] = *hit.owner;
    if (!hit.path.empty()) out["path"] = hit.path;
    if (hit.as_of) out["asOf"] = *hit.as_of;
    return out;
}

}  // namespace qm
