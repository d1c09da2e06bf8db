// The global services the host answers by name: "Product Info", the state
// query, the surface functions, the message functions and the panel and
// raster services.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/lw_panel.h"
#include "modeler/host/host_state.h"
#include "modeler/panels/panels.h"
#include "modeler/system/host_call_guard.h"

namespace modeler {

// Answers a plug-in's lookup of a service by name with a table of C functions, or with a plain
// number for the product version. lookUpGlobal picks the answer, and the plug-in later calls
// through the table it got. The functions take no host argument, so they find their data through
// activeHost, and without one they give null, zero or an empty result. Surface handles from
// surfaceFirst, surfaceNext and surfaceByName come back into the other surface functions, which
// turn them into an index again.
HostState* activeHost = nullptr;

namespace {

// A build number in the low bits, as real hosts carry one; the version is
// read from bits 16-23 only.
constexpr uint32_t kBuildNumber = 2270;

void recordFault(const std::string& text) {
    if (activeHost) activeHost->hostFaults.push_back(text);
}

// --- "LWM: State Query 3" ---

int32_t queryNumLayers() { return activeHost ? int32_t(activeHost->object.layers.size()) : 0; }

// Bit 0 of `which` takes in foreground layers and bit 1 the others; bit i of the result stands for
// layers[i]. With layers 0 and 2 in the foreground and 1 behind, 1 gives 5 and 3 gives 7. Layers
// past the 32nd are left out.
uint32_t queryLayerMask(int32_t which) {
    if (!activeHost) return 0;
    uint32_t mask = 0;
    const auto& layers = activeHost->object.layers;
    for (size_t i = 0; i < layers.size() && i < 32; ++i) {
        bool wanted = layers[i].foreground ? (which & 1) : (which & 2);
        if (wanted) mask |= 1u << i;
    }
    return mask;
}

const char* querySurface() {
    if (!activeHost || activeHost->object.surfaces.empty()) return nullptr;
    return activeHost->object.surfaces.front().name.c_str();
}

// Returns how many points were measured and writes low x, high x, low y, high y, low z, high z.
// With no points in the chosen layers the box is all zeros, so only the count tells that from a
// real box at the origin.
uint32_t queryBoundingBox(int32_t which, double* box) {
    if (!activeHost) return 0;
    uint32_t count = 0;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (const Layer& layer : activeHost->object.layers) {
        if (!(layer.foreground ? (which & 1) : (which & 2))) continue;
        for (const Point& point : layer.points) {
            const double p[3] = {point.position.x, point.position.y, point.position.z};
            for (int k = 0; k < 3; ++k) {
                // The first point sets both ends; starting from the zeros instead, a single point
                // at x = 5 would give 0 to 5.
                if (count == 0 || p[k] < low[k]) low[k] = p[k];
                if (count == 0 || p[k] > high[k]) high[k] = p[k];
            }
            ++count;
        }
    }
    if (box)
        for (int k = 0; k < 3; ++k) box[2 * k] = low[k], box[2 * k + 1] = high[k];
    return count;
}

// The text lives in one static string, so the pointer is good only until the next call. Numbers
// start at 1: foreground layers at 0 and 2 with `which` 1 give "1 3".
const char* queryLayerList(int32_t which, const char* /*objectName*/) {
    static std::string list;
    list.clear();
    if (!activeHost) return list.c_str();
    const auto& layers = activeHost->object.layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!(layers[i].foreground ? (which & 1) : (which & 2))) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(i + 1);
    }
    return list.c_str();
}

const char* queryObject() { return activeHost ? activeHost->object.name.c_str() : nullptr; }

int32_t queryMode(int32_t setting) {
    if (!activeHost || setting != 0) return 0;
    return int32_t(activeHost->object.selectionMode);
}

LWStateQueryFuncs stateQuery = {guarded<queryNumLayers>, guarded<queryLayerMask>, guarded<querySurface>,
                                guarded<queryBoundingBox>, guarded<queryLayerList>, guarded<queryObject>,
                                guarded<queryMode>};

// --- "Surface Functions 4" ---

SurfaceId surfaceHandle(uint32_t index) {
    return reinterpret_cast<SurfaceId>(surfaceId(activeHost->options.idScheme, index));
}

const Surface* surfaceOf(SurfaceId surface) {
    if (!activeHost) return nullptr;
    auto index = surfaceIndex(activeHost->options.idScheme, activeHost->object,
                              reinterpret_cast<uint64_t>(surface));
    return index ? &activeHost->object.surfaces[*index] : nullptr;
}

SurfaceId surfaceFirst() {
    if (!activeHost || activeHost->object.surfaces.empty()) return nullptr;
    return surfaceHandle(0);
}

SurfaceId surfaceNext(SurfaceId surface) {
    if (!activeHost) return nullptr;
    auto index = surfaceIndex(activeHost->options.idScheme, activeHost->object,
                              reinterpret_cast<uint64_t>(surface));
    if (!index || *index + 1 >= activeHost->object.surfaces.size()) return nullptr;
    return surfaceHandle(*index + 1);
}

