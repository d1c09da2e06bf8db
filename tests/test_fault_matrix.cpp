// Every command against every host call the stand-in can make fail, through
// the real path (the built plug-in loaded by the stand-in Modeler). Whatever
// fails, the command returns, no mesh edit or undo group is left open, every
// panel and raster is given back, and the object is exactly as before, or
// exactly as without the fault, or keeps precisely the part of the work the
// command keeps by design (a cell's check says which).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/lw_globals.h"
#include "host/lw_types.h"
#include "modeler/panels/panels.h"
#include "support/test_support.h"

namespace {

using modeler::HostMessage;
using modeler::HostOptions;
using modeler::MessageKind;
using modeler::Object;
using qxtest::ObjectBuilder;

const char* const kMap = "QX_VNormals";

// --- The object every command has work on ------------------------------------

// One foreground layer of six quads bent in two places, tagged in groups 2 and
// 3 (none in group 1), two of them selected; surfaces that name no normal map,
// this one and another; values in the map on corners and points; a background
// layer with a polygon and values of its own.
Object fixture() {
    ObjectBuilder b;
    b.surface("Smooth", 60).surface("Named", 60, std::string(kMap)).surface("Other", 60, std::string("OtherMap"));
    b.layer("front");
    const double heights[] = {0, 0, 0.3, 0.3, 0.9, 0.9, 0.9};
    for (int y = 0; y <= 1; ++y)
        for (int x = 0; x <= 6; ++x) b.point(x, y * 2.0, heights[x]);
    const char* surfaces[] = {"Smooth", "Smooth", "Named", "Named", "Other", "Smooth"};
    const char* tags[] = {"0:2", "4:2", "", "0:6", "2:0", ""};
    for (uint32_t x = 0; x < 6; ++x)
        b.polygon({x, x + 1, x + 8, x + 7}, surfaces[x], tags[x], /*selected=*/x == 1 || x == 3);
    b.background("back");
    uint32_t p = b.point(0, 0, 5), q = b.point(1, 0, 5), r = b.point(0, 1, 5);
    b.polygon({p, q, r}, "Smooth", "0:2");

    Object object = b.build();
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = kMap;
    map.cornerValues[{0, 1, 0}] = {0.0f, 0.0f, 1.0f};
    map.cornerValues[{0, 2, 2}] = {0.0f, 1.0f, 0.0f};
    map.cornerValues[{0, 12, 5}] = {1.0f, 0.0f, 0.0f};
    map.cornerValues[{1, 0, 0}] = {0.5f, 0.5f, 0.5f};
    map.pointValues[{0, 3}] = {0.0f, 0.0f, -1.0f};
    map.pointValues[{0, 9}] = {0.0f, -1.0f, 0.0f};
    map.pointValues[{1, 1}] = {0.25f, 0.25f, 0.25f};
    object.vertexMaps.push_back(map);
    return object;
}

constexpr uint32_t kForegroundPolygons = 6;
constexpr int32_t kScanErrorAfter = 2;  // a failing scan delivers two polygons first

// --- Comparing objects ---------------------------------------------------------

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class Values>
bool sameValues(const Values& a, const Values& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end() || std::memcmp(it->second.data(), value.data(), sizeof value) != 0) return false;
    }
    return true;
}

const modeler::VertexMap* normalMap(const Object& object) { return object.findVertexMap(kTypeNORM, kMap); }

// The parts of an object a command may change, compared one by one.
bool sameGeometry(const Object& a, const Object& b) {
    if (a.layers.size() != b.layers.size()) return false;
    for (size_t l = 0; l < a.layers.size(); ++l) {
        const auto& x = a.layers[l];
        const auto& y = b.layers[l];
        if (x.points.size() != y.points.size() || x.polygons.size() != y.polygons.size()) return false;
        for (size_t p = 0; p < x.points.size(); ++p) {
            const auto& u = x.points[p];
            const auto& v = y.points[p];
            if (!sameBits(u.position.x, v.position.x) || !sameBits(u.position.y, v.position.y) ||
                !sameBits(u.position.z, v.position.z) || u.selected != v.selected)
                return false;
        }
        for (size_t q = 0; q < x.polygons.size(); ++q)
            if (!std::ranges::equal(x.polygons[q].points, y.polygons[q].points) || x.polygons[q].type != y.polygons[q].type ||
                x.polygons[q].surface != y.polygons[q].surface)
                return false;
    }
    return true;
}

