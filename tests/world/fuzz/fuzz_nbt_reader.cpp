// libFuzzer target: the NBT decoder (raw, and behind the capped inflater).
// Every decoded text must be valid UTF-8 that the JSON writer accepts.
#include <cstdint>
#include <cstdlib>
#include <span>

#include <nlohmann/json.hpp>

#include "world/inflate.h"
#include "world/nbt.h"

namespace {

void check_text(const std::string& s) {
    if (qm::sanitize_utf8(s) != s) std::abort();
    (void)nlohmann::json(s).dump();  // throws (and so aborts) on invalid UTF-8
}

void walk(const qm::NbtValue& v) {
    if (const auto* s = std::get_if<std::string>(&v.data)) check_text(*s);
    if (const auto* c = qm::nbt_as_compound(&v)) {
        for (const auto& e : c->entries) {
            check_text(e.name);
            walk(e.value);
        }
        if (!c->entries.empty() && qm::nbt_child(v, c->entries.back().name) != &c->entries.back().value) std::abort();
    }
    if (const auto* l = qm::nbt_as_list(&v))
        for (const auto& e : l->items) {
            if (e.tag() != l->element_tag) std::abort();
            walk(e);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            auto r = qm::parse_nbt(rest);
            if (r) walk(r.value());
            break;
        }
        case 1: {
            // Small limit so the fuzzer meets the cap often.
            auto bytes = qm::inflate_capped(rest, qm::InflateFormat::Zlib, 1 << 20);
            if (bytes) {
                if (bytes->size() > (1u << 20)) std::abort();
                auto r = qm::parse_nbt(*bytes);
                if (r) walk(r.value());
            }
            break;
        }
        default: {
            const std::string_view s(reinterpret_cast<const char*>(rest.data()), rest.size());
            check_text(qm::modified_utf8_to_utf8(s));
            check_text(qm::sanitize_utf8(s));
            break;
        }
    }
    return 0;
}
