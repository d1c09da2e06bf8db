// Recognises data that is no text format at all (compressed data, archives,
// pictures, programs, raw binary), so that a loader can say what it was given
// instead of reporting a parse error in its middle.
#pragma once

#include <string>
#include <string_view>

namespace modeler {

// Enough to see any signature and the start of the text, little enough that
// a huge file of zeros is refused before it costs memory.
constexpr size_t kTextHeadSize = 64 * 1024;

// False, with "NAME: looks like ..." in *error, when `head` (the first bytes
// of a source, any amount) starts with a known binary signature or holds a
// byte no text file has (NUL, other control characters).
bool looksLikeText(const std::string& name, std::string_view head, std::string* error);

// The offset of the first byte no text file holds, or npos. Tabs, line
// ends, form feeds and the DOS end-of-file mark are text.
size_t firstNonTextByte(std::string_view bytes);

// The whole of a text file in *text; its first kTextHeadSize bytes go
// through looksLikeText before the rest is read.
bool readTextFile(const std::string& path, std::string* text, std::string* error);

}  // namespace modeler