std::vector<std::map<uint32_t, std::string>> tagsOf(const Object& o) {
    std::vector<std::map<uint32_t, std::string>> tags;
    for (const auto& layer : o.layers)
        for (const auto& polygon : layer.polygons) tags.push_back(polygon.tags.copy());
    return tags;
}

std::vector<bool> selectionOf(const Object& o) {
    std::vector<bool> selected;
    for (const auto& layer : o.layers)
        for (const auto& polygon : layer.polygons) selected.push_back(polygon.selected);
    return selected;
}

std::vector<std::optional<std::string>> surfaceMapsOf(const Object& o) {
    std::vector<std::optional<std::string>> maps;
    for (const auto& surface : o.surfaces) maps.push_back(surface.normalMap);
    return maps;
}

bool sameCorners(const Object& a, const Object& b) {
    const auto* x = normalMap(a);
    const auto* y = normalMap(b);
    if (!x || !y) return !x && !y;
    return sameValues(x->cornerValues, y->cornerValues);
}

bool samePoints(const Object& a, const Object& b) {
    const auto* x = normalMap(a);
    const auto* y = normalMap(b);
    if (!x || !y) return !x && !y;
    return sameValues(x->pointValues, y->pointValues);
}

// Which parts differ; empty when the two are the same object.
std::string differences(const Object& a, const Object& b) {
    std::string d;
    if (!sameGeometry(a, b)) d += " geometry";
    if (tagsOf(a) != tagsOf(b)) d += " tags";
    if (selectionOf(a) != selectionOf(b)) d += " selection";
    if (surfaceMapsOf(a) != surfaceMapsOf(b)) d += " surface-normal-maps";
    if (!sameCorners(a, b)) d += " corner-values";
    if (!samePoints(a, b)) d += " point-values";
    if (a.vertexMaps.size() != b.vertexMaps.size()) d += " vertex-maps";
    return d;
}

// --- Commands and their runs -------------------------------------------------------

struct Command {
    const char* name;
    const char* server;
    const char* script;  // the user's part for the panel commands
};

// Edit: switch group 1 on for the selected polygons; the second variant also
// ticks "Update VNorms", so the tags and the normals go through their own
// mesh edits in one undo group. Select: group 2 in the top row, "Select".
const Command kCommands[] = {
    {"update", "QX_UpdateVNorms", nullptr},
    {"clear-verts", "QX_ClearVNorms", nullptr},
    {"clear-surfs", "QX_ClearSurfVNorms", nullptr},
    {"edit", "QX_EditSmGroups", "key 1; ok"},
    {"edit+update", "QX_EditSmGroups", "key 1; toggle \"Update VNorms\"; ok"},
    {"select", "QX_SelBySmGroup", "key 2; button \"Select\""},
};
constexpr size_t kCommandCount = std::size(kCommands);

struct CommandRun {
    Object object;
    std::vector<HostMessage> messages;
};

// Runs the command in a fresh Modeler with the fault applied and checks what
// must hold whatever the fault: the activation returned 0, the host is clean
// (no edit or undo group open, no fault recorded) and the panels gave back
// every resource they took.
CommandRun runCommand(const Command& command, const Object& object, const HostOptions& options) {
    CommandRun run;
    std::unique_ptr<modeler::Modeler> host = qxtest::loadedModeler(object, options);
    if (!host) return run;
    if (command.script) {
        std::string error;
        EXPECT_TRUE(host->panels().setEventScript(command.script, &error)) << error;
    }
    EXPECT_EQ(host->activate(command.server), 0);
    EXPECT_TRUE(qxtest::hostIsClean(*host));
    EXPECT_EQ(host->panels().livePanels(), 0);
    EXPECT_EQ(host->panels().liveRasters(), 0);
    for (const std::string& fault : host->panels().panelFaults()) ADD_FAILURE() << "panel fault: " << fault;
    run.object = host->object();
    run.messages = host->messages();
    return run;
}

// --- What a cell expects -------------------------------------------------------------

// The object before the command, the result without the fault, the result with it.
struct Results {
    const Object& before;
    const Object& faultFree;
    const Object& faulted;
};
using Check = std::function<::testing::AssertionResult(const Results&)>;

