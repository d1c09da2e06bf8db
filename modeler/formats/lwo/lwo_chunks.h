// The data of each modelled LWO2 chunk, generated from the object. Reading
// and writing share these, so that a chunk read and generated again from the
// object as read can be compared with the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "modeler/formats/lwo/lwo_bytes.h"
#include "modeler/formats/lwo/lwo_memory.h"
#include "modeler/object/object.h"
#include "modeler/object/name_index.h"

namespace modeler {

// TAGS: texts in order; PTAG and SURF refer to them by index.
struct LwoTagTable {
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> firstIndex;

    void add(const std::string& text) {
        firstIndex.emplace(text, uint32_t(texts.size()));
        texts.push_back(text);
    }
    // The text's first index, or UINT32_MAX.
    uint32_t find(const std::string& text) const {
        auto at = firstIndex.find(text);
        return at == firstIndex.end() ? UINT32_MAX : at->second;
    }
};

// The tag type a polygon's surface travels as.
constexpr uint32_t kLwoSurfaceTag = kIdSURF;

// The polygon's text for a PTAG type, or null when it has none.
const std::string* lwoPolygonTagText(const Polygon& polygon, uint32_t tagType);

// Generates the data (no header, no pad) of the chunk `place` describes, as
// the object now gives it, and returns how many values (points, polygons,
// tag pairs, map entries, texts) it holds. Surfaces start from the chunk the
// file had (`keptSurface`, whole, may be empty). `names` indexes the object.
uint64_t generateLwoData(LwoStream& out, const LwoPlace& place, const Object& object, const ObjectNames& names,
                         const LwoTagTable& tags, std::string_view keptSurface);

// Most of a large chunk's data is a run of elements (points, polygons, or
// the points or polygons a map's values are walked by) after a head, each
// element's bytes made from it alone: such a chunk can be generated a
// range of elements at a time, the ranges in any order and on any thread,
// and gives the same bytes joined in order.
struct LwoElements {
    bool split = false;          // the chunk is its head and the elements [begin, end)
    uint32_t begin = 0, end = 0;
    const VertexMap* map = nullptr;  // a map chunk's values
};
LwoElements lwoElementsOf(const LwoPlace& place, const Object& object, const ObjectNames& names);
void generateLwoHead(LwoStream& out, const LwoPlace& place);
// The bytes of elements [begin, end) (within `elements`), and how many
// values they hold.
uint64_t generateLwoElements(LwoStream& out, const LwoPlace& place, const LwoElements& elements, const Object& object,
                             const LwoTagTable& tags, uint32_t begin, uint32_t end);

}  // namespace modeler
