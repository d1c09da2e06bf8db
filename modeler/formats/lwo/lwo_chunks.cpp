/*
 * Turns the parts of an object into the data bytes of LWO2 chunks, one chunk per call.
 * generateLwoData looks up the layer a place names and switches on the place's kind to one helper,
 * which appends to the stream and returns how many values it wrote. Point, polygon, tag and map
 * helpers clamp the place's range to what the object holds, and polygon numbers go out relative to
 * the start of that range. The tag table has to be filled first, because polygon tags are written
 * as indices into it. Surfaces differ from the rest: their old chunk is walked and merged with the
 * object's current values.
 */
#include "modeler/formats/lwo/lwo_chunks.h"

#include <algorithm>
#include <limits>
#include <set>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/lwo/lwo_surface.h"

namespace modeler {

namespace {

// A negative layerNumber in the place means the layer keeps its own number. Bit 0 of the flags
// always comes from `hidden`; the place supplies the others. The parent is the last field and
// optional, so a layer without one gives data two bytes shorter.
uint64_t layerData(LwoStream& out, const Layer& layer, const LwoPlace& place) {
    out.u2(place.layerNumber >= 0 ? uint16_t(place.layerNumber) : layer.number);
    out.u2(uint16_t(place.otherLayerFlags | (layer.hidden ? 1 : 0)));
    out.f4(float(layer.pivot.x));
    out.f4(float(layer.pivot.y));
    out.f4(float(layer.pivot.z));
    out.s0(layer.name);
    if (layer.parent) out.u2(*layer.parent);
    return 1;
}

uint64_t pointsData(LwoStream& out, const Layer& layer, uint32_t begin, uint32_t end) {
    end = std::min<uint32_t>(end, uint32_t(layer.points.size()));
    for (uint32_t i = begin; i < end; ++i) {
        const Vec3& p = layer.points[i].position;
        out.f4(float(p.x));
        out.f4(float(p.y));
        out.f4(float(p.z));
    }
    // Guards the unsigned subtraction: a range starting past the layer's last point would
    // otherwise wrap to a huge count.
    return end > begin ? end - begin : 0;
}

// The first point seeds both corners, so the zeros survive only for a layer without points.
// Coordinates are narrowed to float before they are compared, which makes the bounds agree with
// the floats pointsData writes.
uint64_t boundsData(LwoStream& out, const Layer& layer) {
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (size_t i = 0; i < layer.points.size(); ++i) {
        const Vec3& p = layer.points[i].position;
        float v[3] = {float(p.x), float(p.y), float(p.z)};
        for (int k = 0; k < 3; ++k) {
            low[k] = i == 0 ? v[k] : std::min(low[k], v[k]);
            high[k] = i == 0 ? v[k] : std::max(high[k], v[k]);
        }
    }
    for (float v : low) out.f4(v);
    for (float v : high) out.f4(v);
    return 1;
}

uint64_t polygonsData(LwoStream& out, const Layer& layer, uint32_t type, uint32_t begin, uint32_t end) {
    out.u4(type);
    end = std::min<uint32_t>(end, uint32_t(layer.polygons.size()));
    for (uint32_t i = begin; i < end; ++i) {
        const Polygon& polygon = layer.polygons[i];
        // Flags sit above the ten low bits that hold the vertex count: flags 1 with 4 points gives
        // 1024 + 4 = 0x0404. The decoder takes the word apart the same way.
        out.u2(uint16_t((polygon.flags << 10) | (polygon.points.size() & kLwoMostPolygonVertices)));
        for (uint32_t point : polygon.points) out.vx(point);
    }
    return end > begin ? end - begin : 0;
}

uint64_t polygonTagsData(LwoStream& out, const LwoPlace& place, const Layer& layer, const LwoTagTable& tags) {
    out.u4(place.type);
    // A place that is not the first of its kind gets the type and no pairs.
    if (!place.firstOfItsKind) return 0;
    uint64_t pairs = 0;
    uint32_t end = std::min<uint32_t>(place.end, uint32_t(layer.polygons.size()));
    // Neighbouring polygons mostly share their text: the last one found is
    // tried before the table.
    const std::string* lastText = nullptr;
    uint32_t lastIndex = UINT32_MAX;
    for (uint32_t i = place.begin; i < end; ++i) {
        const std::string* text = lwoPolygonTagText(layer.polygons[i], place.type);
        if (!text) continue;
        // A failed lookup is remembered as well, so a run of polygons with one unknown text
        // searches the table once. Polygons without a text leave the remembered one in place.
        if (!lastText || *text != *lastText) {
            lastText = text;
            lastIndex = tags.find(*text);
        }
        uint32_t index = lastIndex;
        if (index == UINT32_MAX) continue;  // the writer adds every text before writing
        // The reader adds the run's first polygon back, so polygon 105 of a range that begins at
        // 100 is written as 5.
        out.vx(i - place.begin);
        out.u2(uint16_t(index));
        ++pairs;
    }
    return pairs;
}

// Both map writers call this ahead of their early returns, so a map with no values to write still
// gets its type, dimension and name.
void mapHeader(LwoStream& out, const LwoPlace& place) {
    out.u4(place.type);
    out.u2(place.dimension);
    out.s0(place.name);
}

void mapValue(LwoStream& out, const Float3& value, uint16_t dimension) {
    for (uint16_t k = 0; k < dimension && k < 3; ++k) out.f4(value[k]);
}

uint64_t pointMapData(LwoStream& out, const LwoPlace& place, const ObjectNames& names, const Object& object) {
    mapHeader(out, place);
    const VertexMap* map = names.vertexMap(place.type, place.name);
    if (!place.firstOfItsKind || !map || map->pointValues.empty() || place.layer >= object.layers.size()) return 0;
    uint64_t values = 0;
    uint32_t points = uint32_t(object.layers[place.layer].points.size());
    map->pointValues.forEachInLayer(place.layer, [&](uint32_t point, const Float3& value) {
        // Values for points past the layer's end are dropped, because checkLwoMapEntries rejects a
        // chunk that names such a point.
        if (point >= points) return;
        out.vx(point);
        mapValue(out, value, place.dimension);
        ++values;
    });
    return values;
}

// Walks polygons and their corners and looks each corner up in the map, so entries come out in
// polygon order, then corner order. Corners without a value are skipped.
uint64_t cornerMapData(LwoStream& out, const LwoPlace& place, const ObjectNames& names, const Object& object) {
    mapHeader(out, place);
    const VertexMap* map = names.vertexMap(place.type, place.name);
    if (!place.firstOfItsKind || !map || map->cornerValues.empty() || place.layer >= object.layers.size()) return 0;
    const Layer& layer = object.layers[place.layer];
    uint64_t values = 0;
    uint32_t end = std::min<uint32_t>(place.end, uint32_t(layer.polygons.size()));
    for (uint32_t i = place.begin; i < end; ++i) {
        std::span<const uint32_t> corners = layer.polygons[i].points;
        // For a polygon with points 3, 7, 3 the search at k = 2 stops at position 0, so the second
        // 3 is passed over.
        for (size_t k = 0; k < corners.size(); ++k) {
            // A point a polygon names twice has one value there.
            if (std::find(corners.begin(), corners.begin() + ptrdiff_t(k), corners[k]) != corners.begin() + ptrdiff_t(k))
                continue;
            // The map is keyed by the polygon's number in the layer, while the entry written below
            // holds its number within the range.
            auto at = map->cornerValues.find(CornerRef{place.layer, corners[k], i});
            if (at == map->cornerValues.end()) continue;
            out.vx(corners[k]);
            out.vx(i - place.begin);
            mapValue(out, at->second, place.dimension);
            ++values;
        }
    }
    return values;
}

// Repeated texts are written again, since dropping one would shift the index of every text after
// it.
uint64_t tagsData(LwoStream& out, const LwoPlace& place, const LwoTagTable& tags) {
    uint32_t end = std::min<uint32_t>(place.end, uint32_t(tags.texts.size()));
    for (uint32_t i = place.begin; i < end; ++i) out.s0(tags.texts[i]);
    return end > place.begin ? end - place.begin : 0;
}

// The length field leaves out the pad byte: 5 bytes of data are stored with length 5 and take 6 +
// 5 + 1 = 12 bytes. It has 16 bits, so data must not exceed 65535 bytes.
void subChunk(LwoStream& out, uint32_t id, const std::string& data) {
    out.u4(id);
    out.u2(uint16_t(data.size()));
    out.bytes(data.data(), data.size());
    if (data.size() & 1) out.u1(0);
}

// Puts the float's bits out highest byte first: 1.0 is 0x3F800000 and gives 3F 80 00 00.
std::string smoothingAngleData(const Surface& surface) {
    std::string data(4, '\0');
    float angle = float(surface.smoothingAngle);
    uint32_t bits;
    std::memcpy(&bits, &angle, 4);
    for (int k = 0; k < 4; ++k) data[size_t(k)] = char(bits >> (24 - 8 * k));
    return data;
}

// Here the padding belongs to the data and counts in the length: "ab" becomes 3 bytes with its
// terminator, then 4. subChunk therefore finds an even size and adds no pad.
std::string normalMapData(const std::string& name) {
    std::string data = name;
    data += '\0';
    if (data.size() & 1) data += '\0';
    return data;
}

// Sub-chunks as the file had them, with the smoothing angle, the normal
// map's name and the channels (lwo_surface.h) from the surface: one the
// surface lost goes, one it gained comes before the first block (or last).
// A colour image block comes last when the file's blocks hold none and the
// plan gave the image a CLIP (place.type).
uint64_t surfaceData(LwoStream& out, const Surface& surface, std::string_view kept, const LwoPlace& place,
                     const Object& object) {
    out.s0(surface.name);
    // A new surface has no chunk to start from (and no data pointer).
    const unsigned char* whole = reinterpret_cast<const unsigned char*>(kept.data());
    // `kept` starts with an 8-byte chunk header. The header's length is capped by the bytes
    // present: 30 bytes whose header says 40 give 22. Size 0 marks a new surface throughout this
    // function.
    size_t size = kept.size() >= 8 ? std::min<size_t>(readU4(whole + 4), kept.size() - 8) : 0;
    const unsigned char* data = size > 0 ? whole + 8 : whole;
    std::string text;
    size_t at = 0;
    if (size > 0) {
        // The old name is read only to step over it, as the surface's present name is already
        // written. The source name after it is carried over.
        at = readS0(data, size, &text);          // name
        size_t source = readS0(data + at, size - at, &text);
        out.s0(text);
        at += source;
    }
    else out.s0("");
    const Material& material = surface.material;
    bool wroteAngle = false, wroteNormalMap = false, keptImage = false;
    std::set<uint32_t> channelsSeen;
    // The file's last sub-chunk may end at an odd byte without its pad
    // (the SURF ends there): copied as it is, it gets the pad only when a
    // sub-chunk comes after it, so that one starts on an even byte.
    bool padOwed = false;
    auto add = [&](uint32_t id, const std::string& data) {
        if (padOwed) out.u1(0);
        padOwed = false;
        subChunk(out, id, data);
    };
    // Runs before each BLOK and once at the end. The set and the two flags make every later run
    // write nothing, and a channel is marked even if it yields no value.
    auto addMissing = [&] {
        size_t count = 0;
        const uint32_t* channels = lwoChannels(&count);
        for (size_t c = 0; c < count; ++c) {
            if (!channelsSeen.insert(channels[c]).second) continue;
            std::string value;
            if (lwoChannelData(channels[c], material, {}, &value)) add(channels[c], value);
            // A surface made from a format without LWO's diffuse share
            // shows its colour whole.
            else if (channels[c] == makeTypeId('D', 'I', 'F', 'F') && size == 0 && material.color) {
                Material whole = material;
                whole.diffuse = 1.0f;
                if (lwoChannelData(channels[c], whole, {}, &value)) add(channels[c], value);
            }
        }
        // An angle of 0 adds no SMAN, but one the file already had is rewritten even when the
        // angle is now 0.
        if (!wroteAngle && surface.smoothingAngle != 0) add(kIdSMAN, smoothingAngleData(surface));
        if (!wroteNormalMap && surface.normalMap) add(kTypeNORM, normalMapData(*surface.normalMap));
        wroteAngle = wroteNormalMap = true;
    };
    while (at + 6 <= size) {
        uint32_t id = readU4(data + at);
        size_t length = readU2(data + at + 4);
        // Header, data and pad together, cut to what remains. The loop condition ensures at least
        // 6, so `whole - 6` cannot wrap, and comparing `length` with it below detects data that
        // overruns the chunk.
        size_t whole = std::min(6 + length + (length & 1), size - at);
        if (id == kIdBLOK) {
            addMissing();
            keptImage = keptImage || (length <= whole - 6 && isLwoColourImageBlock(data + at + 6, length));
        }
        if (id == kIdSMAN && !wroteAngle) {
            add(kIdSMAN, smoothingAngleData(surface));
            wroteAngle = true;
        }
        else if (id == kTypeNORM && !wroteNormalMap) {
            if (surface.normalMap) add(kTypeNORM, normalMapData(*surface.normalMap));
            wroteNormalMap = true;
        }
        else if (isLwoChannel(id) && length <= whole - 6 && lwoChannelReadable(id, length)) {
            // Marked before the value is generated: if lwoChannelData gives none, the sub-chunk is
            // dropped and addMissing does not bring it back.
            channelsSeen.insert(id);
            std::string value;
            std::string_view keptValue(reinterpret_cast<const char*>(data + at + 6), length);
            if (lwoChannelData(id, material, keptValue, &value)) add(id, value);
        }
        else {
            // A channel that cannot be read is copied byte for byte and still counts as seen, or
            // addMissing would write a second one.
            if (isLwoChannel(id)) channelsSeen.insert(id);
            out.bytes(data + at, whole);
            padOwed = (whole & 1) != 0;
        }
        at += whole;
    }
    // Fewer than 6 bytes remain, too few for a sub-chunk header, so they are copied unread.
    if (at < size) {
        out.bytes(data + at, size - at);
        padOwed = ((size - at) & 1) != 0;
    }
    addMissing();
    if (!keptImage && place.type != 0 && material.colorImage) {
        std::string uvMap = material.colorImage->uvMap;
        // An image that names no UV map falls back to the object's texture map; if there is none
        // either, the name stays empty.
        if (uvMap.empty())
            if (const VertexMap* texture = textureMapToWrite(object)) uvMap = texture->name;
        add(kIdBLOK, lwoColourImageBlock(place.type, uvMap));
    }
    return 1;
}

}  // namespace

// Null for an empty surface name means polygonTagsData writes no pair, so a polygon on the default
// surface does not appear in the chunk.
const std::string* lwoPolygonTagText(const Polygon& polygon, uint32_t tagType) {
    if (tagType == kLwoSurfaceTag) return polygon.surface.empty() ? nullptr : &polygon.surface;
    return polygon.tags.text(tagType);
}

uint64_t generateLwoData(LwoStream& out, const LwoPlace& place, const Object& object, const ObjectNames& names,
                         const LwoTagTable& tags,
                         std::string_view keptSurface) {
    const Layer* layer = place.layer < object.layers.size() ? &object.layers[place.layer] : nullptr;
    // Stands in when the place's layer number is past the object's layers: points and polygons
    // then give no elements, and bounds give six zeros.
    static const Layer none;
    if (!layer) layer = &none;
    switch (place.kind) {
        case LwoPlaceKind::Layer: return layerData(out, *layer, place);
        case LwoPlaceKind::Points: return pointsData(out, *layer, place.begin, place.end);
        case LwoPlaceKind::Bounds: return boundsData(out, *layer);
        case LwoPlaceKind::Polygons: return polygonsData(out, *layer, place.type, place.begin, place.end);
        case LwoPlaceKind::PolygonTags: return polygonTagsData(out, place, *layer, tags);
        case LwoPlaceKind::PointMap: return pointMapData(out, place, names, object);
        case LwoPlaceKind::CornerMap: return cornerMapData(out, place, names, object);
        case LwoPlaceKind::Tags: return tagsData(out, place, tags);
        case LwoPlaceKind::Surface:
            // When the object has no surface of this name, nothing is written and the count is 0.
            if (const Surface* surface = names.surface(place.name))
                return surfaceData(out, *surface, keptSurface, place, object);
            return 0;
        case LwoPlaceKind::Clip: lwoClipData(out, place.begin, place.name); return 1;
        case LwoPlaceKind::Kept:
        case LwoPlaceKind::KeptMap: return 0;
    }
    return 0;
}

}  // namespace modeler