struct Outcome {
    enum Kind { Unchanged, AsWithoutFault, Partial } kind = AsWithoutFault;
    // The one message the fault makes the command show; null: the same
    // messages as without the fault.
    const char* message = nullptr;
    Check partial;
    MessageKind messageKind = MessageKind::Error;
};

const char* const kApiInitFailed = "Internal error (API init failed)";
const char* const kTooOld = "QX Shadeloom requires LightWave version 9.5 or newer";
const char* const kNoValidPolygons = "No valid polygons were found";

Outcome unchanged(const char* error = nullptr) { return {Outcome::Unchanged, error, nullptr}; }
Outcome unchangedWithInfo(const char* info) { return {Outcome::Unchanged, info, nullptr, MessageKind::Info}; }
Outcome same() { return {Outcome::AsWithoutFault, nullptr, nullptr}; }
Outcome partial(Check check) { return {Outcome::Partial, nullptr, std::move(check)}; }

::testing::AssertionResult expectParts(const char* what, bool ok) {
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << what;
}

// Geometry, tags and selection always stay as they were in these partial cells.
bool restAsBefore(const Results& r) {
    return sameGeometry(r.before, r.faulted) && tagsOf(r.before) == tagsOf(r.faulted) &&
           selectionOf(r.before) == selectionOf(r.faulted);
}

// A failing pntVPMap leaves every corner value as it was, but the writer goes
// on: the update still names the surfaces.
::testing::AssertionResult cornersKeptSurfacesNamed(const Results& r) {
    bool ok = sameCorners(r.before, r.faulted) && samePoints(r.before, r.faulted) &&
              surfaceMapsOf(r.faulted) == surfaceMapsOf(r.faultFree) && tagsOf(r.faulted) == tagsOf(r.faultFree) &&
              sameGeometry(r.before, r.faulted) && selectionOf(r.before) == selectionOf(r.faulted);
    return expectParts("corner values as before, surfaces and tags as without the fault", ok);
}

// Without the setter (no core library, or no export) the map is written, the
// surfaces stay as they are.
::testing::AssertionResult mapWrittenSurfacesUnnamed(const Results& r) {
    bool ok = sameCorners(r.faultFree, r.faulted) && samePoints(r.faultFree, r.faulted) &&
              surfaceMapsOf(r.before) == surfaceMapsOf(r.faulted) && tagsOf(r.faulted) == tagsOf(r.faultFree) &&
              sameGeometry(r.before, r.faulted) && selectionOf(r.before) == selectionOf(r.faulted);
    return expectParts("the map as without the fault, the surfaces as before", ok);
}

// The clear command removes per-polygon values with pntVPMap and per-point
// values with pntVMap; when one fails the other still does its part.
::testing::AssertionResult pointValuesClearedCornersKept(const Results& r) {
    bool ok = sameCorners(r.before, r.faulted) && samePoints(r.faultFree, r.faulted) && restAsBefore(r) &&
              surfaceMapsOf(r.before) == surfaceMapsOf(r.faulted);
    return expectParts("corner values as before, point values as without the fault", ok);
}

::testing::AssertionResult cornersClearedPointValuesKept(const Results& r) {
    bool ok = sameCorners(r.faultFree, r.faulted) && samePoints(r.before, r.faulted) && restAsBefore(r) &&
              surfaceMapsOf(r.before) == surfaceMapsOf(r.faulted);
    return expectParts("corner values as without the fault, point values as before", ok);
}

// A failing point scan stops the normal update silently; the tag change before
// it, in its own mesh edit, is kept.
::testing::AssertionResult tagsWrittenNoNormals(const Results& r) {
    bool ok = tagsOf(r.faulted) == tagsOf(r.faultFree) && sameCorners(r.before, r.faulted) &&
              samePoints(r.before, r.faulted) && surfaceMapsOf(r.before) == surfaceMapsOf(r.faulted) &&
              sameGeometry(r.before, r.faulted) && selectionOf(r.before) == selectionOf(r.faulted);
    return expectParts("tags as without the fault, map and surfaces as before", ok);
}

