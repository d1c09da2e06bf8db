// The whole "QX_UpdateVNorms" command on objects decoded from the fuzz input,
// through the stand-in Modeler with the built plug-in library loaded as the
// host loads it. For every object:
// - the activation returns 0, no mesh edit is left open, no host fault;
// - either it failed with the one message its case calls for and the object
//   is exactly as before, or it showed nothing and every corner of every
//   gathered polygon (the first 128 of each) holds a finite unit normal in
//   "QX_VNormals", every other value and all geometry, tags and selections
//   are as before, and the surfaces the gathered polygons use name the map
//   when they named none and the core library's setter is there;
// - a second update of the result writes the very same values.
// One run in four has a host call fail: the point scan (the update stops
// silently), the polygon scan after a few polygons (what was gathered is
// used) or every pntVPMap (nothing written, surfaces still named).
// The expectations are worked out here from the object itself, with the
// stand-in's polyNormal rule (Newell's vector; none when it is not finite or
// shorter than 1e-12).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <dlfcn.h>

#include "fuzz/fuzz_object_decoder.h"
#include "host/lw_types.h"
#include "modeler/host/modeler.h"
#include "modeler/object/geometry.h"
#include "modeler/system/dynamic_library.h"

namespace {

using modeler::CornerRef;
using modeler::Float3;
using modeler::HostMessage;
using modeler::MessageKind;
using modeler::Object;
using modeler::VertexMap;

constexpr const char* kServer = "QX_UpdateVNorms";
constexpr size_t kMaxWrittenCorners = 128;


[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "update fuzz finding: %s\n", what.c_str());
    std::abort();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const Float3& a, const Float3& b) { return std::memcmp(a.data(), b.data(), sizeof(Float3)) == 0; }

// Whether the stand-in host's polyNormal gives the polygon a normal.
bool hostHasNormal(const modeler::Layer& layer, const modeler::Polygon& polygon) {
    modeler::Vec3 normal;
    return modeler::newellNormal(layer, polygon, &normal);
}

bool isPolygonType(uint32_t type) { return type == kTypeFACE || type == kTypePTCH; }

struct Expectation {
    bool hostTooOld = false;
    bool noForegroundPolygons = false;
    bool notPolygons = false;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> corners;  // (layer, point, polygon) to be written
    std::set<size_t> surfacesUsed;                                // indices of surfaces gathered polygons use
};

// What the update should do when the polygon scan delivers at most
// `delivered` foreground polygons (then fails).
Expectation expect(const Object& object, size_t delivered = SIZE_MAX) {
    Expectation e;
    e.hostTooOld = object.hostMajor < 9 || (object.hostMajor == 9 && object.hostMinor < 5);
    size_t foregroundPolygons = 0;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const modeler::Layer& layer = object.layers[l];
        if (!layer.foreground) continue;
        for (uint32_t q = 0; q < layer.polygons.size(); ++q) {
            if (foregroundPolygons++ >= delivered) continue;
            const modeler::Polygon& polygon = layer.polygons[q];
            if (!isPolygonType(polygon.type)) e.notPolygons = true;
            if (!isPolygonType(polygon.type) || !hostHasNormal(layer, polygon)) continue;
            const modeler::Surface* surface = object.findSurface(polygon.surface);
            if (!surface) continue;
            e.surfacesUsed.insert(size_t(surface - object.surfaces.data()));
            for (size_t i = 0; i < polygon.points.size() && i < kMaxWrittenCorners; ++i)
                e.corners.insert({l, polygon.points[i], q});
        }
    }
    e.noForegroundPolygons = foregroundPolygons == 0;
    return e;
}

std::string messagesText(const std::vector<HostMessage>& messages) {
    std::string text;
    for (const HostMessage& m : messages) text += std::string(" [") + modeler::messageKindName(m.kind) + ": " + m.text + "]";
    return text.empty() ? " (none)" : text;
}

void expectOneMessage(const std::vector<HostMessage>& messages, MessageKind kind, const char* text) {
    if (messages.size() != 1 || messages[0].kind != kind || messages[0].text != text || messages[0].hasSecondLine)
        finding(std::string("expected the message \"") + text + "\", got" + messagesText(messages));
}

void compareGeometry(const Object& before, const Object& after) {
    if (before.layers.size() != after.layers.size()) finding("the layers changed");
    for (size_t l = 0; l < before.layers.size(); ++l) {
        const modeler::Layer& a = before.layers[l];
        const modeler::Layer& b = after.layers[l];
        if (a.points.size() != b.points.size() || a.polygons.size() != b.polygons.size() ||
            a.foreground != b.foreground)
            finding("layer " + std::to_string(l) + " changed its elements");
        for (size_t p = 0; p < a.points.size(); ++p) {
            const modeler::Vec3& x = a.points[p].position;
            const modeler::Vec3& y = b.points[p].position;
            if (!sameBits(x.x, y.x) || !sameBits(x.y, y.y) || !sameBits(x.z, y.z) ||
                a.points[p].selected != b.points[p].selected)
                finding("a point changed");
        }
        for (size_t q = 0; q < a.polygons.size(); ++q) {
            const modeler::Polygon& x = a.polygons[q];
            const modeler::Polygon& y = b.polygons[q];
            if (x.type != y.type || !std::ranges::equal(x.points, y.points) || x.surface != y.surface || x.selected != y.selected ||
                x.tags != y.tags)
                finding("a polygon changed (layer " + std::to_string(l) + ", polygon " + std::to_string(q) + ")");
        }
    }
}

