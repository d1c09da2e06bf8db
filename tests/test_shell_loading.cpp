// The library as the host sees it: the exported descriptor, its server table
// and the activation contract, through the real loading path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/lw_module.h"
#include "support/test_support.h"

namespace {

using modeler::MessageKind;
using modeler::Object;
using qxtest::ObjectBuilder;

// Tags stay as code and text pairs in a vector, not a map, because the checks below compare them
// by position as well as by value.
struct ExpectedServer {
    const char* name;
    std::vector<std::pair<uint32_t, std::string>> tags;
};

// Order matters here: the descriptor test steps through the module's records alongside this list,
// so moving a server or a tag on one side only makes it fail. The list is a function-local static,
// so the returned reference stays valid for the whole run.
const std::vector<ExpectedServer>& expectedServers() {
    static const std::vector<ExpectedServer> servers = {
        {"QX_EditSmGroups",
         {{0x00000, "QX Set Smooth Groups..."}, {0x40000, "Edit Smooth Groups"}, {0x50000, "pol"}}},
        {"QX_UpdateVNorms",
         {{0x00000, "QX Update VNormals"}, {0x40000, "Update Vertex Normals"}, {0x50000, "pol"}}},
        {"QX_ClearSurfVNorms",
         {{0x00000, "QX Clear VNorms On Surfs"}, {0x40000, "Clear QX Vertex Normal Map On Surfaces"}}},
        {"QX_ClearVNorms",
         {{0x00000, "QX Clear VNorms From Verts"},
          {0x40000, "Clear QX Vertex Normal Map From Vertices"},
          {0x50000, "pnt"}}},
        {"QX_SelBySmGroup",
         {{0x00000, "QX Select By Smooth Group..."}, {0x40000, "Select By Smooth Group"}, {0x50000, "pol"}}},
    };
    return servers;
}

TEST(ModuleDescriptor, CarriesTheSyncWordVersionsAndLifecycleFunctions) {
    auto host = qxtest::loadedModeler(ObjectBuilder().build());
    ASSERT_TRUE(host);
    const ModuleDescriptor* descriptor = host->descriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->syncWord, 0x04121994u);
    EXPECT_EQ(descriptor->systemVersion, 3u);
    EXPECT_EQ(descriptor->machineWord, 0x300u);
    // These two are asserted, not just expected, because both pointers are called below.
    ASSERT_NE(descriptor->startup, nullptr);
    ASSERT_NE(descriptor->shutdown, nullptr);
    // The token only has to be non-null; it is 1. Shutdown has nothing to release.
    void* token = descriptor->startup();
    EXPECT_EQ(token, reinterpret_cast<void*>(uintptr_t(1)));
    descriptor->shutdown(token);
}

