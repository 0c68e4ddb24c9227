// The JSON type of command answers, events and files we write: an ordered object keeps
// members in the order they were added, where formats fix the key order.
// A type alias only; a JSON value belongs to whoever holds it and is not shared between threads.
#pragma once

#include <nlohmann/json.hpp>

namespace qm {
using Json = nlohmann::ordered_json;
}
