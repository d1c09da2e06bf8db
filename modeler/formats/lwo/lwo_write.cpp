// Writing LWO2. The chunks to write are planned first: those of the file the
// object was read from, in their order, with the chunks the object has
// gained since put where the host puts them; or, for an object from
// elsewhere, the chunks of a new file. Every chunk is then generated once to
// learn its size (and whether it still holds what the file had), and once
// more to be written: the FORM's size comes first, and nothing is written
// before the whole file is known to fit the format.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/materials.h"
#include "modeler/formats/lwo/lwo_chunks.h"
#include "modeler/formats/lwo/lwo_io.h"
#include "modeler/formats/lwo/lwo_pieces.h"
#include "modeler/formats/lwo/lwo_surface.h"
#include "modeler/object/shared_names.h"
#include "modeler/saving/save_calls.h"

namespace modeler {

namespace {

bool refuse(std::string* error, const std::string& reason) {
    if (error) *error = "cannot write the object as LWO: " + reason;
    return false;
}

bool holdsText(const std::string& text) { return text.find('\0') == std::string::npos; }

bool fitsFloat(double v) { return !std::isfinite(v) || std::fabs(v) <= double(FLT_MAX); }

// What of the polygon LWO2 cannot hold (after `which`, naming it), or
// nothing. `lastSurface`: the surface name last found to hold no NUL.
std::optional<std::string> polygonFault(const Polygon& polygon, const std::string** lastSurface) {
    if (polygon.points.size() > kLwoMostPolygonVertices)
        return " has " + std::to_string(polygon.points.size()) + " points; LWO polygons have at most 1023";
    if (polygon.flags > 0x3F) return ": LWO keeps six flag bits, not " + std::to_string(polygon.flags);
    if (!*lastSurface || polygon.surface != **lastSurface) {
        if (!holdsText(polygon.surface)) return std::string(": its surface name holds a NUL");
        *lastSurface = &polygon.surface;
    }
    for (const auto& [type, text] : polygon.tags)
        if (!holdsText(text)) return ": its " + lwoIdText(type) + " tag holds a NUL";
    return std::nullopt;
}

// The first i of [0, count) for which fails(i) (each range on a file thread
// with its own `State`), or count.
template <class State, class Fails>
size_t firstFailing(const ObjectFileOptions& options, size_t count, Fails fails) {
    const size_t per = options.chunkBytes ? options.chunkBytes : size_t(1) << 16;
    const size_t ranges = (count + per - 1) / per;
    std::vector<size_t> found(ranges, SIZE_MAX);
    forEachOnFileThreads(fileThreadCount(options), ranges, [&](size_t k) {
        State state{};
        for (size_t i = k * per; i < std::min(count, (k + 1) * per); ++i)
            if (fails(i, state)) {
                found[k] = i;
                return;
            }
    });
    for (size_t i : found)
        if (i != SIZE_MAX) return i;
    return count;
}

}  // namespace

bool checkLwo(const Object& object, const ObjectFileOptions& options, std::string* error) {
    for (size_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        std::string where = "layer " + std::to_string(l + 1);
        if (layer.points.size() > kLwoIndexLimit)
            return refuse(error, where + " has " + std::to_string(layer.points.size()) +
                                     " points; LWO indices reach 16777216 points per layer");
        if (layer.polygons.size() > kLwoIndexLimit)
            return refuse(error, where + " has " + std::to_string(layer.polygons.size()) +
                                     " polygons; LWO indices reach 16777216 polygons per layer");
        if (!holdsText(layer.name)) return refuse(error, where + ": its name holds a NUL");
        if (!fitsFloat(layer.pivot.x) || !fitsFloat(layer.pivot.y) || !fitsFloat(layer.pivot.z))
            return refuse(error, where + ": its pivot is past the range of a float");
        size_t point = firstFailing<int>(options, layer.points.size(), [&](size_t i, int&) {
            const Vec3& p = layer.points[i].position;
            return !fitsFloat(p.x) || !fitsFloat(p.y) || !fitsFloat(p.z);
        });
        if (point < layer.points.size())
            return refuse(error, where + ", point " + std::to_string(point) + ": past the range of a float");
        // Messages are made only for the polygon refused: a million
        // polygons are a million looks here, on every save.
        size_t polygon = firstFailing<const std::string*>(options, layer.polygons.size(),
                                                          [&](size_t i, const std::string*& lastSurface) {
            return polygonFault(layer.polygons[i], &lastSurface).has_value();
        });
        if (polygon < layer.polygons.size()) {
            const std::string* none = nullptr;
            return refuse(error, where + ", polygon " + std::to_string(polygon) +
                                     *polygonFault(layer.polygons[polygon], &none));
        }
    }
    for (const Surface& surface : object.surfaces) {
        if (!holdsText(surface.name)) return refuse(error, "a surface name holds a NUL");
        if (surface.normalMap && (!holdsText(*surface.normalMap) || surface.normalMap->size() > 0xFFF0))
            return refuse(error, "surface \"" + surface.name + "\": its normal map's name is too long or holds a NUL");
        // SMAN is a float: an angle past its range would be written as infinity.
        if (!fitsFloat(surface.smoothingAngle))
            return refuse(error, "surface \"" + surface.name + "\": its smoothing angle is past the range of a float");
    }
    for (const VertexMap& map : object.vertexMaps) {
        if (!holdsText(map.name)) return refuse(error, "a vertex map name holds a NUL");
        if (map.dimension < 1 || map.dimension > 3)
            return refuse(error, "vertex map \"" + map.name + "\" has dimension " + std::to_string(map.dimension));
    }
    return true;
}

namespace {

// Texts as the file had them, then every text the object uses beside them,
// in first use: surfaces, then polygons' surfaces and tags.
LwoTagTable tagTable(const Object& object, const LwoMemory* memory, const ObjectFileOptions& options) {
    LwoTagTable tags;
    if (memory)
        for (const std::string& text : memory->tags) tags.add(text);
    const std::string* last = nullptr;  // neighbours mostly share their texts
    auto use = [&](const std::string& text) {
        if (last && text == *last) return;
        last = &text;
        if (tags.find(text) == UINT32_MAX) tags.add(text);
    };
    // A new surface's name goes in too; the file's own surfaces have their
    // TAGS as the file had them.
    std::set<std::string> fromFile;
    if (memory) {
        fromFile.insert(memory->impliedSurfaces.begin(), memory->impliedSurfaces.end());
        for (const LwoPlace& place : memory->places)
            if (place.kind == LwoPlaceKind::Surface) fromFile.insert(place.name);
    }
    for (const Surface& surface : object.surfaces)
        if (!fromFile.count(surface.name) && !surface.name.empty()) use(surface.name);
    // Each range of polygons lists its texts in first use on a file thread;
    // the lists, taken in order, give the texts in first use.
    const size_t per = options.chunkBytes ? options.chunkBytes : size_t(1) << 16;
    for (const Layer& layer : object.layers) {
        const size_t count = layer.polygons.size();
        std::vector<std::vector<const std::string*>> used((count + per - 1) / per);
        forEachOnFileThreads(fileThreadCount(options), used.size(), [&](size_t k) {
            std::unordered_set<std::string_view> seen;
            const std::string* lastHere = nullptr;
            auto useHere = [&](const std::string& text) {
                if (lastHere && text == *lastHere) return;
                lastHere = &text;
                if (seen.insert(text).second) used[k].push_back(&text);
            };
            for (size_t i = k * per; i < std::min(count, (k + 1) * per); ++i) {
                const Polygon polygon = layer.polygons[i];
                if (!polygon.surface.empty()) useHere(polygon.surface);
                for (const auto& [type, text] : polygon.tags) useHere(text);
            }
        });
        for (const std::vector<const std::string*>& texts : used)
            for (const std::string* text : texts) use(*text);
    }
    return tags;
}

LwoPlace newPlace(LwoPlaceKind kind, uint32_t id, uint32_t layer) {
    LwoPlace place;
    place.kind = kind;
    place.id = id;
    place.layer = layer;
    return place;
}

// PTAG types the polygons of [begin, end) carry: SURF first, then by type.
std::vector<uint32_t> tagTypesOf(const Layer& layer, uint32_t begin, uint32_t end, const ObjectFileOptions& options) {
    // Each range of polygons on a file thread of its own.
    struct Found {
        std::set<uint32_t> types;
        bool surfaces = false;
    };
    const size_t per = options.chunkBytes ? options.chunkBytes : size_t(1) << 16;
    const size_t count = end - begin;
    std::vector<Found> found((count + per - 1) / per);
    forEachOnFileThreads(fileThreadCount(options), found.size(), [&](size_t k) {
        Found& mine = found[k];
        for (size_t i = begin + k * per; i < begin + std::min(count, (k + 1) * per); ++i) {
            const Polygon polygon = layer.polygons[i];
            mine.surfaces = mine.surfaces || !polygon.surface.empty();
            for (const auto& [type, text] : polygon.tags) mine.types.insert(type);
        }
    });
    std::set<uint32_t> types;
    bool surfaces = false;
    for (const Found& range : found) {
        surfaces = surfaces || range.surfaces;
        types.insert(range.types.begin(), range.types.end());
    }
    std::vector<uint32_t> list;
    if (surfaces) list.push_back(kLwoSurfaceTag);
    types.erase(kLwoSurfaceTag);
    list.insert(list.end(), types.begin(), types.end());
    return list;
}

// Which layers hold point values, and which polygon runs corner values, of
// each map: runs are numbered by their place in `runs` (layer, begin).
struct MapUse {
    std::vector<std::vector<bool>> pointLayers;  // [map][layer]
    std::vector<std::set<size_t>> cornerRuns;    // [map] -> run numbers
};

struct Run {
    uint32_t layer, begin, end;
};

// A run has a map's corner values when one of its corners has one: the
// scan stops at the first, so a map that fills the run costs one look.
MapUse mapUse(const Object& object, const std::vector<Run>& runs) {
    MapUse use;
    for (const VertexMap& map : object.vertexMaps) {
        std::vector<bool> layers(object.layers.size(), false);
        // The walk stops once every layer has one: a map of the one layer
        // of most objects costs a look.
        size_t left = layers.size();
        for (auto at = map.pointValues.begin(); left > 0 && at != map.pointValues.end(); ++at) {
            const PointRef ref = at->first;  // a copy: the element `->` gives lives to the end of the line
            if (ref.layer < layers.size() && !layers[ref.layer] && ref.point < object.layers[ref.layer].points.size()) {
                layers[ref.layer] = true;
                --left;
            }
        }
        use.pointLayers.push_back(std::move(layers));
        std::set<size_t> found;
        for (size_t r = 0; r < runs.size() && !map.cornerValues.empty(); ++r) {
            const PolygonTable& polygons = object.layers[runs[r].layer].polygons;
            bool has = false;
            for (uint32_t i = runs[r].begin; i < runs[r].end && !has; ++i)
                for (uint32_t point : polygons[i].points)
                    if (map.cornerValues.count(CornerRef{runs[r].layer, point, i})) {
                        has = true;
                        break;
                    }
            if (has) found.insert(r);
        }
        use.cornerRuns.push_back(std::move(found));
    }
    return use;
}

// The host reads texture maps of two values (u, v): a map of three (OBJ's
// u v w) is written with two.
uint16_t writtenDimension(const VertexMap& map) {
    return uint16_t(map.type == kTypeTXUV && map.dimension == 3 ? 2 : map.dimension);
}

LwoPlace mapPlace(const VertexMap& map, LwoPlaceKind kind, uint32_t layer) {
    LwoPlace place = newPlace(kind, kind == LwoPlaceKind::PointMap ? kIdVMAP : kIdVMAD, layer);
    place.type = map.type;
    place.dimension = writtenDimension(map);
    place.name = map.name;
    return place;
}

// A per-point map the object cannot hold still fits a layer whose points
// are the ones it was read with.
bool pointMapStillFits(const LwoPlace& place, const Object& object, const LwoMemory& memory) {
    return place.kind == LwoPlaceKind::KeptMap && place.id == kIdVMAP && memory.layerCount == object.layers.size() &&
           place.layer < object.layers.size() && object.layers[place.layer].points.size() == memory.layerPoints[place.layer];
}

// A CLIP for the colour image of each surface planned from `firstSurface`
// on: the file's own CLIP of that path where there is one, else a new one
// (numbered after the file's), put before those surfaces. Its path is named
// from the file written.
void planImageClips(const Object& object, const LwoMemory* memory, const std::string& outputPath, size_t firstSurface,
                    std::vector<LwoPlace>* plan) {
    std::vector<std::pair<uint32_t, std::string>> clips;  // index, path
    uint32_t highest = 0;
    if (memory)
        for (const LwoPlace& place : memory->places)
            if (place.kind == LwoPlaceKind::Kept && place.id == kIdCLIP && place.keptSize > 8) {
                std::string_view bytes = memory->keptBytes(place);
                uint32_t index = 0;
                std::string path;
                const unsigned char* d = reinterpret_cast<const unsigned char*>(bytes.data());
                if (readLwoClip(d + 8, std::min<size_t>(readU4(d + 4), bytes.size() - 8), &index, &path))
                    clips.emplace_back(index, path);
                highest = std::max(highest, index);
            }
    if (std::none_of(object.surfaces.begin(), object.surfaces.end(),
                     [](const Surface& surface) { return surface.material.colorImage.has_value(); }))
        return;
    const ObjectNames names(object);
    std::vector<LwoPlace> added;
    for (size_t k = firstSurface; k < plan->size(); ++k) {
        LwoPlace& surf = (*plan)[k];
        const Surface* surface = surf.kind == LwoPlaceKind::Surface ? names.surface(surf.name) : nullptr;
        if (!surface || !surface->material.colorImage) continue;
        const SurfaceImage& image = *surface->material.colorImage;
        std::string path = image.resolved.empty() || outputPath.empty() ? image.path
                                                                         : pathRelativeToFile(image.resolved, outputPath);
        if (path.size() > 0xFFF0 || !holdsText(path)) continue;
        auto known = std::find_if(clips.begin(), clips.end(), [&](const auto& clip) {
            return clip.second == image.path || clip.second == path;
        });
        if (known == clips.end()) {
            clips.emplace_back(++highest, path);
            known = clips.end() - 1;
            LwoPlace clip = newPlace(LwoPlaceKind::Clip, kIdCLIP, UINT32_MAX);
            clip.begin = highest;
            clip.name = path;
            added.push_back(clip);
        }
        surf.type = known->first;
    }
    plan->insert(plan->begin() + ptrdiff_t(firstSurface), added.begin(), added.end());
}

// A new file's chunks for the object; `kept` (chunks nobody models) go
// before the surfaces, the file's per-point maps that still fit after their
// layer's bounds.
// A SURF place for each surface of the object the plan does not write yet
// (those in *planned), but for the ones the file only implied (polygons
// named them, it had no SURF) while they still hold nothing of their own.
void planNewSurfaces(const Object& object, const LwoMemory* memory, const std::set<std::string>* planned,
                     std::vector<LwoPlace>* plan) {
    NameIndex implieds;
    if (memory)
        for (const std::string& name : memory->impliedSurfaces) implieds.add(name, 0);
    for (const Surface& surface : object.surfaces) {
        if (planned && planned->count(surface.name)) continue;
        bool implied = implieds.contains(surface.name);
        // The host's default surface (of polygons without a SURF tag) has
        // no name to be saved under.
        if (surface.name.empty() || (implied && surface.smoothingAngle == 0 && !surface.normalMap && surface.material.empty()))
            continue;
        LwoPlace surf = newPlace(LwoPlaceKind::Surface, kIdSURF, UINT32_MAX);
        surf.name = surface.name;
        plan->push_back(surf);
    }
}

std::vector<LwoPlace> freshPlan(const Object& object, const LwoTagTable& tags, const std::vector<const LwoPlace*>& kept,
                                const LwoMemory* memory, const ObjectFileOptions& options) {
    std::vector<LwoPlace> plan;
    LwoPlace tagsPlace = newPlace(LwoPlaceKind::Tags, kIdTAGS, UINT32_MAX);
    tagsPlace.end = uint32_t(tags.texts.size());
    plan.push_back(tagsPlace);
    std::set<uint16_t> numbers;
    for (const Layer& layer : object.layers) numbers.insert(layer.number);
    bool ownNumbers = numbers.size() == object.layers.size();
    std::vector<Run> runs;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const PolygonTable& polygons = object.layers[l].polygons;
        for (uint32_t begin = 0; begin < polygons.size();) {
            uint32_t end = begin + 1;
            while (end < polygons.size() && polygons[end].type == polygons[begin].type) ++end;
            runs.push_back(Run{l, begin, end});
            begin = end;
        }
    }
    MapUse use = mapUse(object, runs);
    // The file's point maps by layer, each layer's in file order.
    std::vector<std::vector<const LwoPlace*>> keptPointMaps(object.layers.size());
    if (memory)
        for (const LwoPlace& place : memory->places)
            if (place.layer < object.layers.size() && pointMapStillFits(place, object, *memory))
                keptPointMaps[place.layer].push_back(&place);
    size_t run = 0;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        LwoPlace layr = newPlace(LwoPlaceKind::Layer, kIdLAYR, l);
        if (!ownNumbers) layr.layerNumber = int32_t(l);
        plan.push_back(layr);
        LwoPlace points = newPlace(LwoPlaceKind::Points, kIdPNTS, l);
        points.end = uint32_t(layer.points.size());
        plan.push_back(points);
        plan.push_back(newPlace(LwoPlaceKind::Bounds, kIdBBOX, l));
        for (const LwoPlace* place : keptPointMaps[l]) plan.push_back(*place);
        for (size_t m = 0; m < object.vertexMaps.size(); ++m)
            if (use.pointLayers[m][l]) plan.push_back(mapPlace(object.vertexMaps[m], LwoPlaceKind::PointMap, l));
        for (; run < runs.size() && runs[run].layer == l; ++run) {
            LwoPlace pols = newPlace(LwoPlaceKind::Polygons, kIdPOLS, l);
            pols.begin = runs[run].begin;
            pols.end = runs[run].end;
            pols.type = layer.polygons[pols.begin].type ? layer.polygons[pols.begin].type : kTypeFACE;
            plan.push_back(pols);
            for (uint32_t type : tagTypesOf(layer, pols.begin, pols.end, options)) {
                LwoPlace ptag = newPlace(LwoPlaceKind::PolygonTags, kIdPTAG, l);
                ptag.begin = pols.begin;
                ptag.end = pols.end;
                ptag.type = type;
                plan.push_back(ptag);
            }
            for (size_t m = 0; m < object.vertexMaps.size(); ++m)
                if (use.cornerRuns[m].count(run)) {
                    LwoPlace vmad = mapPlace(object.vertexMaps[m], LwoPlaceKind::CornerMap, l);
                    vmad.begin = pols.begin;
                    vmad.end = pols.end;
                    plan.push_back(vmad);
                }
        }
    }
    for (const LwoPlace* place : kept) plan.push_back(*place);
    const size_t firstSurface = plan.size();
    planNewSurfaces(object, memory, nullptr, &plan);
    planImageClips(object, memory, options.outputPath, firstSurface, &plan);
    return plan;
}

