// The two panel commands ("QX_EditSmGroups", "QX_SelBySmGroup") driven by
// event scripts decoded from the fuzz input, on decoded objects, with at most
// one host failure injected, through the stand-in Modeler and the built
// plug-in. Up to three activations share one load of the library, so the
// panels' memories (history, remembered values and positions) carry over.
// After every activation: result 0, no edit or undo group open, no host or
// panel fault, every panel and raster given back; geometry never changes;
// the select command changes nothing but the selection, the edit command
// nothing but tags (always in the written form) and the normal map.
//
// Input: the first byte times 8 is the length of the object's part (decoded
// as in fuzz_update); the rest chooses the host failure and the events.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "fuzz/fuzz_object_decoder.h"
#include "host/lw_globals.h"
#include "host/lw_types.h"
#include "modeler/host/modeler.h"
#include "modeler/panels/panels.h"
#include "modeler/system/dynamic_library.h"
#include "smoothgroups/tags/smooth_group_tag.h"

namespace {

using modeler::Object;
using modeler::PanelEvent;
using modeler::PanelEventKind;


// Aborting makes the fuzzer keep the input that led here. As this never returns, the code after a
// failed test may rely on the tested condition.
[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "panel fuzz finding: %s\n", what.c_str());
    std::abort();
}

// Arms at most one failure and must run before the host is built from these options. Values 14 to
// 23 arm none. Cases that also need a place for the failure draw a second number, so a new case or
// an extra draw changes how saved inputs decode from there on.
void injectFault(FuzzedDataProvider& in, modeler::HostOptions& options) {
    modeler::FaultInjection& f = options.faults;
    switch (in.ConsumeIntegralInRange<int>(0, 23)) {
    case 0: f.panelCreateFails = true; break;
    case 1: f.controlCreateFailsAt = in.ConsumeIntegralInRange<int32_t>(0, 45); break;
    case 2: f.controlCreateAlwaysFails = true; break;
    case 3: f.rasterCreateFails = true; break;
    case 4: f.polTagFails = true; break;
    case 5: f.polSelectFails = true; break;
    case 6: f.pntVPMapFails = true; break;
    case 7:
        f.polyScanError = kEditBadLayer;
        f.scanErrorAfter = in.ConsumeIntegralInRange<int32_t>(0, 8);
        break;
    case 8: f.pointScanError = kEditBadLayer; break;
    case 9: f.missingGlobals.insert(QX_GLOBAL_RASTER_SERVICES); break;
    case 10: f.missingGlobals.insert(QX_GLOBAL_PANEL_SERVICES); break;
    case 11: f.missingGlobals.insert(QX_GLOBAL_MESSAGE_FUNCS); break;
    case 12: f.editBeginFails = true; break;
    case 13: f.editBeginFailsAt = in.ConsumeIntegralInRange<int32_t>(1, 2); break;  // the panel's own edits
    default: break;  // most runs without a failure
    }
}

// The first byte picks the range: 240 of its 256 values keep the coordinate between -2 and `span`,
// both included, and the other 16 allow any 32-bit value. With a span of 350, a first byte of 17
// gives -2 to 350, while 250 may give -2147483648.
int32_t coordinate(FuzzedDataProvider& in, int32_t span) {
    uint8_t kind = in.ConsumeIntegral<uint8_t>();
    if (kind < 240) return in.ConsumeIntegralInRange<int32_t>(-2, span);
    return in.ConsumeIntegral<int32_t>();
}

uint32_t keyCode(FuzzedDataProvider& in) {
    static const uint32_t keys[] = {0x1030, 0x1031, 0x1032, 0x1033, 0x1034, 0x1035, 0x1036, 0x1037, 0x1038,
                                    0x1039, 0x1061, 0x1062, 0x1091, 0x1092, 1,      9,      0x1061, 0x1062};
    // The upper bound is inclusive and one past the table: with 18 entries the draw is 0 to 18,
    // and 18 means any 16-bit code instead of a lookup. Entries listed twice, such as 0x1061, come
    // up twice as often as the rest.
    size_t choice = in.ConsumeIntegralInRange<size_t>(0, std::size(keys));
    return choice < std::size(keys) ? keys[choice] : in.ConsumeIntegral<uint16_t>();
}

