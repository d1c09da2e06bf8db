// Numbers of text files read fast: most numbers an exporter writes are plain
// decimals ("-0.123456"), which need none of a general parser's work.
#pragma once

#include <string_view>

namespace modeler {

// The whole token as a finite double, rounded to nearest exactly as
// std::from_chars rounds it; a leading '+' is taken too. False for anything
// else (an empty token, trailing text, overflow).
bool readDecimal(std::string_view token, double* value);

}  // namespace modeler
