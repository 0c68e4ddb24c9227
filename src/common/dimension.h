// The three dimensions of a world and every name and number they go by: the short names of
// commands, events and file layouts ("overworld", "nether", "end"), the game's ids
// ("minecraft:the_nether"), the Java folder names, the Bedrock database's numbers (0, 1, 2)
// and the world-generation library's numbers (0, -1, 1).
// Pure functions of their arguments; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

enum class Dimension : std::uint8_t { Overworld, Nether, End };

// Every dimension, in the order the program walks and lists them.
inline constexpr Dimension kAllDimensions[] = {Dimension::Overworld, Dimension::Nether, Dimension::End};

// The dimension of an exact short name; none for any other text.
std::optional<Dimension> parse_dimension(std::string_view name);
// The same, with every other text counting as the overworld (the readers' rule).
Dimension dimension_or_overworld(std::string_view name);

// "overworld", "nether", "end".
std::string_view dimension_name(Dimension d);
// "minecraft:overworld", "minecraft:the_nether", "minecraft:the_end".
std::string_view dimension_game_id(Dimension d);
// The folder below dimensions/minecraft/ of the newer Java layout: "overworld", "the_nether", "the_end".
std::string_view dimension_folder(Dimension d);
// The folder of the older Java layout: "" (the world folder itself), "DIM-1", "DIM1".
std::string_view legacy_dimension_folder(Dimension d);
// The dimension of a game id, with or without its "minecraft:" prefix ("the_nether", "the_end");
// every other id counts as the overworld.
Dimension dimension_of_game_id(std::string_view id);
// The dimension a Java dimension folder name stands for ("DIM-1" or "the_nether", "DIM1" or
// "the_end"); none for other names.
std::optional<Dimension> dimension_of_folder(std::string_view folder);

// The Bedrock database's numbers: 0, 1, 2.
std::int32_t bedrock_dimension_code(Dimension d);
// The same for a short name: "nether" -> 1, "end" -> 2, any other text -> 0.
std::int32_t bedrock_dimension_code(std::string_view name);
// The dimension of a Bedrock database number: 1 the nether, 2 the end, any other number the
// overworld.
Dimension dimension_of_bedrock_code(std::int32_t code);
// The world-generation library's numbers: 0, -1, 1.
std::int32_t generator_dimension_code(Dimension d);
// The same for a short name: "nether" -> -1, "end" -> 1, any other text -> 0.
std::int32_t generator_dimension_code(std::string_view name);
// The dimension of a library number: -1 the nether, 1 the end, any other number the overworld.
Dimension dimension_of_generator_code(std::int32_t code);
// The dimension of a number as the older Java player files store it (the library's numbers):
// -1 the nether, 1 the end, anything else the overworld.
Dimension dimension_of_java_dimension_number(std::int32_t number);
// The game's id of such a number.
std::string_view game_id_of_java_dimension_number(std::int32_t number);

}  // namespace qm
