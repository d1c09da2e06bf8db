#include "modeler/formats/obj/obj_counts.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modeler/formats/common/file_threads.h"
#include "modeler/system/mapped_file.h"

namespace modeler {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Per byte of `word` (its high bit), whether it is a character of a word:
// none of the blanks, which are all below '!' (so are the other control
// characters, which no OBJ file holds). Exact per byte: no borrow crosses
// from one byte into the next.
uint64_t wordBytes(uint64_t word) {
    constexpr uint64_t kHigh = 0x8080808080808080ull, kBang = 0x2121212121212121ull;
    return (((word | kHigh) - kBang) | word) & kHigh;
}

// The index groups of a face line after its keyword, up to a comment: a
// group starts at each word character after a blank, counted eight bytes
// at a time.
size_t countCorners(const char* at, const char* end) {
    if (const void* hash = std::memchr(at, '#', size_t(end - at))) end = static_cast<const char*>(hash);
    size_t corners = 0;
    uint64_t before = 0;  // the last byte's flag, as byte 0's
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        const uint64_t inWord = wordBytes(word);
        // (The flags summed by one multiplication: a call per word for a
        // population count where the processor's own is not assumed.)
        const uint64_t starts = (inWord & ~((inWord << 8) | before)) >> 7;
        corners += size_t((starts * 0x0101010101010101ull) >> 56);
        before = inWord >> 56;
    }
    for (bool inGroup = before != 0; at < end; ++at) {
        const bool blank = isBlank(*at);
        corners += !blank && !inGroup;
        inGroup = !blank;
    }
    return corners;
}

void countLine(const char* at, const char* end, ObjElementCounts* counts) {
    while (at < end && isBlank(*at)) ++at;
    if (end - at < 2) return;
    if (at[0] == 'v') {
        if (isBlank(at[1])) ++counts->points;
        else if (end - at > 2 && isBlank(at[2])) counts->textures += at[1] == 't', counts->normals += at[1] == 'n';
    } else if (at[0] == 'f') {
        size_t keyword = isBlank(at[1]) ? 1 : at[1] == 'o' && end - at > 2 && isBlank(at[2]) ? 2 : 0;
        if (keyword == 0) return;
        ++counts->faces;
        counts->corners += countCorners(at + keyword, end);
    }
}

}  // namespace

size_t countObjElements(std::string_view text, bool more, ObjElementCounts* counts) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd) {
            if (more) break;
            lineEnd = end;
        }
        countLine(at, lineEnd, counts);
        at = lineEnd + (lineEnd < end);
    }
    return size_t(at - text.data());
}

void countObjText(std::string_view text, unsigned threads, ObjElementCounts* counts) {
    // Parts of whole lines, each counted apart and added up in order.
    constexpr size_t kPart = size_t(1) << 20;
    std::vector<std::string_view> parts;
    for (size_t start = 0; start < text.size();) {
        size_t end = start + kPart < text.size() ? text.find('\n', start + kPart) : text.size();
        end = end == std::string_view::npos ? text.size() : end + 1;
        parts.push_back(text.substr(start, end - start));
        start = end;
    }
    std::vector<ObjElementCounts> partCounts(parts.size());
    forEachOnFileThreads(threads, parts.size(), [&](size_t i) { countObjElements(parts[i], false, &partCounts[i]); });
    for (const ObjElementCounts& part : partCounts) {
        counts->points += part.points;
        counts->textures += part.textures;
        counts->normals += part.normals;
        counts->faces += part.faces;
        counts->corners += part.corners;
    }
}

bool countObjFile(std::FILE* file, unsigned threads, ObjElementCounts* counts) {
    long start = std::ftell(file);
    if (start < 0) return false;
    {
        // Mapped, the whole file is counted in place, all parts at once.
        MappedFile mapped(file);
        if (!mapped.bytes().empty()) {
            ObjElementCounts counted;
            countObjText(mapped.bytes(), threads, &counted);
            *counts = counted;
            return true;
        }
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    const size_t kBlock = size_t(threads) * (size_t(4) << 20);
    ObjElementCounts counted;
    std::string pending;
    bool ok = true;
    while (true) {
        size_t had = pending.size();
        pending.resize(had + kBlock);
        size_t got = std::fread(pending.data() + had, 1, kBlock, file);
        pending.resize(had + got);
        if (std::ferror(file)) {
            ok = false;
            break;
        }
        bool atEnd = std::feof(file) != 0;
        size_t whole = atEnd ? pending.size() : pending.rfind('\n') + 1;  // npos + 1: none
        countObjText(std::string_view(pending).substr(0, whole), threads, &counted);
        pending.erase(0, whole);
        if (atEnd) break;
        // One endless line: the reader refuses it; counting it is no use.
        if (pending.size() > kBlock) pending.clear();
    }
    std::clearerr(file);
    if (std::fseek(file, start, SEEK_SET) != 0) return false;
    if (ok) *counts = counted;
    return ok;
}

}  // namespace modeler