// The file still describes the object's elements: same layers, same counts,
// and each POLS's polygons still of its type.
bool recordFits(const Object& object, const LwoMemory& memory, const ObjectFileOptions& options) {
    if (object.layers.size() != memory.layerCount) return false;
    for (size_t l = 0; l < object.layers.size(); ++l)
        if (object.layers[l].points.size() != memory.layerPoints[l] ||
            object.layers[l].polygons.size() != memory.layerPolygons[l])
            return false;
    for (const LwoPlace& place : memory.places)
        if (place.kind == LwoPlaceKind::Polygons) {
            const PolygonTable& polygons = object.layers[place.layer].polygons;
            size_t count = place.end - place.begin;
            if (firstFailing<int>(options, count, [&](size_t i, int&) {
                    return polygons[place.begin + i].type != place.type;
                }) < count)
                return false;
        }
    return true;
}

// The file's chunks, with what the object gained since: a new PTAG type or
// corner map after its polygons and their tags, a new point map after the
// layer's last point map (or its points and bounds), TAGS first when the
// file had none, new surfaces last.
std::vector<LwoPlace> keptPlan(const Object& object, const LwoMemory& memory, const LwoTagTable& tags,
                               const ObjectFileOptions& options) {
    const std::vector<LwoPlace>& places = memory.places;
    std::vector<std::vector<LwoPlace>> after(places.size());
    std::vector<Run> runs;
    std::vector<size_t> runGroupEnd;  // place after which the run's new chunks go
    std::vector<std::set<uint32_t>> runTagTypes;
    std::vector<std::set<std::pair<uint32_t, std::string>>> runMaps;
    std::vector<size_t> layerMapAnchor(object.layers.size(), SIZE_MAX);
    std::vector<std::set<std::pair<uint32_t, std::string>>> layerMaps(object.layers.size());
    size_t lastTags = SIZE_MAX;
    for (size_t k = 0; k < places.size(); ++k) {
        const LwoPlace& place = places[k];
        switch (place.kind) {
            case LwoPlaceKind::Polygons:
                runs.push_back(Run{place.layer, place.begin, place.end});
                runGroupEnd.push_back(k);
                runTagTypes.emplace_back();
                runMaps.emplace_back();
                break;
            case LwoPlaceKind::PolygonTags:
                if (!runs.empty() && runs.back().layer == place.layer) {
                    runTagTypes.back().insert(place.type);
                    if (runGroupEnd.back() == k - 1) runGroupEnd.back() = k;
                }
                break;
            case LwoPlaceKind::CornerMap:
                if (!runs.empty() && runs.back().layer == place.layer) runMaps.back().emplace(place.type, place.name);
                break;
            case LwoPlaceKind::Layer:
            case LwoPlaceKind::Points:
            case LwoPlaceKind::Bounds:
            case LwoPlaceKind::PointMap:
                if (place.layer < layerMapAnchor.size()) {
                    if (place.kind == LwoPlaceKind::PointMap || layerMaps[place.layer].empty())
                        layerMapAnchor[place.layer] = k;
                    if (place.kind == LwoPlaceKind::PointMap) layerMaps[place.layer].emplace(place.type, place.name);
                }
                break;
            case LwoPlaceKind::Tags: lastTags = k; break;
            default: break;
        }
    }
    MapUse use = mapUse(object, runs);
    for (size_t r = 0; r < runs.size(); ++r) {
        const Layer& layer = object.layers[runs[r].layer];
        std::vector<LwoPlace>& added = after[runGroupEnd[r]];
        for (uint32_t type : tagTypesOf(layer, runs[r].begin, runs[r].end, options))
            if (!runTagTypes[r].count(type)) {
                LwoPlace ptag = newPlace(LwoPlaceKind::PolygonTags, kIdPTAG, runs[r].layer);
                ptag.begin = runs[r].begin;
                ptag.end = runs[r].end;
                ptag.type = type;
                added.push_back(ptag);
            }
        for (size_t m = 0; m < object.vertexMaps.size(); ++m) {
            const VertexMap& map = object.vertexMaps[m];
            if (!use.cornerRuns[m].count(r) || runMaps[r].count({map.type, map.name})) continue;
            LwoPlace vmad = mapPlace(map, LwoPlaceKind::CornerMap, runs[r].layer);
            vmad.begin = runs[r].begin;
            vmad.end = runs[r].end;
            added.push_back(vmad);
        }
    }
    for (uint32_t l = 0; l < object.layers.size(); ++l)
        for (size_t m = 0; m < object.vertexMaps.size(); ++m) {
            const VertexMap& map = object.vertexMaps[m];
            if (!use.pointLayers[m][l] || layerMaps[l].count({map.type, map.name}) || layerMapAnchor[l] == SIZE_MAX)
                continue;
            after[layerMapAnchor[l]].push_back(mapPlace(map, LwoPlaceKind::PointMap, l));
        }

    std::vector<LwoPlace> plan;
    if (lastTags == SIZE_MAX && !tags.texts.empty()) {
        LwoPlace tagsPlace = newPlace(LwoPlaceKind::Tags, kIdTAGS, UINT32_MAX);
        tagsPlace.end = uint32_t(tags.texts.size());
        plan.push_back(tagsPlace);
    }
    std::set<std::string> surfaces;
    size_t planned = plan.size() + places.size();
    for (const std::vector<LwoPlace>& added : after) planned += added.size();
    plan.reserve(planned + object.surfaces.size());
    for (size_t k = 0; k < places.size(); ++k) {
        plan.push_back(places[k]);
        if (k == lastTags) plan.back().end = uint32_t(tags.texts.size());
        if (places[k].kind == LwoPlaceKind::Surface) surfaces.insert(places[k].name);
        for (LwoPlace& added : after[k]) plan.push_back(std::move(added));
    }
    const size_t firstNewSurface = plan.size();
    planNewSurfaces(object, &memory, &surfaces, &plan);
    planImageClips(object, &memory, options.outputPath, firstNewSurface, &plan);
    return plan;
}

