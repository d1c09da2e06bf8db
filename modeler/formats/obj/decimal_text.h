// Numbers of text files read fast: most numbers an exporter writes are plain
// decimals ("-0.123456"), which need none of a general parser's work.
#pragma once

#include <string_view>

namespace modeler {

// The whole token as a finite double, rounded to nearest exactly as
// std::from_chars rounds it; a leading '+' is taken too. False for anything
// else (an empty token, trailing text, overflow).
bool readDecimal(std::string_view token, double* value);

// The plain decimal ("[+][-]digits[.digits]", at most 15 digits) that starts
// at *at and runs to `end` or to the first character of `stops`, read as
// readDecimal reads it, and *at moved past it; false (nothing decided, *at
// unmoved) when the text there is not of that form: the caller then reads
// the whole word with readDecimal. One pass over the characters, for the
// readers that find the word's end only by reading the number.
bool readPlainDecimalAt(const char** at, const char* end, std::string_view stops, double* value);

}  // namespace modeler