// A polygon scan that fails after two polygons: the update uses what it
// gathered (the first two foreground polygons get normals, from each other
// only), the clear keeps what it cleared, the tag writer what it wrote.
bool cornersOfPolygon(const Object& o, uint32_t polygon, bool written, const Object& before) {
    const auto* map = normalMap(o);
    const auto* old = normalMap(before);
    for (uint32_t point : o.layers[0].polygons[polygon].points) {
        const modeler::Float3* value = qxtest::cornerValue(o, kMap, 0, point, polygon);
        const modeler::Float3* was = qxtest::cornerValue(before, kMap, 0, point, polygon);
        if (written) {
            if (!value) return false;
        } else if ((value == nullptr) != (was == nullptr) ||
                   (value && std::memcmp(value->data(), was->data(), sizeof(modeler::Float3)) != 0)) {
            return false;
        }
    }
    return map && old;
}

// The map and the surfaces after an update that gathered only the first two
// foreground polygons (polygons 0 and 1, both on "Smooth").
bool onlyFirstTwoPolygonsWritten(const Results& r) {
    bool ok = samePoints(r.before, r.faulted);
    for (uint32_t polygon = 0; polygon < kForegroundPolygons; ++polygon)
        ok = ok && cornersOfPolygon(r.faulted, polygon, polygon < kScanErrorAfter, r.before);
    auto maps = surfaceMapsOf(r.before);
    maps[0] = kMap;
    return ok && surfaceMapsOf(r.faulted) == maps;
}

::testing::AssertionResult firstTwoPolygonsUpdated(const Results& r) {
    return expectParts("the first two polygons' corners written, nothing else",
                       restAsBefore(r) && onlyFirstTwoPolygonsWritten(r));
}

::testing::AssertionResult firstTwoPolygonsCleared(const Results& r) {
    // The first two polygons are polygons 0 and 1; without a selection in
    // polygon mode both would be cleared, but polygon 1 is selected, so the
    // selected-only pass clears just polygon 1 and its points.
    Object expected = r.before;
    auto& map = *expected.findVertexMap(kTypeNORM, kMap);
    for (uint32_t point : expected.layers[0].polygons[1].points) {
        map.cornerValues.erase(modeler::CornerRef{0, point, 1});
        map.pointValues.erase(modeler::PointRef{0, point});
    }
    return expectParts("polygon 1's values cleared, nothing else", differences(expected, r.faulted).empty());
}

// The tag writer's scan also fails after two polygons: of the selected
// polygons (1 and 3) only polygon 1 is written.
Object tagsOfFirstTwo(const Results& r) {
    Object expected = r.before;
    qxtest::setPolygonTags(expected.layers[0].polygons, 1, r.faultFree.layers[0].polygons[1].tags);
    return expected;
}

::testing::AssertionResult firstSelectedPolygonTagged(const Results& r) {
    return expectParts("only polygon 1's tag written", differences(tagsOfFirstTwo(r), r.faulted).empty());
}

::testing::AssertionResult firstSelectedPolygonTaggedFirstTwoUpdated(const Results& r) {
    bool ok = tagsOf(r.faulted) == tagsOf(tagsOfFirstTwo(r)) && sameGeometry(r.before, r.faulted) &&
              selectionOf(r.before) == selectionOf(r.faulted) && onlyFirstTwoPolygonsWritten(r);
    return expectParts("only polygon 1's tag written, the first two polygons' corners", ok);
}

// Tags cannot be written, but the normal update after them runs: the map as an
// update of the untouched object gives it.
::testing::AssertionResult normalsOfTheUntouchedTags(const Results& r) {
    CommandRun update = runCommand(kCommands[0], r.before, {});
    bool ok = differences(update.object, r.faulted).empty();
    return expectParts("the object as after a plain update", ok);
}

// --- The matrix -------------------------------------------------------------------------

struct FaultRow {
    std::string name;
    std::function<void(HostOptions&, Object&)> apply;
    // One outcome per command, in the order of kCommands:
    // update, clear-verts, clear-surfs, edit, edit+update, select.
    std::vector<Outcome> outcomes;
};

std::function<void(HostOptions&, Object&)> missingGlobal(const char* name) {
    return [name](HostOptions& o, Object&) { o.faults.missingGlobals.insert(name); };
}