template <class Values>
bool sameValues(const Values& a, const Values& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end() || !sameBits(it->second, value)) return false;
    }
    return true;
}

void compareUnchanged(const Object& before, const Object& after) {
    compareGeometry(before, after);
    if (before.vertexMaps.size() != after.vertexMaps.size()) finding("a vertex map appeared");
    for (size_t m = 0; m < before.vertexMaps.size(); ++m) {
        const VertexMap& a = before.vertexMaps[m];
        const VertexMap& b = after.vertexMaps[m];
        if (a.type != b.type || a.name != b.name || !sameValues(a.pointValues, b.pointValues) ||
            !sameValues(a.cornerValues, b.cornerValues))
            finding("the vertex map \"" + a.name + "\" changed");
    }
    for (size_t s = 0; s < before.surfaces.size(); ++s)
        if (before.surfaces[s].normalMap != after.surfaces[s].normalMap) finding("a surface's normal map changed");
}

void checkSurfaces(const Object& before, const Object& after, const Expectation& e);

void checkWritten(const Object& before, const Object& after, const Expectation& e) {
    compareGeometry(before, after);
    const VertexMap* oldMap = before.findVertexMap(kTypeNORM, fuzzing::kNormalMapName);
    const VertexMap* map = after.findVertexMap(kTypeNORM, fuzzing::kNormalMapName);
    if (!map) finding("the update succeeded but wrote no map");
    for (const auto& [l, p, q] : e.corners) {
        auto it = map->cornerValues.find(CornerRef{l, p, q});
        if (it == map->cornerValues.end())
            finding("corner (layer " + std::to_string(l) + ", point " + std::to_string(p) + ", polygon " +
                    std::to_string(q) + ") was not written");
        const Float3& v = it->second;
        double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || std::fabs(length - 1.0) > 1e-3) {
            char text[160];
            std::snprintf(text, sizeof text, "corner (%u, %u, %u) holds (%g, %g, %g), not a unit normal", l, p, q,
                          double(v[0]), double(v[1]), double(v[2]));
            finding(text);
        }
    }
    // Everything else in the map is as it was.
    for (const auto& [key, value] : map->cornerValues) {
        if (e.corners.count({key.layer, key.point, key.polygon})) continue;
        const Float3* old = nullptr;
        if (oldMap) {
            auto it = oldMap->cornerValues.find(key);
            if (it != oldMap->cornerValues.end()) old = &it->second;
        }
        if (!old || !sameBits(*old, value)) finding("a corner the update does not own was written");
    }
    if (oldMap) {
        for (const auto& [key, value] : oldMap->cornerValues)
            if (!map->cornerValues.count(key)) finding("a corner value was removed");
        if (!sameValues(oldMap->pointValues, map->pointValues)) finding("point values changed");
    } else if (!map->pointValues.empty()) {
        finding("point values were written");
    }
    for (const VertexMap& other : after.vertexMaps) {
        if (&other == map) continue;
        const VertexMap* old = before.findVertexMap(other.type, other.name);
        if (!old || !sameValues(old->cornerValues, other.cornerValues) || !sameValues(old->pointValues, other.pointValues))
            finding("another vertex map changed");
    }
    checkSurfaces(before, after, e);
}

// Surfaces: the used ones that named no map name this one, when the setter is there.
void checkSurfaces(const Object& before, const Object& after, const Expectation& e) {
    bool setter = before.coreLibrary;
    for (size_t s = 0; s < before.surfaces.size(); ++s) {
        const auto& old = before.surfaces[s].normalMap;
        const auto& now = after.surfaces[s].normalMap;
        bool named = setter && !old && e.surfacesUsed.count(s);
        if (named ? now != std::optional<std::string>(fuzzing::kNormalMapName) : now != old)
            finding("surface " + before.surfaces[s].name + " has the wrong normal map");
    }
}

struct Run {
    int32_t result = -1;
    Object object;
    std::vector<HostMessage> messages;
};

size_t foregroundPoints(const Object& object) {
    size_t count = 0;
    for (const modeler::Layer& layer : object.layers) count += layer.foreground ? layer.points.size() : 0;
    return count;
}

// A host call that fails in this run, chosen from a hash of the whole input
// so that the object's decoding stays as it was: most runs have none.
struct HostFault {
    enum Kind { None, PointScan, PolyScan, PntVPMap } kind = None;
    int32_t after = 0;  // elements the failing scan delivers first
};

HostFault hostFault(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    HostFault fault;
    switch (hash % 16) {
    case 0: fault.kind = HostFault::PointScan; break;
    case 1: case 2: fault.kind = HostFault::PolyScan; break;
    case 3: fault.kind = HostFault::PntVPMap; break;
    default: break;
    }
    fault.after = int32_t(hash >> 4) % 64;
    return fault;
}

