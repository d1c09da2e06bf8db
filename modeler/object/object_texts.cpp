/*
 * Puts an object's text places and type codes into words for messages, and checks texts for UTF-8.
 * placeText turns a place counted from 0 into a phrase counted from 1, writing tag types through
 * fourCharacters. utf8Problem builds its message from the offset firstNonUtf8Byte finds.
 */
#include "modeler/object/object_texts.h"

#include <cstdio>

#include "host/lw_types.h"

namespace modeler {

namespace {

// Keeps printable ASCII and escapes other bytes, so 0x41420001 reads AB\x00\x01 in a message.
// typeText, in contrast, gives the four bytes raw.
std::string fourCharacters(uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = static_cast<unsigned char>(type >> shift);
        if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
            text += escaped;
        }
    }
    return text;
}

}  // namespace

std::string typeText(uint32_t type) {
    return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

std::optional<uint32_t> typeFromText(const std::string& text) {
    // The size counts bytes, so a text of four characters with one outside ASCII is refused when
    // it is UTF-8.
    if (text.size() != 4) return std::nullopt;
    return makeTypeId(text[0], text[1], text[2], text[3]);
}

std::string placeText(const TextPlace& place) {
    const std::string layer = " of layer " + std::to_string(place.layer + 1);
    switch (place.kind) {
    case TextKind::ObjectName: return "the object's name";
    case TextKind::SurfaceName: return "surface " + std::to_string(place.index + 1) + "'s name";
    case TextKind::SurfaceNormalMap: return "surface " + std::to_string(place.index + 1) + "'s normal map name";
    case TextKind::LayerName: return "layer " + std::to_string(place.layer + 1) + "'s name";
    case TextKind::PolygonSurface: return "polygon " + std::to_string(place.index + 1) + layer + "'s surface name";
    case TextKind::PolygonTag:
        return "polygon " + std::to_string(place.index + 1) + layer + "'s " + fourCharacters(place.tagType) + " tag";
    case TextKind::MapName: return "vertex map " + std::to_string(place.index + 1) + "'s name";
    }
    return "a text";
}

size_t firstNonUtf8Byte(std::string_view text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t low = 0;
        uint32_t value = 0;
        // The lead byte fixes the length, the smallest value that length may encode and the first
        // payload bits. 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only
        // values past U+10FFFF, so they fail here along with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) length = 2, low = 0x80, value = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, low = 0x800, value = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, low = 0x10000, value = c & 0x07;
        else return i;
        // A sequence cut short by the end of the text is reported at its lead byte, before the
        // loop below could read past the end.
        if (i + length > n) return i;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return i;
            // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3, then 3 << 6 | 0x29
            // gives 0xE9.
            value = value << 6 | (s[i + k] & 0x3F);
        }
        // The lead byte alone cannot rule these out: 0xE0 0x80 0x80 has the right shape but
        // decodes to 0, below the 0x800 that three bytes must reach.
        if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
        i += length;
    }
    return std::string_view::npos;
}

std::string utf8Problem(std::string_view text) {
    size_t bad = firstNonUtf8Byte(text);
    if (bad == std::string_view::npos) return "";
    char words[80];
    // The cast through unsigned char keeps a byte such as 0xE9 from being sign-extended where char
    // is signed.
    std::snprintf(words, sizeof words, "holds the byte 0x%02X at byte %zu, which is not UTF-8",
                  unsigned(static_cast<unsigned char>(text[bad])), bad + 1);
    return words;
}

}  // namespace modeler