std::vector<FaultRow> faultRows() {
    auto all = [](Outcome o) { return std::vector<Outcome>(kCommandCount, o); };
    auto panelsOnly = [](Outcome panels) { return std::vector<Outcome>{same(), same(), same(), panels, panels, panels}; };
    std::vector<FaultRow> rows;
    // Without the version word the host reads as older than 9.5.
    rows.push_back({"no Product Info", missingGlobal(QX_GLOBAL_PRODUCT_INFO), all(unchanged(kTooOld))});
    rows.push_back({"no State Query", missingGlobal(QX_GLOBAL_STATE_QUERY), all(unchanged(kApiInitFailed))});
    rows.push_back({"no Surface Functions", missingGlobal(QX_GLOBAL_SURFACE_FUNCS), all(unchanged(kApiInitFailed))});
    // Nothing to tell the user with; the work is done as ever.
    rows.push_back({"no Info Messages", missingGlobal(QX_GLOBAL_MESSAGE_FUNCS), all(same())});
    rows.push_back({"no panel services", missingGlobal(QX_GLOBAL_PANEL_SERVICES), panelsOnly(unchanged())});
    rows.push_back({"no raster services", missingGlobal(QX_GLOBAL_RASTER_SERVICES), panelsOnly(same())});
    rows.push_back({"editBegin gives null", [](HostOptions& o, Object&) { o.faults.editBeginFails = true; },
                    {unchanged(kApiInitFailed), unchanged(kApiInitFailed), same(), unchanged(kApiInitFailed),
                     unchanged(kApiInitFailed), unchanged(kApiInitFailed)}});
    // The Edit Smooth Groups panel's normal update gives up the command's edit
    // and opens two more: for the tags, then for the normals.
    rows.push_back({"second editBegin gives null", [](HostOptions& o, Object&) { o.faults.editBeginFailsAt = 1; },
                    {same(), same(), same(), same(), unchanged(), same()}});
    rows.push_back({"third editBegin gives null", [](HostOptions& o, Object&) { o.faults.editBeginFailsAt = 2; },
                    {same(), same(), same(), same(), partial(tagsWrittenNoNormals), same()}});
    rows.push_back({"pointScan fails",
                    [](HostOptions& o, Object&) { o.faults.pointScanError = kEditBadLayer; },
                    {unchanged(), same(), same(), same(), partial(tagsWrittenNoNormals), same()}});
    rows.push_back({"polyScan fails after two polygons",
                    [](HostOptions& o, Object&) {
                        o.faults.polyScanError = kEditBadLayer;
                        o.faults.scanErrorAfter = kScanErrorAfter;
                    },
                    // The select panel's census fails too: every toggle is
                    // disabled, "Select" ghosted, so nothing is selected.
                    {partial(firstTwoPolygonsUpdated), partial(firstTwoPolygonsCleared), same(),
                     partial(firstSelectedPolygonTagged), partial(firstSelectedPolygonTaggedFirstTwoUpdated),
                     unchanged()}});
    // Failing before it delivers anything: nothing gathered, cleared or written.
    rows.push_back({"polyScan fails at once",
                    [](HostOptions& o, Object&) { o.faults.polyScanError = kEditBadLayer; },
                    {unchangedWithInfo(kNoValidPolygons), unchanged(), same(), unchanged(),
                     unchangedWithInfo(kNoValidPolygons), unchanged()}});
    rows.push_back({"pntVPMap fails", [](HostOptions& o, Object&) { o.faults.pntVPMapFails = true; },
                    {partial(cornersKeptSurfacesNamed), partial(pointValuesClearedCornersKept), same(), same(),
                     partial(cornersKeptSurfacesNamed), same()}});
    rows.push_back({"pntVMap fails", [](HostOptions& o, Object&) { o.faults.pntVMapFails = true; },
                    {same(), partial(cornersClearedPointValuesKept), same(), same(), same(), same()}});
    rows.push_back({"polTag fails", [](HostOptions& o, Object&) { o.faults.polTagFails = true; },
                    {same(), same(), same(), unchanged(), partial(normalsOfTheUntouchedTags), same()}});
    rows.push_back({"polSelect fails", [](HostOptions& o, Object&) { o.faults.polSelectFails = true; },
                    {same(), same(), same(), same(), same(), unchanged()}});
    rows.push_back({"no panel", [](HostOptions& o, Object&) { o.faults.panelCreateFails = true; },
                    panelsOnly(unchanged())});
    // Without controls the keys still work and OK is the host's; but the
    // "Update VNorms" box and the "Select" button cannot be used, so those
    // scripts end as a cancel would.
    rows.push_back({"no controls", [](HostOptions& o, Object&) { o.faults.controlCreateAlwaysFails = true; },
                    {same(), same(), same(), same(), unchanged(), unchanged()}});
    rows.push_back({"first control missing", [](HostOptions& o, Object&) { o.faults.controlCreateFailsAt = 0; },
                    panelsOnly(same())});
    rows.push_back({"no rasters", [](HostOptions& o, Object&) { o.faults.rasterCreateFails = true; },
                    panelsOnly(same())});
    rows.push_back({"core library not loaded", [](HostOptions&, Object& object) { object.coreLibrary = false; },
                    {partial(mapWrittenSurfacesUnnamed), same(), unchanged(), same(),
                     partial(mapWrittenSurfacesUnnamed), same()}});
    rows.push_back({"core library without SurfSetNormMap",
                    [](HostOptions& o, Object&) { o.faults.coreExportMissing = true; },
                    {partial(mapWrittenSurfacesUnnamed), same(), unchanged(), same(),
                     partial(mapWrittenSurfacesUnnamed), same()}});
    return rows;
}

