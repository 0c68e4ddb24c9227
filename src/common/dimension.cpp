/*
 * Converts each dimension to and from its short name, game id, Java folder names, Bedrock code and
 * generator code. Unknown text or numbers fall back to the overworld, except in parse_dimension
 * and dimension_of_folder, which answer none.
 */
#include "common/dimension.h"

#include "common/names.h"

namespace qm {

std::optional<Dimension> parse_dimension(std::string_view name) {
    if (name == "overworld") return Dimension::Overworld;
    if (name == "nether") return Dimension::Nether;
    if (name == "end") return Dimension::End;
    return std::nullopt;
}

Dimension dimension_or_overworld(std::string_view name) { return parse_dimension(name).value_or(Dimension::Overworld); }

std::string_view dimension_name(Dimension d) {
    switch (d) {
        case Dimension::Nether: return "nether";
        case Dimension::End: return "end";
        // The overworld breaks out to the return after the switch, which also answers any value
        // outside the three enumerators.
        case Dimension::Overworld: break;
    }
    return "overworld";
}

std::string_view dimension_game_id(Dimension d) {
    switch (d) {
        case Dimension::Nether: return "minecraft:the_nether";
        case Dimension::End: return "minecraft:the_end";
        case Dimension::Overworld: break;
    }
    return "minecraft:overworld";
}

// Drops the ten characters of "minecraft:" from the game id, so "minecraft:the_nether" gives
// "the_nether".
std::string_view dimension_folder(Dimension d) { return dimension_game_id(d).substr(10); }

std::string_view legacy_dimension_folder(Dimension d) {
    switch (d) {
        case Dimension::Nether: return "DIM-1";
        case Dimension::End: return "DIM1";
        case Dimension::Overworld: break;
    }
    return "";
}

Dimension dimension_of_game_id(std::string_view id) {
    // Short names such as "nether" are not game ids and fall through to the overworld.
    const std::string_view path = strip_minecraft_prefix(id);
    if (path == "the_nether") return Dimension::Nether;
    if (path == "the_end") return Dimension::End;
    return Dimension::Overworld;
}

std::optional<Dimension> dimension_of_folder(std::string_view folder) {
    // Accepts the folder names of both the older and the newer Java layouts.
    if (folder == "DIM-1" || folder == "the_nether") return Dimension::Nether;
    if (folder == "DIM1" || folder == "the_end") return Dimension::End;
    return std::nullopt;
}

std::int32_t bedrock_dimension_code(Dimension d) {
    switch (d) {
        case Dimension::Nether: return 1;
        case Dimension::End: return 2;
        case Dimension::Overworld: break;
    }
    return 0;
}

std::int32_t bedrock_dimension_code(std::string_view name) {
    // Matching is exact, so "Nether" with a capital gives the overworld's 0.
    return bedrock_dimension_code(dimension_or_overworld(name));
}

Dimension dimension_of_bedrock_code(std::int32_t code) {
    if (code == 1) return Dimension::Nether;
    if (code == 2) return Dimension::End;
    return Dimension::Overworld;
}

// This numbering differs from the Bedrock one (the end is 1 here but 2 there), so the two sets of
// codes must not be mixed.
std::int32_t generator_dimension_code(Dimension d) {
    switch (d) {
        case Dimension::Nether: return -1;
        case Dimension::End: return 1;
        case Dimension::Overworld: break;
    }
    return 0;
}

std::int32_t generator_dimension_code(std::string_view name) {
    return generator_dimension_code(dimension_or_overworld(name));
}

Dimension dimension_of_generator_code(std::int32_t code) {
    if (code == -1) return Dimension::Nether;
    if (code == 1) return Dimension::End;
    return Dimension::Overworld;
}

// The older Java player files use the generator numbering, so -1 gives the nether and 1 the end.
Dimension dimension_of_java_dimension_number(std::int32_t number) { return dimension_of_generator_code(number); }

std::string_view game_id_of_java_dimension_number(std::int32_t number) {
    return dimension_game_id(dimension_of_java_dimension_number(number));
}

}  // namespace qm
