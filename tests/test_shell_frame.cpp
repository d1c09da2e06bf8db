// The frame every command runs in: binding the host, the version gate, the
// mesh edit, the foreground check and the lookup of the core library's
// normal-map setter, through the real loading path.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/lw_globals.h"
#include "host/messages.h"
#include "support/test_support.h"

namespace {

using modeler::HostOptions;
using modeler::MessageKind;
using modeler::Object;
using qxtest::ObjectBuilder;
using qxtest::RunResult;

const char* const kAllServers[] = {"QX_EditSmGroups", "QX_UpdateVNorms", "QX_ClearSurfVNorms", "QX_ClearVNorms",
                                   "QX_SelBySmGroup"};
const char* const kEditingServers[] = {"QX_EditSmGroups", "QX_UpdateVNorms", "QX_ClearVNorms", "QX_SelBySmGroup"};
const char* const kCountingServers[] = {"QX_EditSmGroups", "QX_UpdateVNorms", "QX_SelBySmGroup"};

// A foreground cube whose corners carry "QX_VNormals" values, on a surface
// that names the map: clear-from-vertices and clear-on-surfaces both show
// whether they ran.
Object probeObject(uint32_t major, uint32_t minor, bool coreLibrary = true) {
    ObjectBuilder b;
    b.host(major, minor).coreLibrary(coreLibrary);
    b.surface("Skin", 60, "QX_VNormals");
    b.cube(1.0, "Skin");
    Object object = b.build();
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = "QX_VNormals";
    const modeler::Layer& layer = object.layers[0];
    for (uint32_t poly = 0; poly < layer.polygons.size(); ++poly)
        for (uint32_t point : layer.polygons[poly].points) map.cornerValues[{0, point, poly}] = {0, 0, 1};
    object.vertexMaps.push_back(map);
    return object;
}

size_t cornerValueCount(const Object& object) {
    const modeler::VertexMap* map = object.findVertexMap(kTypeNORM, "QX_VNormals");
    return map ? map->cornerValues.size() : 0;
}

std::optional<std::string> skinNormalMap(const Object& object) {
    const modeler::Surface* surface = object.findSurface("Skin");
    return surface ? surface->normalMap : std::nullopt;
}

// The command showed `message` alone, as one error line, and left the probe
// object as it was: no undo step, its values and its surface's map kept.
void expectRefused(const RunResult& run, const char* message) {
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(run.messages[0].text, message);
    EXPECT_FALSE(run.messages[0].hasSecondLine);
    EXPECT_TRUE(run.undoSteps.empty());
    EXPECT_EQ(cornerValueCount(run.object), 24u);
    EXPECT_EQ(skinNormalMap(run.object), std::optional<std::string>("QX_VNormals"));
}

TEST(VersionGate, RefusesHostsOlderThan95AndDropsTheEdit) {
    const struct {
        uint32_t major, minor;
        bool accepted;
    } cases[] = {{9, 0, false}, {9, 4, false}, {9, 5, true}, {9, 15, true}, {10, 0, true}, {11, 2, true},
                 {8, 9, false}};
    for (const auto& c : cases) {
        for (const char* server : kAllServers) {
            SCOPED_TRACE(std::string(server) + " on " + std::to_string(c.major) + "." + std::to_string(c.minor));
            RunResult run = qxtest::runServer(server, probeObject(c.major, c.minor));
            std::vector<std::string> errors = qxtest::messageTexts(run.messages, MessageKind::Error);
            if (c.accepted) EXPECT_TRUE(errors.empty());
            else expectRefused(run, QX_MSG_HOST_TOO_OLD);
        }
    }
    // The accepted hosts really ran the commands.
    EXPECT_EQ(cornerValueCount(qxtest::runServer("QX_ClearVNorms", probeObject(9, 5)).object), 0u);
    EXPECT_EQ(cornerValueCount(qxtest::runServer("QX_ClearVNorms", probeObject(10, 0)).object), 0u);
}

void expectApiInitFailed(const RunResult& run) { expectRefused(run, QX_MSG_API_INIT_FAILED); }

TEST(Binding, AFailedEditBeginIsAnInternalError) {
    HostOptions options;
    options.faults.editBeginFails = true;
    for (const char* server : kEditingServers) {
        SCOPED_TRACE(server);
        expectApiInitFailed(qxtest::runServer(server, probeObject(10, 0), options));
    }
    // Clear-on-surfaces opens no edit, so it does not notice.
    RunResult run = qxtest::runServer("QX_ClearSurfVNorms", probeObject(10, 0), options);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(skinNormalMap(run.object), std::nullopt);
}

TEST(Binding, MissingSurfaceFunctionsOnA95HostIsAnInternalError) {
    HostOptions options;
    options.faults.missingGlobals = {QX_GLOBAL_SURFACE_FUNCS};
    for (const char* server : kAllServers) {
        SCOPED_TRACE(server);
        expectApiInitFailed(qxtest::runServer(server, probeObject(9, 5), options));
        expectApiInitFailed(qxtest::runServer(server, probeObject(12, 0), options));
        // An older host is not asked again; it is refused for its version.
        RunResult old = qxtest::runServer(server, probeObject(9, 4), options);
        EXPECT_EQ(qxtest::messageTexts(old.messages, MessageKind::Error),
                  std::vector<std::string>{QX_MSG_HOST_TOO_OLD});
    }
}

TEST(Binding, AnyMissingGlobalIsSurvived) {
    // Every supported host has them all; without one a command may refuse,
    // but it never calls through the missing record and never leaves an edit open.
    const char* const globals[] = {QX_GLOBAL_PRODUCT_INFO,  QX_GLOBAL_STATE_QUERY,     QX_GLOBAL_SURFACE_FUNCS,
                                   QX_GLOBAL_MESSAGE_FUNCS, QX_GLOBAL_PANEL_SERVICES, QX_GLOBAL_RASTER_SERVICES};
    for (const char* global : globals) {
        HostOptions options;
        options.faults.missingGlobals = {global};
        for (const char* server : kAllServers) {
            SCOPED_TRACE(std::string(server) + " without " + global);
            RunResult run = qxtest::runServer(server, probeObject(10, 0), options);
            EXPECT_EQ(run.result, 0);
            if (std::string(global) == QX_GLOBAL_MESSAGE_FUNCS) {
                EXPECT_TRUE(run.messages.empty());
            }
            if (std::string(global) == QX_GLOBAL_PRODUCT_INFO) {
                EXPECT_EQ(qxtest::messageTexts(run.messages, MessageKind::Error),
                          std::vector<std::string>{QX_MSG_HOST_TOO_OLD});
            }
            if (std::string(global) == QX_GLOBAL_STATE_QUERY)
                expectApiInitFailed(run);
        }
    }
}

TEST(NormalMapSetter, IsFoundInTheCoreLibraryOfTheHostVersionOnly) {
    // Clear-on-surfaces acts only through the setter, so whether the name goes
    // shows whether the setter was found.
    const struct {
        uint32_t major, minor;
        bool coreLibrary, exportMissing, found;
    } cases[] = {
        {9, 5, true, false, true},    // "gcore9.dll"
        {9, 9, true, false, true},
        {10, 0, true, false, true},   // "gcore.dll"
        {11, 4, true, false, true},
        {9, 5, false, false, false},  // core library not loaded
        {10, 0, false, false, false},
        {9, 5, true, true, false},    // loaded without the export
        {10, 0, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + (c.coreLibrary ? " core" : "") +
                     (c.exportMissing ? " without export" : ""));
        HostOptions options;
        options.faults.coreExportMissing = c.exportMissing;
        RunResult run = qxtest::runServer("QX_ClearSurfVNorms", probeObject(c.major, c.minor, c.coreLibrary), options);
        EXPECT_TRUE(run.messages.empty());
        EXPECT_EQ(skinNormalMap(run.object),
                  c.found ? std::nullopt : std::optional<std::string>("QX_VNormals"));
        // Without the setter, clearing the vertices still works.
        RunResult clear = qxtest::runServer("QX_ClearVNorms", probeObject(c.major, c.minor, c.coreLibrary), options);
        EXPECT_TRUE(clear.messages.empty());
        EXPECT_EQ(cornerValueCount(clear.object), 0u);
    }
}

TEST(ForegroundCheck, AnEmptyForegroundIsReportedByTheCountingCommands) {
    ObjectBuilder b;
    b.surface("Skin", 60);
    b.layer("empty foreground");
    b.background("bg");
    b.grid(2, 2, "Skin").tagAll("0:1").selectAll();
    Object object = b.build();
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = "QX_VNormals";
    map.cornerValues[{1, 0, 0}] = {0, 0, 1};
    map.pointValues[{1, 0}] = {0, 0, 1};
    object.vertexMaps.push_back(map);

    for (const char* server : kCountingServers) {
        SCOPED_TRACE(server);
        RunResult run = qxtest::runServer(server, object);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0].kind, MessageKind::Info);
        EXPECT_EQ(run.messages[0].text, QX_MSG_NO_FG_POLYGONS);
        EXPECT_FALSE(run.messages[0].hasSecondLine);
        EXPECT_TRUE(run.undoSteps.empty());
        EXPECT_EQ(run.object.layers[1].polygons[0].tags.at(kTypeSmGr), "0:1");
        EXPECT_TRUE(run.object.layers[1].polygons[0].selected);
    }
    // Clear-from-vertices does not count: it finds the map, clears nothing of
    // the background, and says nothing.
    RunResult clear = qxtest::runServer("QX_ClearVNorms", object);
    EXPECT_TRUE(clear.messages.empty());
    EXPECT_NE(qxtest::cornerValue(clear.object, "QX_VNormals", 1, 0, 0), nullptr);
    EXPECT_NE(qxtest::pointValue(clear.object, "QX_VNormals", 1, 0), nullptr);
}

TEST(CommandFrame, NoCommandLeavesAnEditOpen) {
    // runServer fails the test when an edit is open or the host saw a fault.
    const Object objects[] = {
        probeObject(10, 0),
        probeObject(9, 4),
        ObjectBuilder().build(),
        ObjectBuilder().grid(3, 3).tagAll("1:2").selectAll().build(),
    };
    for (const Object& object : objects)
        for (const char* server : kAllServers) {
            SCOPED_TRACE(server);
            qxtest::runServer(server, object);
        }
}

}  // namespace
