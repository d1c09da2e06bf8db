// Reading LWO2: one walk over the FORM's chunks filling the object and the
// record of places, then each modelled chunk generated again from the object
// as read and compared with the file's bytes (see lwo_memory.h).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/materials.h"
#include "modeler/formats/lwo/lwo_chunks.h"
#include "modeler/formats/lwo/lwo_decode.h"
#include "modeler/formats/lwo/lwo_io.h"
#include "modeler/formats/lwo/lwo_pieces.h"
#include "modeler/formats/lwo/lwo_surface.h"
#include "modeler/object/name_index.h"
#include "modeler/saving/save_calls.h"
#include "modeler/system/mapped_file.h"

namespace modeler {

namespace {

struct PolygonRun {
    uint32_t layer = UINT32_MAX;
    uint32_t begin = 0, end = 0;
    std::set<uint32_t> tagTypes;                         // PTAG types seen since
    std::set<std::pair<uint32_t, std::string>> maps;     // VMAD (type, name) seen since
};

class LwoReader {
public:
    LwoReader(const std::string& name, std::string_view bytes, Object* object, LwoMemory* memory,
              const ObjectFileOptions& options)
        : name_(name), bytes_(bytes), data_(reinterpret_cast<const unsigned char*>(bytes.data())),
          object_(*object), memory_(*memory), threads_(fileThreadCount(options)),
          pieces_{threads_, options.chunkBytes}, decoding_{threads_, options.chunkBytes} {}

    bool read(std::string* error);

private:
    bool fail(const std::string& reason) {
        if (error_) *error_ = name_ + ": " + lwoIdText(chunkId_) + " at byte " + std::to_string(chunkAt_) + ": " + reason;
        return false;
    }
    bool chunk(uint32_t id, size_t at, size_t size, size_t end);
    uint32_t currentLayer();
    bool readLayer(const unsigned char* d, size_t size);
    bool readPoints(const unsigned char* d, size_t size);
    bool readPolygons(const unsigned char* d, size_t size);
    bool readPolygonTags(const unsigned char* d, size_t size);
    bool readMap(const unsigned char* d, size_t size, bool perCorner);
    bool fillPointValues(VertexMap& map, uint32_t layer, uint32_t points, const unsigned char* d, size_t size,
                         uint16_t dimension);
    bool readTags(const unsigned char* d, size_t size);
    bool readSurface(const unsigned char* d, size_t size);
    void readClip(const unsigned char* d, size_t size);
    void resolveImages();
    void finishPlaces();
    void reserveForChunks(size_t end);