Run runUpdate(const Object& object, modeler::IdScheme scheme, HostFault fault = {}) {
    modeler::HostOptions options;
    options.idScheme = scheme;
    options.faults.scanErrorAfter = fault.after;
    if (fault.kind == HostFault::PointScan) options.faults.pointScanError = kEditBadLayer;
    if (fault.kind == HostFault::PolyScan) options.faults.polyScanError = kEditBadLayer;
    options.faults.pntVPMapFails = fault.kind == HostFault::PntVPMap;
    modeler::Modeler host(object, options);
    std::string error;
    if (!host.loadPlugin(modeler::pluginBesideExecutable(), &error)) finding("the plug-in does not load: " + error);
    Run run;
    run.result = host.activate(kServer);
    if (host.editOpen()) finding("a mesh edit is open after the command");
    if (!host.hostFaults().empty()) finding("host fault: " + host.hostFaults().front());
    run.object = host.object();
    run.messages = host.messages();
    return run;
}

// How the objects fared, printed at exit when QX_FUZZ_STATS is set (e.g. to
// see what a corpus covers: QX_FUZZ_STATS=1 fuzz_update -runs=0 CORPUS).
struct Outcomes {
    long tooOld = 0, noForeground = 0, failedPointScan = 0, notPolygons = 0, noValid = 0, failedWrites = 0;
    long written = 0, corners = 0;
    ~Outcomes() {
        if (!std::getenv("QX_FUZZ_STATS")) return;
        std::fprintf(stderr,
                     "outcomes: host too old %ld, no foreground polygons %ld, failed point scan %ld, not polygons %ld, "
                     "no valid polygons %ld, every write failed %ld, written %ld (%ld corners)\n",
                     tooOld, noForeground, failedPointScan, notPolygons, noValid, failedWrites, written, corners);
    }
};
Outcomes outcomes;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Kept loaded for the whole run: each Modeler opens and closes the
    // library, and libFuzzer must not see the coverage counters of an
    // unloaded library go away.
    const std::string plugin = modeler::pluginBesideExecutable();
    if (!dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL)) finding("cannot load " + plugin + ": " + dlerror());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::DecodedObject decoded = fuzzing::decodeObject(data, size);
    const Object& before = decoded.object;
    HostFault fault = hostFault(data, size);
    // A polygon scan that fails delivers its first polygons, and the update
    // uses what it gathered from them.
    Expectation e = expect(before, fault.kind == HostFault::PolyScan ? size_t(fault.after) : SIZE_MAX);
    if (fault.kind == HostFault::PolyScan) e.noForegroundPolygons = expect(before).noForegroundPolygons;

    Run run = runUpdate(before, decoded.idScheme, fault);
    if (run.result != 0) finding("the activation returned " + std::to_string(run.result));

    if (e.hostTooOld) {
        ++outcomes.tooOld;
        expectOneMessage(run.messages, MessageKind::Error, "QX Shadeloom requires LightWave version 9.5 or newer");
        compareUnchanged(before, run.object);
        return 0;
    }
    if (e.noForegroundPolygons) {
        ++outcomes.noForeground;
        expectOneMessage(run.messages, MessageKind::Info, "No polygons found in FG layer(s)");
        compareUnchanged(before, run.object);
        return 0;
    }
    if (fault.kind == HostFault::PointScan && foregroundPoints(before) >= size_t(fault.after)) {
        // A failed point scan ends the update silently. (The host reports the
        // failure once it has delivered `after` points; with fewer the scan
        // succeeds.)
        ++outcomes.failedPointScan;
        if (!run.messages.empty()) finding("a failed point scan showed" + messagesText(run.messages));
        compareUnchanged(before, run.object);
        return 0;
    }
    if (e.notPolygons) {
        ++outcomes.notPolygons;
        expectOneMessage(run.messages, MessageKind::Error, "Failed because geometry contains primitives other than polygons");
        compareUnchanged(before, run.object);
        return 0;
    }
    if (e.corners.empty()) {
        ++outcomes.noValid;
        expectOneMessage(run.messages, MessageKind::Info, "No valid polygons were found");
        compareUnchanged(before, run.object);
        return 0;
    }
    if (!run.messages.empty()) finding("the update showed" + messagesText(run.messages));
    if (fault.kind == HostFault::PntVPMap) {
        // Not one value could be written, but the writer went on to the end
        // and the surfaces were named.
        ++outcomes.failedWrites;
        Object expected = before;
        expected.surfaces = run.object.surfaces;
        compareUnchanged(expected, run.object);
        checkSurfaces(before, run.object, e);
        return 0;
    }
    checkWritten(before, run.object, e);
    ++outcomes.written;
    outcomes.corners += long(e.corners.size());
    if (fault.kind == HostFault::PolyScan) return 0;

    // Updating again changes nothing: the same values, bit for bit.
    if (before.pointCount() <= 4000) {
        Run again = runUpdate(run.object, decoded.idScheme);
        if (!again.messages.empty()) finding("the second update showed" + messagesText(again.messages));
        compareUnchanged(run.object, again.object);
    }
    return 0;
}
