#include "modeler/formats/obj/obj_counts.h"

#include <cstring>
#include <string>

namespace modeler {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The index groups of a face line after its keyword, up to a comment.
size_t countCorners(const char* at, const char* end) {
    size_t corners = 0;
    bool inGroup = false;
    for (; at < end && *at != '#'; ++at) {
        bool blank = isBlank(*at);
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

bool countObjFile(std::FILE* file, ObjElementCounts* counts) {
    long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    constexpr size_t kBlock = size_t(4) << 20;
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
        pending.erase(0, countObjElements(pending, !atEnd, &counted));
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