    std::string name_;
    std::string_view bytes_;
    const unsigned char* data_;
    Object& object_;
    LwoMemory& memory_;
    unsigned threads_ = 1;  // for generating the chunks again, each on a file thread
    LwoPieces pieces_;      // and the large ones in pieces
    LwoDecoding decoding_;  // reading the large chunks
    std::string* error_ = nullptr;
    uint32_t chunkId_ = kIdFORM;
    size_t chunkAt_ = 0;
    LwoPlace place_;
    PolygonRun run_;
    std::set<std::pair<uint32_t, std::string>> layerPointMaps_;
    LwoTagTable tags_;
    // The object's surfaces and maps (by vertexMapKey), as read.
    NameIndex surfaceNames_;
    NameIndex mapKeys_;
    // The chunk's data is already what the writer would generate from it
    // (points and polygons, checked while they are read), so its digest is
    // that of its bytes and generating it again is not needed.
    bool plain_ = false;
    std::vector<bool> plainPlaces_;
    // The ranges the map chunk's entries were checked in.
    std::vector<size_t> rangeStarts_;
    // The CLIP paths by index, and the colour image block of each surface
    // read, resolved once every chunk is read (CLIPs may come after).
    std::unordered_map<uint32_t, std::string> clips_;
    std::vector<std::pair<size_t, LwoImageBlock>> surfaceImages_;
};

// What the file is, and what to do with it.
const char* refusedForm(uint32_t type) {
    switch (type) {
        case makeTypeId('L', 'W', 'O', 'B'):
            return "is an LWOB file (the object format before LWO2), which is not read; load it in Modeler and save "
                   "it again, which writes LWO2";
        case makeTypeId('L', 'W', 'O', '3'):
            return "is an LWO3 file (the object format after LWO2), which is not read; save or export it as LWO2 "
                   "(or OBJ) from the program that made it";
        case makeTypeId('L', 'X', 'O', 'B'):
            return "is an LXOB file (a modo scene), which is not read; export the object from modo as LWO2 or OBJ";
        default: return nullptr;
    }
}

bool LwoReader::read(std::string* error) {
    error_ = error;
    if (bytes_.size() < 12 || readU4(data_) != kIdFORM) {
        if (error) *error = name_ + ": not an LWO2 object: no IFF FORM chunk at byte 0";
        return false;
    }
    uint32_t type = readU4(data_ + 8);
    if (const char* refused = refusedForm(type)) {
        if (error) *error = name_ + ": " + refused;
        return false;
    }
    if (type != kIdLWO2) {
        if (error) *error = name_ + ": FORM at byte 0: an IFF FORM of type " + lwoIdText(type) + ", not an LWO2 object";
        return false;
    }
    uint64_t formEnd = 8 + uint64_t(readU4(data_ + 4));
    if (formEnd < 12) return fail("its size " + std::to_string(formEnd - 8) + " does not hold even its type");
    bool cut = formEnd > bytes_.size();
    size_t end = cut ? bytes_.size() : size_t(formEnd);
    reserveForChunks(end);
    size_t at = 12;
    while (at < end) {
        chunkAt_ = at;
        chunkId_ = end - at >= 4 ? readU4(data_ + at) : 0;
        if (end - at < 8) return fail("truncated: its header needs 8 bytes, " + std::to_string(end - at) + " remain");
        uint64_t size = readU4(data_ + at + 4);
        if (at + 8 + size > end)
            return fail(std::string(cut ? "truncated: " : "") + "its size " + std::to_string(size) + " runs past the end of " +
                        (cut ? "the file" : "the FORM") + " at byte " + std::to_string(end));
        size_t chunkEnd = std::min<size_t>(at + 8 + size_t(size) + (size & 1), end);
        if (!chunk(chunkId_, at, size_t(size), chunkEnd)) return false;
        at = chunkEnd;
    }
    if (cut) {
        chunkId_ = kIdFORM;
        chunkAt_ = 0;
        return fail("truncated: its size runs past the end of the file at byte " + std::to_string(bytes_.size()));
    }
    memory_.trailing.assign(bytes_.substr(end));
    resolveImages();
    finishPlaces();
    return true;
}

// The object's and the memory's tables sized from a walk over the chunks'
// headers, so that a file of many small chunks (layers, maps) does not
// have its tables grown, and held twice while they move, again and again.
void LwoReader::reserveForChunks(size_t end) {
    size_t chunks = 0, layers = 0, maps = 0;
    for (size_t at = 12; end - at >= 8 && at < end;) {
        uint32_t id = readU4(data_ + at);
        uint64_t size = readU4(data_ + at + 4);
        // Only modelled chunks get a record each; runs of others share one.
        chunks += id == kIdLAYR || id == kIdPNTS || id == kIdBBOX || id == kIdPOLS || id == kIdPTAG || id == kIdVMAP ||
                  id == kIdVMAD || id == kIdTAGS || id == kIdSURF;
        layers += id == kIdLAYR;
        maps += id == kIdVMAP || id == kIdVMAD;
        if (size > end - at - 8) break;
        at += 8 + size_t(size) + (size & 1);
    }
    object_.layers.reserve(layers);
    object_.vertexMaps.reserve(maps);
    mapKeys_.reserve(maps);
    memory_.places.reserve(chunks + 1);
    plainPlaces_.reserve(chunks + 1);
}

uint32_t LwoReader::currentLayer() {
    if (object_.layers.empty()) object_.layers.emplace_back();  // points before any LAYR
    return uint32_t(object_.layers.size() - 1);
}

bool LwoReader::chunk(uint32_t id, size_t at, size_t size, size_t end) {
    place_ = LwoPlace{};
    place_.id = id;
    place_.layer = object_.layers.empty() ? UINT32_MAX : uint32_t(object_.layers.size() - 1);
    place_.keptOffset = at;  // into the file until finishPlaces
    place_.keptSize = end - at;
    const unsigned char* d = data_ + at + 8;
    plain_ = false;
    bool ok = true;
    switch (id) {
        case kIdLAYR: ok = readLayer(d, size); break;
        case kIdPNTS: ok = readPoints(d, size); break;
        case kIdBBOX:
            place_.kind = LwoPlaceKind::Bounds;
            place_.layer = currentLayer();
            break;
        case kIdPOLS: ok = readPolygons(d, size); break;
        case kIdPTAG: ok = readPolygonTags(d, size); break;
        case kIdVMAP: ok = readMap(d, size, false); break;
        case kIdVMAD: ok = readMap(d, size, true); break;
        case kIdTAGS: ok = readTags(d, size); break;
        case kIdSURF: ok = readSurface(d, size); break;
        case kIdCLIP: readClip(d, size); break;
        default: break;
    }
    if (!ok) return false;
    // Chunks nobody models that follow one another are kept as one run of
    // bytes: a file of a million empty chunks costs a record, not a million.
    if (place_.kind == LwoPlaceKind::Kept && !memory_.places.empty()) {
        LwoPlace& before = memory_.places.back();
        if (before.kind == LwoPlaceKind::Kept && before.layer == place_.layer &&
            before.keptOffset + before.keptSize == place_.keptOffset) {
            before.keptSize += place_.keptSize;
            return true;
        }
    }
    memory_.places.push_back(std::move(place_));
    plainPlaces_.push_back(plain_);
    return true;
}

bool LwoReader::readLayer(const unsigned char* d, size_t size) {
    if (size < 18) return fail("too short for a layer (" + std::to_string(size) + " bytes)");
    Layer layer;
    layer.number = readU2(d);
    uint16_t flags = readU2(d + 2);
    layer.hidden = (flags & 1) != 0;
    layer.foreground = !layer.hidden;
    layer.pivot = Vec3{readF4(d + 4), readF4(d + 8), readF4(d + 12)};
    size_t name = readS0(d + 16, size - 16, &layer.name);
    if (name == 0) return fail("the layer's name has no end");
    if (size - 16 - name >= 2) layer.parent = readU2(d + 16 + name);
    object_.layers.push_back(std::move(layer));
    place_.kind = LwoPlaceKind::Layer;
    place_.layer = uint32_t(object_.layers.size() - 1);
    place_.otherLayerFlags = uint16_t(flags & ~1u);
    run_ = PolygonRun{};
    layerPointMaps_.clear();
    return true;
}

bool LwoReader::readPoints(const unsigned char* d, size_t size) {
    if (size % 12) return fail("its size " + std::to_string(size) + " is not a whole number of points (12 bytes each)");
    Layer& layer = object_.layers[currentLayer()];
    size_t count = size / 12;
    if (layer.points.size() + count > kLwoIndexLimit) return fail("more points in one layer than LWO indices reach");
    place_.kind = LwoPlaceKind::Points;
    place_.layer = currentLayer();
    place_.begin = uint32_t(layer.points.size());
    // Floats come back from doubles bit for bit, signalling NaNs aside.
    plain_ = !decodeLwoPoints(d, count, &layer.points, decoding_);
    place_.end = uint32_t(layer.points.size());
    return true;
}

bool LwoReader::readPolygons(const unsigned char* d, size_t size) {
    if (size < 4) return fail("too short for a polygon type");
    uint32_t layerIndex = currentLayer();
    Layer& layer = object_.layers[layerIndex];
    uint32_t type = readU4(d);
    uint32_t begin = uint32_t(layer.polygons.size());
    bool shortestIndices = true;
    std::string fault;
    if (!decodeLwoPolygons(d, size, type, uint32_t(layer.points.size()), &layer.polygons, decoding_, &shortestIndices,
                           &fault))
        return fail(fault);
    plain_ = shortestIndices;
    place_.kind = LwoPlaceKind::Polygons;
    place_.layer = layerIndex;
    place_.type = type;
    place_.begin = begin;
    place_.end = uint32_t(layer.polygons.size());
    run_ = PolygonRun{layerIndex, begin, place_.end, {}, {}};
    return true;
}

bool LwoReader::readPolygonTags(const unsigned char* d, size_t size) {
    if (size < 4) return fail("too short for a tag type");
    uint32_t layerIndex = currentLayer();
    Layer& layer = object_.layers[layerIndex];
    uint32_t type = readU4(d);
    bool hasRun = run_.layer == layerIndex;
    uint32_t count = hasRun ? run_.end - run_.begin : 0;
    std::string fault;
    bool inWriterOrder = false;
    if (!readLwoPolygonTags(d, size, type, run_.begin, count, tags_, &layer.polygons, decoding_, &inWriterOrder,
                            &fault))
        return fail(fault);
    place_.kind = LwoPlaceKind::PolygonTags;
    place_.layer = layerIndex;
    place_.type = type;
    place_.begin = hasRun ? run_.begin : 0;
    place_.end = hasRun ? run_.end : 0;
    place_.firstOfItsKind = run_.tagTypes.insert(type).second;
    // The pairs as the writer gives them are what it would write, while no
    // other chunk tags the run's polygons with that type (finishPlaces).
    plain_ = hasRun && place_.firstOfItsKind && inWriterOrder;
    return true;
}

bool LwoReader::readMap(const unsigned char* d, size_t size, bool perCorner) {
    if (size < 8) return fail("too short for a map's type, dimension and name");
    uint32_t layerIndex = currentLayer();
    const Layer& layer = object_.layers[layerIndex];
    uint32_t type = readU4(d);
    uint16_t dimension = readU2(d + 4);
    if ((dimension == 0 && type != kIdPICK) || dimension > 4)
        return fail("map dimension " + std::to_string(dimension) + " (maps hold 1 to 4 values; selection sets 0)");
    std::string mapName;
    size_t nameSize = readS0(d + 6, size - 6, &mapName);
    if (nameSize == 0) return fail("the map's name has no end");
    bool hasRun = run_.layer == layerIndex;
    uint32_t polygons = perCorner && hasRun ? run_.end - run_.begin : 0;
    uint32_t points = uint32_t(layer.points.size());
    size_t first = 6 + nameSize;
    size_t entry = 2 + size_t(dimension) * 4 + (perCorner ? 2 : 0);
    // The object holds maps of one to three values whose corner values sit
    // on their polygons' points; other maps (colours with alpha, selection
    // sets) stay in the file's bytes.
    std::string mapKey = vertexMapKey(type, mapName);
    size_t known = mapKeys_.find(mapKey);
    VertexMap* map = known == NameIndex::kNone ? nullptr : &object_.vertexMaps[known];
    bool modelled = dimension >= 1 && dimension <= 3 && (!map || map->dimension == dimension);
    bool onTheirPolygons = true, inWriterOrder = false;
    std::string fault;
    if (!checkLwoMapEntries(d, size, first, dimension, perCorner, points, layer, run_.begin, polygons, decoding_,
                            &onTheirPolygons, &inWriterOrder, &fault, &rangeStarts_))
        return fail(fault);
    modelled = modelled && onTheirPolygons;
    if (modelled) {
        if (!map) {
            mapKeys_.add(mapKey, object_.vertexMaps.size());
            object_.vertexMaps.push_back(VertexMap{type, mapName, dimension, {}, {}});
            map = &object_.vertexMaps.back();
        }
        // The entries were checked: each is whole and names a point (and a
        // polygon) there is.
        bool filled = !perCorner && inWriterOrder && fillPointValues(*map, layerIndex, points, d, size, dimension);
        if (!filled && perCorner) map->cornerValues.reserveLayer(layerIndex, layer.polygons.size(), (size - first) / entry);
        if (!filled && !perCorner) map->pointValues.reserveLayer(layerIndex, points, (size - first) / entry);
        for (size_t at = first; at < size && !filled;) {
            uint32_t point, polygon = 0;
            at += readVx(d + at, size - at, &point);
            if (perCorner) at += readVx(d + at, size - at, &polygon);
            Float3 value{};
            for (uint16_t k = 0; k < dimension; ++k) value[k] = readF4(d + at + 4 * k);
            if (perCorner) map->cornerValues[CornerRef{layerIndex, point, run_.begin + polygon}] = value;
            else map->pointValues[PointRef{layerIndex, point}] = value;
            at += size_t(dimension) * 4;
        }
    }
    place_.layer = layerIndex;
    place_.type = type;
    place_.dimension = dimension;
    place_.name = mapName;
    if (!modelled) {
        place_.kind = LwoPlaceKind::KeptMap;
        place_.begin = perCorner && hasRun ? run_.begin : 0;
        return true;
    }
    place_.kind = perCorner ? LwoPlaceKind::CornerMap : LwoPlaceKind::PointMap;
    if (perCorner) {
        place_.begin = hasRun ? run_.begin : 0;
        place_.end = hasRun ? run_.end : 0;
        place_.firstOfItsKind = run_.maps.emplace(type, mapName).second;
    }
    else {
        place_.firstOfItsKind = layerPointMaps_.emplace(type, mapName).second;
        // The writer gives a map's values in the layer in point order: the
        // chunk holding them all that way, with the header the writer gives,
        // is what it would write (finishPlaces sees whether another chunk
        // adds values).
        LwoStream head(std::string_view(reinterpret_cast<const char*>(d), first));
        generateLwoHead(head, place_);
        head.finish();
        plain_ = place_.firstOfItsKind && inWriterOrder && head.matches();
    }
    return true;
}

// A VMAP's entries, checked and in rising point order, given to the map's
// layer on the file threads, a part of its points each; false (nothing
// done) for values on fewer than half the layer's points, which the table
// keeps otherwise.
bool LwoReader::fillPointValues(VertexMap& map, uint32_t layer, uint32_t points, const unsigned char* d, size_t size,
                                uint16_t dimension) {
    constexpr uint32_t kPart = PointValueTable::kFillPart;
    const size_t values = size_t(dimension) * 4;
    // Where the entries of each part's points start: past the last entry for
    // a part without any.
    std::vector<size_t> cursor((size_t(points) + kPart - 1) / kPart, size);
    size_t count = findLwoPointParts(d, size, dimension, rangeStarts_, kPart, &cursor, decoding_);
    if (count * 2 < points) return false;
    map.pointValues.fillLayer(
        layer, points,
        [&](uint32_t point, Float3& value) {
            size_t& at = cursor[point / kPart];
            uint32_t named;
            size_t used = at < size ? readVx(d + at, size - at, &named) : 0;
            if (used == 0 || named != point) return false;
            value = Float3{};
            for (uint16_t k = 0; k < dimension; ++k) value[k] = readF4(d + at + used + 4 * k);
            at += used + values;
            return true;
        },
        [&](size_t parts, const std::function<void(size_t)>& work) { forEachOnFileThreads(threads_, parts, work); });
    return true;
}

bool LwoReader::readTags(const unsigned char* d, size_t size) {
    place_.kind = LwoPlaceKind::Tags;
    place_.begin = uint32_t(tags_.texts.size());
    for (size_t at = 0; at < size;) {
        std::string text;
        size_t used = readS0(d + at, size - at, &text);
        if (used == 0) return fail("text " + std::to_string(tags_.texts.size()) + " has no end");
        if (tags_.texts.size() > 0xFFFF) return fail("more texts than PTAG's indices reach");
        tags_.add(text);
        at += used;
    }
    place_.end = uint32_t(tags_.texts.size());
    return true;
}

bool LwoReader::readSurface(const unsigned char* d, size_t size) {
    Surface surface;
    std::optional<LwoImageBlock> image;
    std::string source;
    size_t at = readS0(d, size, &surface.name);
    size_t sourceSize = at ? readS0(d + at, size - at, &source) : 0;
    if (at == 0 || sourceSize == 0) return fail("the surface's name or source has no end");
    at += sourceSize;
    while (at < size) {
        size_t subAt = size_t(d - data_) + at;
        if (size - at < 6) return fail("sub-chunk at byte " + std::to_string(subAt) + " is truncated");
        uint32_t id = readU4(d + at);
        size_t length = readU2(d + at + 4);
        if (length > size - at - 6)
            return fail("sub-chunk " + lwoIdText(id) + " at byte " + std::to_string(subAt) + ": its size " +
                        std::to_string(length) + " runs past the end of the SURF");
        const unsigned char* sub = d + at + 6;
        if (id == kIdSMAN) {
            if (length < 4) return fail("sub-chunk SMAN at byte " + std::to_string(subAt) + " is too short");
            surface.smoothingAngle = readF4(sub);
        }
        else if (id == kTypeNORM) {
            std::string map;
            if (readS0(sub, length, &map) == 0)
                return fail("sub-chunk NORM at byte " + std::to_string(subAt) + ": the map's name has no end");
            surface.normalMap = map;
        }
        else readLwoSurfaceSubChunk(id, sub, length, &surface.material, &image);
        at += std::min(6 + length + (length & 1), size - at);
    }
    place_.name = surface.name;
    // A second surface of a name: kept as it is.
    if (!surfaceNames_.add(surface.name, object_.surfaces.size())) return true;
    place_.kind = LwoPlaceKind::Surface;
    if (image) surfaceImages_.emplace_back(object_.surfaces.size(), std::move(*image));
    object_.surfaces.push_back(std::move(surface));
    return true;
}

// A CLIP stays the file's bytes; its still image's path is what the
// surfaces' image blocks name.
void LwoReader::readClip(const unsigned char* d, size_t size) {
    uint32_t index = 0;
    std::string path;
    if (readLwoClip(d, size, &index, &path)) clips_.emplace(index, std::move(path));
}

void LwoReader::resolveImages() {
    for (auto& [surface, block] : surfaceImages_) {
        auto clip = clips_.find(block.clip);
        if (clip == clips_.end()) continue;
        SurfaceImage image;
        image.path = clip->second;
        image.resolved = resolveNamedPath(image.path, name_);
        image.uvMap = std::move(block.uvMap);
        object_.surfaces[surface].material.colorImage = std::move(image);
    }
}

// Each modelled chunk generated from the object as read: its digest, and the
// file's bytes kept only where they differ from what was generated.
void LwoReader::finishPlaces() {
    const std::string* known = nullptr;
    for (const Layer& layer : object_.layers)
        for (const Polygon& polygon : layer.polygons) {
            // A polygon without a SURF tag is on the host's default surface,
            // which the object holds under the empty name.
            if (known && polygon.surface == *known) continue;
            known = &polygon.surface;
            if (surfaceNames_.add(polygon.surface, object_.surfaces.size())) {
                object_.surfaces.push_back(Surface{polygon.surface, 0, std::nullopt, {}});
                memory_.impliedSurfaces.push_back(polygon.surface);
            }
        }
    std::string kept;
    memory_.tags = tags_.texts;
    const ObjectNames names(object_);
    // Every chunk is generated again on a file thread of its own, but the
    // large ones, each generated in pieces on all of them after; only the
    // keeping of the bytes that differ goes in order.
    std::vector<char> keeps(memory_.places.size(), 0);
    // A point map chunk is its map's values only if no other chunk gives
    // the map values in its layer.
    // Likewise a PTAG chunk of the texts of its type on its polygons.
    std::map<std::tuple<LwoPlaceKind, uint32_t, uint32_t, uint32_t, std::string>, size_t> valueChunks;
    auto valuesOf = [](const LwoPlace& place) {
        bool tags = place.kind == LwoPlaceKind::PolygonTags;
        return std::make_tuple(place.kind, place.layer, tags ? place.begin : 0, place.type,
                               tags ? std::string() : place.name);
    };
    auto givesValues = [](const LwoPlace& place) {
        return place.kind == LwoPlaceKind::PointMap || place.kind == LwoPlaceKind::PolygonTags;
    };
    for (const LwoPlace& place : memory_.places)
        if (givesValues(place)) ++valueChunks[valuesOf(place)];
    for (size_t k = 0; k < memory_.places.size(); ++k)
        if (givesValues(memory_.places[k]) && valueChunks[valuesOf(memory_.places[k])] > 1) plainPlaces_[k] = false;
    std::vector<char> inPieces(memory_.places.size(), 0);
    for (size_t k = 0; k < memory_.places.size(); ++k)
        inPieces[k] = !plainPlaces_[k] && lwoGeneratedInPieces(memory_.places[k], object_, names, pieces_);
    auto generate = [&](size_t k) {
        LwoPlace& place = memory_.places[k];
        std::string_view whole = bytes_.substr(place.keptOffset, place.keptSize);
        bool keep = place.kind == LwoPlaceKind::Kept || place.kind == LwoPlaceKind::KeptMap ||
                    place.kind == LwoPlaceKind::Surface;
        if (!keep || place.kind == LwoPlaceKind::Surface) {
            size_t size = readU4(reinterpret_cast<const unsigned char*>(whole.data()) + 4);
            bool same = true;
            if (plainPlaces_[k]) {
                // Already known to be what would be generated: only its digest.
                LwoStream out;
                out.bytes(whole.data() + 8, size);
                out.finish();
                place.digest = out.digest();
            } else {
                LwoStream out(whole.substr(8, size));
                streamLwoData(out, place, object_, names, tags_, whole, inPieces[k] ? pieces_ : LwoPieces{});
                out.finish();
                place.digest = out.digest();
                same = out.matches();
            }
            bool padded = whole.size() == 8 + size + (size & 1) && ((size & 1) == 0 || whole.back() == 0);
            keep = keep || !same || !padded;
        }
        keeps[k] = keep;
    };
    forEachOnFileThreads(threads_, memory_.places.size(), [&](size_t k) {
        if (!inPieces[k]) generate(k);
    });
    for (size_t k = 0; k < memory_.places.size(); ++k)
        if (inPieces[k]) generate(k);
    for (size_t k = 0; k < memory_.places.size(); ++k) {
        LwoPlace& place = memory_.places[k];
        if (keeps[k]) {
            std::string_view whole = bytes_.substr(place.keptOffset, place.keptSize);
            place.keptOffset = kept.size();
            kept.append(whole);
        }
        else place.keptOffset = place.keptSize = 0;
    }
    memory_.kept = std::move(kept);
    memory_.layerCount = object_.layers.size();
    for (const Layer& layer : object_.layers) {
        memory_.layerPoints.push_back(uint32_t(layer.points.size()));
        memory_.layerPolygons.push_back(uint32_t(layer.polygons.size()));
    }
}

}  // namespace

namespace {

constexpr uint32_t kTypeRGBA = makeTypeId('R', 'G', 'B', 'A');

bool isFourValueColour(const LwoPlace& place) {
    return place.kind == LwoPlaceKind::KeptMap && place.type == kTypeRGBA && place.dimension == 4;
}

}  // namespace

std::vector<std::string> LwoMemory::valuesOnlyItsFormatHolds(bool fourValueColoursCarried) const {
    std::vector<std::string> maps;
    std::set<std::pair<uint32_t, std::string>> named;
    for (const LwoPlace& place : places)
        if (place.kind == LwoPlaceKind::KeptMap && !(fourValueColoursCarried && isFourValueColour(place)) &&
            named.emplace(place.type, place.name).second) {
            std::string type = lwoIdText(place.type);
            while (!type.empty() && type.back() == ' ') type.pop_back();
            maps.push_back(type + " map \"" + place.name + "\"");
        }
    return maps;
}

std::vector<FormatMemory::FourValueColour> LwoMemory::fourValueColours(const Object& object) const {
    std::vector<FourValueColour> colours;
    if (object.layers.size() != layerCount) return colours;
    for (size_t l = 0; l < layerCount; ++l)
        if (object.layers[l].points.size() != layerPoints[l] || object.layers[l].polygons.size() != layerPolygons[l])
            return colours;
    for (const LwoPlace& place : places) {
        if (!isFourValueColour(place) || place.layer >= layerCount) continue;
        auto known = std::find_if(colours.begin(), colours.end(),
                                  [&](const FourValueColour& c) { return c.colour.name == place.name; });
        if (known == colours.end()) {
            colours.push_back({VertexMap{kTypeRGBA, place.name, 3, {}, {}}, VertexMap{kTypeRGBA, place.name, 1, {}, {}}});
            known = colours.end() - 1;
        }
        // The chunk was read whole once: its entries fit, and a corner's
        // polygon is in its run.
        std::string_view bytes = keptBytes(place);
        const unsigned char* d = reinterpret_cast<const unsigned char*>(bytes.data()) + 8;
        size_t size = std::min<size_t>(readU4(d - 4), bytes.size() - 8);
        std::string name;
        size_t at = 6 + readS0(d + 6, size - 6, &name);
        const bool perCorner = place.id == kIdVMAD;
        const uint32_t layer = place.layer;
        while (at < size) {
            uint32_t point = 0, polygon = 0;
            size_t used = readVx(d + at, size - at, &point);
            if (used == 0) break;
            at += used;
            if (perCorner) {
                used = readVx(d + at, size - at, &polygon);
                if (used == 0) break;
                at += used;
            }
            if (size - at < 16) break;
            Float3 rgb{readF4(d + at), readF4(d + at + 4), readF4(d + at + 8)};
            Float3 alpha{readF4(d + at + 12), 0, 0};
            at += 16;
            if (perCorner) {
                CornerRef corner{layer, point, place.begin + polygon};
                known->colour.cornerValues[corner] = rgb;
                known->alpha.cornerValues[corner] = alpha;
            } else {
                known->colour.pointValues[PointRef{layer, point}] = rgb;
                known->alpha.pointValues[PointRef{layer, point}] = alpha;
            }
        }
    }
    return colours;
}

bool looksLikeLwo2(std::string_view head) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(head.data());
    return head.size() >= 12 && readU4(d) == kIdFORM && readU4(d + 8) == kIdLWO2;
}

