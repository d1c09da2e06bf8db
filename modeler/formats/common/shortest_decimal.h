// The shortest decimal text of a float or a double that reads back to the
// same value: exactly what std::to_chars(first, last, value) writes (the
// fewest significant digits, the nearest such decimal, fixed or scientific
// notation whichever is shorter, fixed on a tie), only faster for the values
// a mesh holds. Integers and values from about 1e-5 on get their digits by
// integer arithmetic on the value's bits; anything else (denormals, huge and
// non-finite values, the rare decimal exactly halfway between two candidates)
// goes to std::to_chars itself.
#pragma once

#include <cstdint>

namespace modeler {

// Room a caller leaves at `out` for one number.
constexpr int kMostShortestChars = 40;

char* writeShortest(char* out, double value);
char* writeShortest(char* out, float value);
// A whole number's digits, as std::to_chars writes them (at most
// kMostWholeChars).
constexpr int kMostWholeChars = 20;
char* writeWhole(char* out, uint64_t value);

}  // namespace modeler
