/*
 * Splits OBJ statements into tokens, reads their numbers and joins continued lines. A carriage
 * return counts as a blank but a newline does not, so text must be cut at its newlines before it
 * is split. Tokens and trimmed text are views into the caller's text and own nothing.
 */
#include "modeler/formats/obj/obj_syntax.h"

#include <charconv>

#include "modeler/formats/obj/decimal_text.h"

namespace modeler {

bool isObjBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isObjBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isObjBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The blank after a token stays in *rest for the next call to skip. Text of blanks alone gives an
// empty token and leaves *rest empty.
std::string_view nextToken(std::string_view* rest) {
    std::string_view text = *rest;
    size_t start = 0;
    while (start < text.size() && isObjBlank(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !isObjBlank(text[end])) ++end;
    *rest = text.substr(end);
    return text.substr(start, end - start);
}

bool readObjNumber(std::string_view token, double* value) { return readDecimal(token, value); }

bool readWhole(std::string_view token, int64_t* value) {
    // Plain digits, as face indices nearly always are, without the general parser.
    if (!token.empty() && token.size() <= 18) {
        // 18 digits stay below 10^18, so this cannot overflow int64_t. A sign or a longer token
        // falls through to from_chars, which checks the range.
        int64_t number = 0;
        size_t i = 0;
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) number = number * 10 + (token[i] - '0');
        if (i == token.size()) {
            *value = number;
            return true;
        }
    }
    // from_chars accepts a leading minus but no plus.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    auto [stop, problem] = std::from_chars(token.data(), end, *value);
    // Requiring the whole token to be used up refuses "12x", which from_chars alone would read as
    // 12.
    return problem == std::errc() && stop == end;
}

bool isObjKeyword(std::string_view keyword) {
    static constexpr std::string_view kKeywords[] = {
        "v",     "vt",    "vn",   "vp",     "f",        "fo",       "l",      "p",          "cstype",
        "deg",   "bmat",  "step", "curv",   "curv2",    "surf",     "parm",   "trim",       "hole",
        "scrv",  "sp",    "end",  "con",    "g",        "s",        "mg",     "o",          "bevel",
        "c_interp", "d_interp", "lod", "usemtl", "mtllib", "usemap", "maplib", "shadow_obj", "trace_obj",
        "ctech", "stech", "call", "csh",    "res"};
    for (std::string_view known : kKeywords)
        if (keyword == known) return true;
    return false;
}

// The result is a view of *joined, valid until that string changes. raw must not point into
// *joined, which is cleared first.
std::string_view joinedLines(std::string_view raw, std::string* joined) {
    joined->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash with no line end after it, even as the last character, is copied as it
        // stands.
        if (raw[i] == '\\' && (raw.substr(i + 1, 1) == "\n" || raw.substr(i + 1, 1) == "\r")) {
            *joined += ' ';
            i += raw.substr(i + 1, 2) == "\r\n" ? 2 : 1;
        } else {
            *joined += raw[i];
        }
    }
    return *joined;
}

}  // namespace modeler