bool loadLwo(const std::string& name, std::string_view bytes, const ObjectFileOptions& options, Object* object,
             std::string* error) {
    Object read;
    read.layers.clear();
    auto memory = std::make_shared<LwoMemory>();
    LwoReader reader(name, bytes, &read, memory.get(), options);
    if (!reader.read(error)) return false;
    read.name = name == "-" ? "Unnamed" : std::filesystem::path(name).stem().string();
    read.formatMemory = std::move(memory);
    *object = std::move(read);
    return true;
}

bool loadLwoFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (error) *error = "cannot open \"" + path + "\": " + systemReason(errno);
        return false;
    }
    {
        // Mapped, the file is read in place by every thread.
        MappedFile mapped(file);
        if (!mapped.bytes().empty()) {
            bool loaded = loadLwo(path, mapped.bytes(), options, object, error);
            std::fclose(file);
            return loaded;
        }
    }
    std::string bytes;
    std::error_code unknown;
    uintmax_t expected = std::filesystem::file_size(path, unknown);
    if (!unknown && expected < (uintmax_t(1) << 32)) bytes.reserve(size_t(expected));
    char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        if (error) *error = "cannot read \"" + path + "\": " + systemReason(errno);
        return false;
    }
    return loadLwo(path, bytes, options, object, error);
}

}  // namespace modeler