// Chains surfaces of equal names in object order. For names A, B, A the index maps A to 0 and B to
// 1, and nextOfSameName is 2, kNone, kNone.
void indexSurfaceNames(HostState& host) {
    const auto& surfaces = host.object.surfaces;
    host.surfaceNames = NameIndex{};
    host.surfaceNames.reserve(surfaces.size());
    host.nextOfSameName.assign(surfaces.size(), NameIndex::kNone);
    std::unordered_map<std::string_view, size_t> lastOfName;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        auto [last, isNew] = lastOfName.try_emplace(surfaces[i].name, i);
        if (isNew) {
            host.surfaceNames.add(surfaces[i].name, i);
        } else {
            host.nextOfSameName[last->second] = i;
            last->second = i;
        }
    }
    // surfaceByName skips the build while this is set, so a change to the surfaces must be
    // followed by clearing it.
    host.surfaceNamesMade = true;
}

// The object's surfaces of that name; with an object name, only when it names
// the current object (the stand-in holds one object).
SurfaceId* surfaceByName(const char* name, const char* objectName) {
    static SurfaceId none[1] = {nullptr};
    if (!activeHost || !name) return none;
    std::vector<SurfaceId>& list = activeHost->surfaceList;
    list.clear();
    if (!objectName || activeHost->object.name == objectName) {
        HostState& host = *activeHost;
        if (!host.surfaceNamesMade) indexSurfaceNames(host);
        size_t first = host.surfaceNames.find(name);
        for (size_t i = first; i != NameIndex::kNone; i = host.nextOfSameName[i])
            list.push_back(surfaceHandle(uint32_t(i)));
    }
    // The end mark goes in even when nothing matched, so the caller gets a list either way. The
    // next call refills the same vector, which ends the life of this answer.
    list.push_back(nullptr);
    return list.data();
}

const char* surfaceName(SurfaceId surface) {
    const Surface* s = surfaceOf(surface);
    return s ? s->name.c_str() : nullptr;
}

// Gives a pointer to the surface's own value, not a copy, and null for a channel other than this
// exact name.
const double* surfaceGetFlt(SurfaceId surface, const char* channel) {
    const Surface* s = surfaceOf(surface);
    if (!s || !channel || std::strcmp(channel, "SmoothingAngle") != 0) return nullptr;
    return &s->smoothingAngle;
}

const char* surfaceNormalMap(SurfaceId surface) {
    const Surface* s = surfaceOf(surface);
    return s && s->normalMap ? s->normalMap->c_str() : nullptr;
}

LWSurfaceFuncs makeSurfaceFuncs() {
    LWSurfaceFuncs funcs{};
    funcs.first = guarded<surfaceFirst>;
    funcs.next = guarded<surfaceNext>;
    funcs.byName = guarded<surfaceByName>;
    funcs.name = guarded<surfaceName>;
    funcs.getFlt = guarded<surfaceGetFlt>;
    funcs.normalMap = guarded<surfaceNormalMap>;
    return funcs;
}

LWSurfaceFuncs surfaceFuncs = makeSurfaceFuncs();

// --- "Info Messages 2" ---

void recordMessage(MessageKind kind, const char* text, const char* secondLine) {
    if (!activeHost) return;
    HostMessage message;
    message.kind = kind;
    // A null text is noted as a fault, but the message is still recorded, with an empty text.
    if (!text) recordFault("message function called with a null text");
    message.text = text ? text : "";
    message.hasSecondLine = secondLine != nullptr;
    message.secondLine = secondLine ? secondLine : "";
    activeHost->messages.push_back(std::move(message));
}

void messageInfo(const char* text, const char* second) { recordMessage(MessageKind::Info, text, second); }
void messageError(const char* text, const char* second) { recordMessage(MessageKind::Error, text, second); }
void messageWarning(const char* text, const char* second) { recordMessage(MessageKind::Warning, text, second); }

// Filled by position: error comes before warning here, unlike in MessageKind.
LWMessageFuncs messageFuncs = {guarded<messageInfo>, guarded<messageError>, guarded<messageWarning>};

void* lookUpGlobal(const char* name, int32_t useCode) {
    if (!activeHost || !name) return nullptr;
    HostState& host = *activeHost;
    // A nonzero use code is only noted; the lookup goes on and can still succeed.
    if (useCode != 0)
        host.hostFaults.push_back(std::string("global \"") + name + "\" looked up with use code " +
                                  std::to_string(useCode) + " (transient lookups pass 0)");
    if (host.options.faults.missingGlobals.count(name)) return nullptr;
    std::string global = name;
    // The answer is a number carried in the pointer, not an address to follow. 2270 fits in 12
    // bits, so adding it leaves bits 16-23 alone.
    if (global == QX_GLOBAL_PRODUCT_INFO)
        return reinterpret_cast<void*>(
            uintptr_t(productVersionWord(host.object.hostMajor, host.object.hostMinor) | kBuildNumber));
    if (global == QX_GLOBAL_STATE_QUERY) return &stateQuery;
    if (global == QX_GLOBAL_SURFACE_FUNCS) return &surfaceFuncs;
    if (global == QX_GLOBAL_MESSAGE_FUNCS) return &messageFuncs;
    if (global == QX_GLOBAL_PANEL_SERVICES || global == QX_GLOBAL_RASTER_SERVICES) {
        // Made at the first lookup of either name and kept in the host, so both tables come from
        // one PanelHost.
        if (!host.panels) host.panels = std::make_unique<PanelHost>(host.options.faults, hostGlobal);
        if (global == QX_GLOBAL_PANEL_SERVICES) return host.panels->panelFuncs();
        return host.panels->rasterFuncs();
    }
    return nullptr;
}

}  // namespace

void* hostGlobal(const char* name, int32_t useCode) { return guarded<lookUpGlobal>(name, useCode); }

}  // namespace modeler
