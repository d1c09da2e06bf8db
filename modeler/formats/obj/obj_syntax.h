// The words of OBJ statements, taken apart the same way by the reader and by
// the writer (which follows the kept lines it writes back as the reader did).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace modeler {

bool isObjBlank(char c);
std::string_view trimmed(std::string_view text);

// The next blank-separated token of *rest, removed from it; empty at the end.
std::string_view nextToken(std::string_view* rest);

// A whole token as a finite number; OBJ writers do emit a leading '+'.
bool readObjNumber(std::string_view token, double* value);
// A whole token as a whole number (a leading '+' allowed).
bool readWhole(std::string_view token, int64_t* value);

// Every statement of the OBJ format, the ones the host has no use for too: a
// file holding none of them is not an OBJ file.
bool isObjKeyword(std::string_view keyword);

// A statement continued over several lines (each but the last ending in a
// backslash) as one line, in *joined.
std::string_view joinedLines(std::string_view raw, std::string* joined);

}  // namespace modeler