PanelEvent event(FuzzedDataProvider& in) {
    static const char* labels[] = {"Clear All", "Select", "Select SG Combo", "Cancel", "Update VNorms",
                                   "Clear Selection"};
    static const char* titles[] = {"History", "Used"};
    PanelEvent e;
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
    case 0: case 1: case 2: e.kind = PanelEventKind::Click; break;
    case 3: e.kind = PanelEventKind::Press; break;
    case 4: e.kind = PanelEventKind::Release; break;
    case 5: e.kind = PanelEventKind::Mouse; e.flags = in.ConsumeIntegral<uint8_t>(); break;
    case 6: e.kind = PanelEventKind::Move; break;
    case 7: case 8: case 9: e.kind = PanelEventKind::Key; break;
    case 10: e.kind = PanelEventKind::KeyDown; break;
    case 11: e.kind = PanelEventKind::KeyUp; break;
    case 12: e.kind = PanelEventKind::PickByTitle; break;
    case 13: e.kind = PanelEventKind::PickAt; break;
    case 14: e.kind = in.ConsumeBool() ? PanelEventKind::Button : PanelEventKind::Toggle; break;
    case 15: e.kind = PanelEventKind::Place; break;
    case 16: e.kind = PanelEventKind::Snapshot; break;
    default: {
        static const PanelEventKind ends[] = {PanelEventKind::Ok, PanelEventKind::Cancel, PanelEventKind::Close};
        e.kind = ends[in.ConsumeIntegralInRange<size_t>(0, 2)];
        break;
    }
    }
    // Position, key and entry are drawn whatever the kind is; only `flags` and `text` depend on
    // it. The caller sets the line and column.
    e.x = coordinate(in, 350);
    e.y = coordinate(in, 125);
    e.key = keyCode(in);
    e.entry = in.ConsumeIntegralInRange<int32_t>(-2, 40);
    if (e.kind == PanelEventKind::PickByTitle) e.text = titles[in.ConsumeBool() ? 1 : 0];
    if (e.kind == PanelEventKind::Button || e.kind == PanelEventKind::Toggle)
        e.text = labels[in.ConsumeIntegralInRange<size_t>(0, std::size(labels) - 1)];
    return e;
}

// A tag is in written form when parsing and formatting it give back the same characters and it
// names at least one group of either kind. A tag with no groups left must therefore be removed,
// not written empty. The parser sees the text only up to a NUL but the comparison takes in the
// whole string, so characters after a NUL fail it.
bool writtenForm(const std::string& text) {
    SmoothGroupTag tag;
    if (!parseSmoothGroupTag(text.c_str(), &tag)) return false;
    char written[32];
    formatSmoothGroupTag(tag, written, sizeof written);
    return text == written && (tag.donorGroups || tag.smoothingGroups);
}

