// The JSON writer's numbers and texts, appended to the text being made
// without a string or a library value per number: a save of a large object
// writes millions of them. Each gives the very bytes the writer has always
// written (see json_io.h for what they are).
#pragma once

#include <string>
#include <string_view>

namespace modeler {

// The shortest decimal text that reads back (as a double, then rounded to
// float) to exactly this float; "NaN", "Infinity", "-Infinity" for the rest.
std::string floatText(float value);

// A double as the JSON library writes it (its own round-trip digits); "null"
// when it is not finite, as the library writes that.
void appendDoubleNumber(std::string& into, double value);

// floatText's digits, with ".0" where they would read as a whole number,
// or the scientific form where that is shorter; a quoted "NaN", "Infinity"
// or "-Infinity" for the rest.
void appendFloatNumber(std::string& into, float value);

// The text as a JSON string, as the library writes it; throws the library's
// type_error where the text is not UTF-8.
void appendQuoted(std::string& into, std::string_view text);

}  // namespace modeler