std::string messagesText(const std::vector<HostMessage>& messages) {
    std::ostringstream out;
    for (const HostMessage& m : messages) out << " [" << modeler::messageKindName(m.kind) << ": " << m.text << "]";
    return messages.empty() ? " (none)" : out.str();
}

// Hosts 9.x and 10+ differ in the core library's name and in how the panels
// are placed; both run the whole matrix.
void runMatrix(uint32_t hostMajor, uint32_t hostMinor) {
    Object before = fixture();
    before.hostMajor = hostMajor;
    before.hostMinor = hostMinor;
    std::vector<CommandRun> faultFree;
    for (const Command& command : kCommands) {
        SCOPED_TRACE(std::string(command.name) + " without a fault");
        faultFree.push_back(runCommand(command, before, {}));
        // Each command has work to do on the fixture.
        EXPECT_FALSE(differences(before, faultFree.back().object).empty());
        EXPECT_TRUE(faultFree.back().messages.empty()) << messagesText(faultFree.back().messages);
    }
    // The second edit variant did update the normals.
    EXPECT_EQ(differences(faultFree[3].object, faultFree[4].object), " surface-normal-maps corner-values");

    for (const FaultRow& row : faultRows()) {
        ASSERT_EQ(row.outcomes.size(), kCommandCount) << row.name;
        for (size_t c = 0; c < kCommandCount; ++c) {
            const Command& command = kCommands[c];
            const Outcome& outcome = row.outcomes[c];
            SCOPED_TRACE(row.name + ", " + command.name);
            HostOptions options;
            Object object = before;
            row.apply(options, object);
            CommandRun run = runCommand(command, object, options);

            if (outcome.message) {
                ASSERT_EQ(run.messages.size(), 1u) << messagesText(run.messages);
                EXPECT_EQ(run.messages[0].kind, outcome.messageKind);
                EXPECT_EQ(run.messages[0].text, outcome.message);
            } else {
                EXPECT_EQ(messagesText(run.messages), messagesText(faultFree[c].messages));
            }
            switch (outcome.kind) {
            case Outcome::Unchanged:
                EXPECT_EQ(differences(before, run.object), "") << "the object changed";
                break;
            case Outcome::AsWithoutFault:
                EXPECT_EQ(differences(faultFree[c].object, run.object), "") << "the result differs from a fault-free run";
                break;
            case Outcome::Partial:
                EXPECT_TRUE(outcome.partial({before, faultFree[c].object, run.object}))
                    << "differs from before in:" << differences(before, run.object)
                    << "; from a fault-free run in:" << differences(faultFree[c].object, run.object);
                break;
            }
        }
    }
}

TEST(FaultMatrix, EveryCommandSurvivesEveryHostFailure) {
    {
        SCOPED_TRACE("host 11.0");
        runMatrix(11, 0);
    }
    SCOPED_TRACE("host 9.5");
    runMatrix(9, 5);
}

}  // namespace