// Walks both objects in step and stops at the first change the command may not make. Layer, point
// and polygon counts are compared before those elements are paired, because the loops index
// `after` by the sizes of `before`. Positions are compared as bytes: an untouched NaN equals
// itself, while 0.0 turned into -0.0 is found.
void checkAfter(const Object& before, const Object& after, bool edit) {
    if (before.layers.size() != after.layers.size()) finding("layers changed");
    for (size_t l = 0; l < before.layers.size(); ++l) {
        const auto& a = before.layers[l];
        const auto& b = after.layers[l];
        if (a.points.size() != b.points.size() || a.polygons.size() != b.polygons.size())
            finding("elements changed");
        for (size_t p = 0; p < a.points.size(); ++p)
            if (std::memcmp(&a.points[p].position, &b.points[p].position, sizeof(modeler::Vec3)) != 0 ||
                a.points[p].selected != b.points[p].selected)
                finding("a point changed");
        for (size_t q = 0; q < a.polygons.size(); ++q) {
            const auto& x = a.polygons[q];
            const auto& y = b.polygons[q];
            if (!std::ranges::equal(x.points, y.points) || x.type != y.type || x.surface != y.surface) finding("a polygon changed");
            // Stands apart from the rules for each command, since those would accept a well-formed
            // new tag or a new selection in a layer that is not in the foreground.
            if (!a.foreground && (x.tags != y.tags || x.selected != y.selected)) finding("a background polygon changed");
            if (edit) {
                if (x.selected != y.selected) finding("the edit command changed the selection");
                const std::string* oldTag = x.tags.text(kTypeSmGr);
                const std::string* newTag = y.tags.text(kTypeSmGr);
                // True when both tags are absent or both hold equal text. Decoded objects may
                // carry tags that are not in written form, and those pass as long as they were
                // left alone; only new or altered text must satisfy writtenForm(). A removed tag
                // passes too, as `newTag` is then null.
                bool same = (oldTag == nullptr) == (newTag == nullptr) && (!oldTag || *oldTag == *newTag);
                if (!same && newTag && !writtenForm(*newTag))
                    finding("the edit command wrote the tag \"" + *newTag + "\"");
                auto rest = [](const modeler::PolygonTags& kept) {
                    std::map<uint32_t, std::string> tags = kept.copy();
                    tags.erase(kTypeSmGr);
                    return tags;
                };
                if (rest(x.tags) != rest(y.tags)) finding("a tag of another type changed");
            } else if (x.tags != y.tags) {
                finding("the select command changed a tag");
            }
        }
    }
    if (!edit) {
        if (before.vertexMaps.size() != after.vertexMaps.size()) finding("the select command made a map");
        for (size_t s = 0; s < before.surfaces.size(); ++s)
            if (before.surfaces[s].normalMap != after.surfaces[s].normalMap)
                finding("the select command named a normal map");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Kept loaded for the whole run (see fuzz_update.cpp).
    const std::string plugin = modeler::pluginBesideExecutable();
    // The handle is never closed, so this reference keeps the library mapped whatever is loaded
    // and unloaded later.
    if (!dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL)) finding("cannot load " + plugin + ": " + dlerror());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The object's part is cut to what is there. With data[0] = 200 and 1,000 bytes of input, it
    // would be 1,600 bytes but gets 999, and nothing is left for `in`. An exhausted provider
    // returns the lowest value of a range, so injectFault() then takes case 0 and the select
    // command runs once without events.
    size_t objectBytes = std::min(size - 1, size_t(data[0]) * 8);
    fuzzing::DecodedObject decoded = fuzzing::decodeObject(data + 1, objectBytes);
    FuzzedDataProvider in(data + 1 + objectBytes, size - 1 - objectBytes);

    modeler::HostOptions options;
    options.idScheme = decoded.idScheme;
    injectFault(in, options);
    modeler::Modeler host(decoded.object, options);
    std::string error;
    if (!host.loadPlugin(modeler::pluginBesideExecutable(), &error)) finding("the plug-in does not load: " + error);

    int activations = in.ConsumeIntegralInRange<int>(1, 3);
    for (int run = 0; run < activations; ++run) {
        bool edit = in.ConsumeBool();
        modeler::PanelScript script;
        size_t events = in.ConsumeIntegralInRange<size_t>(0, 24);
        // Without the test for remaining bytes, a used-up input would fill the script with
        // identical clicks at -2, -2, the lowest value of each draw.
        for (size_t i = 0; i < events && in.remaining_bytes() > 0; ++i) {
            script.events.push_back(event(in));
            script.events.back().line = int(i + 1);
            script.events.back().column = 1;
        }
        host.panels().setEventScript(std::move(script));
        // A fresh copy for each activation, because the host keeps its object between them: a run
        // is judged against its own start, not against edits an earlier one was allowed to make.
        Object before = host.object();
        int32_t result = host.activate(edit ? "QX_EditSmGroups" : "QX_SelBySmGroup");
        // An injected failure is no excuse: the command must report 0 then as well.
        if (result != 0) finding("the activation returned " + std::to_string(result));
        if (host.editOpen()) finding("a mesh edit is open after the command");
        if (!host.hostFaults().empty()) finding("host fault: " + host.hostFaults().front());
        if (!host.panels().panelFaults().empty()) finding("panel fault: " + host.panels().panelFaults().front());
        if (host.panels().livePanels() != 0) finding("a panel was not destroyed");
        if (host.panels().liveRasters() != 0) finding("a raster was not destroyed");
        checkAfter(before, host.object(), edit);
        host.panels().clearRecords();
    }
    return 0;
}