struct Planned {
    const LwoPlace* place;
    enum { Kept, Generated, Dropped } how = Generated;
    uint64_t size = 0;      // of the whole chunk, with its pad byte
    // A kept chunk of odd size: the file's last, without its pad byte. It
    // gets one when a chunk is written after it.
    bool padKept = false;
    uint64_t dataSize = 0;  // of a generated chunk's data
    std::vector<std::string> blocks;  // a generated chunk's data, made once for both passes
    // A large chunk, generated in pieces once for its size and once more to
    // be written, rather than held whole.
    bool inPieces = false;
};

}  // namespace

bool saveLwo(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error) {
    if (!checkLwo(object, options, error)) return false;
    const LwoMemory* memory = dynamic_cast<const LwoMemory*>(object.formatMemory.get());
    bool fits = memory && recordFits(object, *memory, options);
    if (memory && !fits) {
        size_t dropped = 0;
        for (const LwoPlace& place : memory->places)
            dropped += place.kind == LwoPlaceKind::KeptMap && !pointMapStillFits(place, object, *memory);
        addFileNote(options, true,
                    "LWO: the object's layers, points or polygons changed since it was read: its chunks are written "
                    "anew" +
                        (dropped ? ", without the " + std::to_string(dropped) + " maps of the file the object cannot hold"
                                 : std::string()));
    }
    LwoTagTable tags = tagTable(object, memory, options);
    const ObjectNames names(object);
    if (tags.texts.size() > 0x10000) return refuse(error, "more than 65536 tag texts");
    std::vector<LwoPlace> plan;
    if (fits) plan = keptPlan(object, *memory, tags, options);
    else {
        std::vector<const LwoPlace*> kept;
        if (memory)
            for (const LwoPlace& place : memory->places)
                if (place.kind == LwoPlaceKind::Kept) kept.push_back(&place);
        plan = freshPlan(object, tags, kept, memory, options);
    }

    for (const VertexMap& map : object.vertexMaps) {
        if (writtenDimension(map) == map.dimension) continue;
        auto hasW = [](const auto& values) {
            return std::any_of(values.begin(), values.end(), [](const auto& entry) { return entry.second[2] != 0; });
        };
        bool writtenShort = std::any_of(plan.begin(), plan.end(), [&](const LwoPlace& place) {
            return (place.kind == LwoPlaceKind::PointMap || place.kind == LwoPlaceKind::CornerMap) &&
                   place.type == map.type && place.name == map.name && place.dimension < map.dimension;
        });
        if (writtenShort && (hasW(map.pointValues) || hasW(map.cornerValues)))
            addFileNote(options, true,
                        "LWO: texture map \"" + map.name + "\" is written with u and v, as the host reads them; "
                        "its third values (w) are left out");
    }

    auto keptBytes = [&](const LwoPlace& place) {
        return memory && place.keptSize ? memory->keptBytes(place) : std::string_view();
    };
    auto fromFile = [&](const LwoPlace& place) { return fits && (place.keptSize || place.digest); };

    const LwoPieces pieces{fileThreadCount(options), options.chunkBytes};
    // First pass: sizes, and which chunks still hold what the file had.
    std::vector<Planned> planned;
    planned.reserve(plan.size());
    std::vector<bool> pointsMoved(object.layers.size(), !fits);
    std::vector<size_t> order;
    for (size_t k = 0; k < plan.size(); ++k) order.push_back(k);
    std::stable_partition(order.begin(), order.end(), [&](size_t k) { return plan[k].kind == LwoPlaceKind::Points; });
    planned.resize(plan.size());
    uint64_t running = 4;
    std::set<std::tuple<LwoPlaceKind, uint32_t, uint32_t, uint32_t, std::string>> regenerated;
    for (size_t k : order) {
        const LwoPlace& place = plan[k];
        Planned& p = planned[k];
        p.place = &place;
        bool kept = place.kind == LwoPlaceKind::Kept || place.kind == LwoPlaceKind::KeptMap;
        if (kept || (place.kind == LwoPlaceKind::Bounds && fromFile(place) && !pointsMoved[place.layer])) {
            p.how = Planned::Kept;
            if (!place.keptSize) p.how = Planned::Generated;  // a canonical BBOX: generated gives the same
            else {
                p.size = place.keptSize;
                continue;
            }
        }
        if (place.kind == LwoPlaceKind::Surface && !names.surface(place.name)) {
            p.how = Planned::Dropped;
            continue;
        }
        p.inPieces = lwoGeneratedInPieces(place, object, names, pieces);
        LwoStream out = p.inPieces ? LwoStream() : LwoStream(&p.blocks);
        uint64_t values = streamLwoData(out, place, object, names, tags, keptBytes(place), pieces);
        out.finish();
        bool same = fromFile(place) && out.digest() == place.digest;
        if (place.kind == LwoPlaceKind::Points && !same && place.layer < pointsMoved.size())
            pointsMoved[place.layer] = true;
        bool map = place.kind == LwoPlaceKind::PointMap || place.kind == LwoPlaceKind::CornerMap ||
                   place.kind == LwoPlaceKind::PolygonTags;
        // A file may spread one map or tag type over several chunks: once the
        // first is generated anew it holds every value, and the later ones,
        // which would override them as the file had them, go.
        auto key = std::make_tuple(place.kind, place.layer, place.begin, place.type, place.name);
        if (map && place.firstOfItsKind && !same) regenerated.insert(key);
        if (map && !place.firstOfItsKind && regenerated.count(key)) {
            p.how = Planned::Dropped;
            p.blocks.clear();
            continue;
        }
        if (same && place.keptSize) {
            p.how = Planned::Kept;
            p.size = place.keptSize;
            p.blocks.clear();
        }
        else if (!same && map && values == 0 && place.firstOfItsKind) {
            p.how = Planned::Dropped;
            p.blocks.clear();
        }
        else {
            p.how = Planned::Generated;
            p.dataSize = out.size();
            p.size = 8 + out.size() + (out.size() & 1);
            if (out.size() > 0xFFFFFFFFull) return refuse(error, lwoIdText(place.id) + " would pass 4 GiB");
        }
        if (p.how != Planned::Dropped) running += p.size;
        if (running > 0xFFFFFFFFull) return refuse(error, "the file would pass 4 GiB");
    }
    for (size_t k = planned.size(), after = 0; k-- > 0;) {
        Planned& p = planned[k];
        if (p.how == Planned::Dropped) continue;
        if (p.how == Planned::Kept && (p.size & 1) && after > 0) {
            p.padKept = true;
            ++p.size;
        }
        ++after;
    }
    uint64_t total = 4;
    for (const Planned& p : planned)
        if (p.how != Planned::Dropped) total += p.size;
    if (total > 0xFFFFFFFFull) return refuse(error, "the file would pass 4 GiB");

    // Second pass: the bytes.
    LwoStream header(sink);
    header.u4(kIdFORM);
    header.u4(uint32_t(total));
    header.u4(kIdLWO2);
    header.finish();
    for (const Planned& p : planned) {
        if (p.how == Planned::Dropped) continue;
        if (p.how == Planned::Kept) {
            writeBytes(sink, keptBytes(*p.place));
            if (p.padKept) writeBytes(sink, std::string_view("\0", 1));
            continue;
        }
        LwoStream header(sink);
        header.u4(p.place->id);
        header.u4(uint32_t(p.dataSize));
        header.finish();
        if (p.inPieces) {
            LwoStream data(sink);
            streamLwoData(data, *p.place, object, names, tags, keptBytes(*p.place), pieces);
            data.finish();
        }
        for (const std::string& block : p.blocks) writeBytes(sink, block);
        if (p.dataSize & 1) writeBytes(sink, std::string_view("\0", 1));
    }
    if (fits) writeBytes(sink, memory->trailing);
    if (sink->failure) return refuse(error, systemReason(sink->failure));
    return true;
}

}  // namespace modeler