// Both sides of the contract are checked: the raw records the module exports, and then the list
// the host builds from them.
TEST(ModuleDescriptor, ListsTheFiveServersWithExactlyTheirTagsThenANullRecord) {
    auto host = qxtest::loadedModeler(ObjectBuilder().build());
    ASSERT_TRUE(host);
    const ServerRecord* record = host->descriptor()->servers;
    ASSERT_NE(record, nullptr);
    for (const ExpectedServer& expected : expectedServers()) {
        SCOPED_TRACE(expected.name);
        // A table with too few servers reaches its null record here. The assertion stops the test
        // before the tags are read through null or the walk steps past the end.
        ASSERT_NE(record->name, nullptr);
        EXPECT_STREQ(record->className, "CommandSequence");
        EXPECT_STREQ(record->name, expected.name);
        EXPECT_NE(record->activate, nullptr);
        ASSERT_NE(record->tags, nullptr);
        size_t i = 0;
        // A null text ends a tag list, so the list carries no count of its own.
        for (; record->tags[i].text; ++i) {
            // This guards the reads of expected.tags[i] below. QX_ClearSurfVNorms has two tags,
            // for example, so a third one stops the test at i = 2 instead of indexing past the
            // vector.
            ASSERT_LT(i, expected.tags.size()) << "extra tag " << record->tags[i].text;
            EXPECT_EQ(record->tags[i].code, expected.tags[i].first);
            EXPECT_STREQ(record->tags[i].text, expected.tags[i].second.c_str());
        }
        // The loop only catches extra or differing tags; a list that ends too early shows up here.
        EXPECT_EQ(i, expected.tags.size());
        EXPECT_EQ(record->tags[i].code, 0u);
        ++record;
    }
    // After five steps the pointer stands on the record that ends the table, so a sixth server
    // would fail these four checks.
    EXPECT_EQ(record->className, nullptr);
    EXPECT_EQ(record->name, nullptr);
    EXPECT_EQ(record->activate, nullptr);
    EXPECT_EQ(record->tags, nullptr);

    // The host reads the same table.
    std::vector<modeler::ServerInfo> servers = host->servers();
    // The sizes must match before the loop, which indexes both lists with the same k.
    ASSERT_EQ(servers.size(), expectedServers().size());
    for (size_t k = 0; k < servers.size(); ++k) {
        EXPECT_EQ(servers[k].name, expectedServers()[k].name);
        EXPECT_EQ(servers[k].tags, expectedServers()[k].tags);
    }
}

// An object on which every command has something to do or to say: a map to
// clear, a surface naming it, and an empty foreground for the commands that
// count polygons.
Object busyObject() {
    ObjectBuilder b;
    b.surface("Skin", 60, "QX_VNormals");
    b.layer("empty foreground");
    // The polygon and its points go into this second layer, which is why the corner value below
    // uses layer index 1 in its layer, point, polygon key.
    b.background("bg");
    uint32_t p0 = b.point(0, 0, 0), p1 = b.point(1, 0, 0), p2 = b.point(0, 1, 0);
    b.polygon({p0, p1, p2}, "Skin", "0:1", true);
    Object object = b.build();
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = "QX_VNormals";
    map.cornerValues[{1, p0, 0}] = {0, 0, 1};
    object.vertexMaps.push_back(map);
    return object;
}

TEST(Activation, AWrongVersionGivesOneAndDoesNothing) {
    for (const ExpectedServer& server : expectedServers()) {
        // 2 and 4 are the neighbours of 3, so a check that refused only older or only newer
        // versions would fail on one of them.
        for (int32_t version : {2, 4}) {
            SCOPED_TRACE(std::string(server.name) + " version " + std::to_string(version));
            qxtest::RunResult run = qxtest::runServer(server.name, busyObject(), {}, version);
            EXPECT_EQ(run.result, 1);
            EXPECT_TRUE(run.messages.empty());
            EXPECT_TRUE(run.undoSteps.empty());
            // Asserted because the next line dereferences the surface it finds.
            ASSERT_NE(run.object.findSurface("Skin"), nullptr);
            EXPECT_EQ(run.object.findSurface("Skin")->normalMap, std::optional<std::string>("QX_VNormals"));
        }
    }
}

// A command's own failure reaches the user as an error message, while the activation result
// reports only whether the version was accepted.
TEST(Activation, VersionThreeGivesZeroEvenWhenTheCommandFails) {
    for (const ExpectedServer& server : expectedServers()) {
        SCOPED_TRACE(server.name);
        // Succeeding or failing, the result is 0.
        EXPECT_EQ(qxtest::runServer(server.name, busyObject()).result, 0);
        // Host 9.0 is below the 9.5 minimum, so each of the commands is refused, which gives a
        // dependable failure to check the result against.
        Object old = ObjectBuilder().host(9, 0).cube().build();
        qxtest::RunResult refused = qxtest::runServer(server.name, old);
        EXPECT_EQ(refused.result, 0);
        EXPECT_FALSE(qxtest::messageTexts(refused.messages, MessageKind::Error).empty());
    }
}

}  // namespace
