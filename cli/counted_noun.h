// "1 polygon", "2 polygons": a count with its noun, for the program's lines.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// The second form for nouns with a verb or an irregular plural:
// countOf(n, "event was", "events were").
inline std::string countOf(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

inline std::string countOf(size_t count, const std::string& noun) { return countOf(count, noun, noun + "s"); }

}  // namespace cli
