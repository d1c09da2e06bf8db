// LWO2 objects read into the stand-in and written back: what the reader
// models, byte-for-byte round trips, and edits that change only the chunks
// whose data they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/lw_types.h"
#include "modeler/formats/object_files.h"
#include "support/lwo_fixture.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::lwoChunks;
using qxtest::LwoChunk;

// The IDs named here are those that several tests look up by map or tag type; the kType names
// further down are not declared in these lines. An ID is four characters packed into one number,
// so it compares as a plain uint32_t.
constexpr uint32_t kPART = makeTypeId('P', 'A', 'R', 'T');
constexpr uint32_t kTXUV = makeTypeId('T', 'X', 'U', 'V');
// The fourth character is a space because an ID has no shorter form. The same space shows up when
// a chunk's subtype is printed, which is why one expected list below has two spaces after RGB.
constexpr uint32_t kRGB = makeTypeId('R', 'G', 'B', ' ');
constexpr uint32_t kSUBD = makeTypeId('S', 'U', 'B', 'D');

// Reads bytes as an LWO whatever the name says, since the extension is passed separately. A failed
// read is recorded with EXPECT, as ASSERT cannot be used in a function that returns a value, so
// the test goes on with whatever the object then holds.
modeler::Object load(const std::string& bytes, const std::string& name = "fixture.lwo") {
    modeler::Object object;
    std::string error;
    EXPECT_TRUE(modeler::loadObjectFromBytes(name, bytes, ".lwo", {}, &object, &error)) << error;
    return object;
}

// Goes through a real file: writes into a scratch folder and gives back the contents, so callers
// compare bytes and not paths. The extension picks the format, ".lwo" unless a caller asks for
// another such as ".json".
std::string save(const modeler::Object& object, const std::string& extension = ".lwo") {
    qxtest::ScratchFolder folder;
    std::string path = folder.file("out" + extension), error;
    EXPECT_TRUE(modeler::saveObjectFile(path, object, {}, &error)) << error;
    return qxtest::fileText(path);
}


// Pins the numbering the other tests rely on: layers count from 0 in the object although the first
// has number 1, and polygons are numbered through a layer across its POLS chunks.
TEST(LwoFiles, ReadsLayersPolygonsTagsSurfacesAndMaps) {
    modeler::Object object = load(qxtest::richLwoFixture());
    ASSERT_EQ(object.layers.size(), 2u);
    const modeler::Layer& base = object.layers[0];
    const modeler::Layer& detail = object.layers[1];
    EXPECT_EQ(base.number, 1);
    EXPECT_TRUE(base.foreground);
    EXPECT_EQ(detail.number, 2);
    EXPECT_TRUE(detail.hidden);
    EXPECT_FALSE(detail.foreground) << "hidden layers are background layers";
    EXPECT_EQ(detail.parent, std::optional<uint16_t>(1));
    EXPECT_EQ(detail.pivot.z, 3.0);
    EXPECT_EQ(detail.name, "detail");

    ASSERT_EQ(base.points.size(), 8u);
    ASSERT_EQ(base.polygons.size(), 8u) << "three POLS chunks in one layer";
    EXPECT_EQ(base.polygons[6].type, kSUBD);
    EXPECT_EQ(base.polygons[7].type, kTypeCURV);
    EXPECT_EQ(base.polygons[7].flags, 3);
    EXPECT_TRUE(std::ranges::equal(base.polygons[7].points, std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(base.polygons[4].surface, "Trim");
    EXPECT_EQ(base.polygons[6].surface, "Body") << "PTAG indices count within their POLS";
    EXPECT_EQ(base.polygons[7].surface, "Trim");
    EXPECT_EQ(base.polygons[2].tags.at(kTypeSmGr), "1:0");
    EXPECT_EQ(base.polygons[5].tags.at(kPART), "Handle");
    // A polygon without a tag of a type has no entry for it, not an entry with empty text, so
    // absence is tested with count.
    EXPECT_EQ(base.polygons[3].tags.count(kTypeSmGr), 0u);
    EXPECT_EQ(detail.polygons[0].tags.at(kTypeSmGr), "0:2");

    const modeler::Surface* body = object.findSurface("Body");
    ASSERT_TRUE(body);
    // The angle is in radians. It is compared as a float because the file stores four-byte floats,
    // and widening one to double would not match a double constant in general.
    EXPECT_FLOAT_EQ(float(body->smoothingAngle), 1.0f);
    EXPECT_FALSE(body->normalMap);

    // Maps of one to three values are the object's, the unused values 0;
    // colours with alpha stay in the file's bytes.
    const modeler::VertexMap* tint = object.findVertexMap(kRGB, "Tint");
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->pointValues.size(), 2u);
    // Point values are keyed by layer index and point: {0, 1} is point 1 of the first layer.
    EXPECT_EQ(tint->pointValues.at({0, 1}), (modeler::Float3{0.5f, 0.25f, 1}));
    EXPECT_EQ(tint->cornerValues.size(), 2u);
    // Corner values are keyed by layer index, point and then polygon: {0, 2, 4} is point 2 as
    // polygon 4 uses it. The point comes before the polygon, which is easy to swap without the
    // compiler noticing.
    EXPECT_EQ(tint->cornerValues.at({0, 2, 4}), (modeler::Float3{1, 1, 0}));
    const modeler::VertexMap* uv = object.findVertexMap(kTXUV, "UVMap");
    ASSERT_TRUE(uv);
    EXPECT_EQ(uv->dimension, 2);
    EXPECT_EQ(uv->pointValues.size(), 8u);
    EXPECT_EQ(uv->pointValues.at({0, 2}), (modeler::Float3{0.25f, 0.75f, 0}));
    EXPECT_EQ(uv->cornerValues.at({0, 0, 0}), (modeler::Float3{0.1f, 0.9f, 0}));
    const modeler::VertexMap* weight = object.findVertexMap(makeTypeId('W', 'G', 'H', 'T'), "Weight");
    ASSERT_TRUE(weight);
    EXPECT_EQ(weight->dimension, 1);
    EXPECT_EQ(weight->pointValues.at({0, 3}), (modeler::Float3{0.75f, 0, 0}));
    // A value is a Float3, so a map of four values per point has no place in the object. Looking
    // it up gives null, while its chunk still has to survive an unchanged save.
    EXPECT_FALSE(object.findVertexMap(makeTypeId('R', 'G', 'B', 'A'), "Paint"));
}

// Covers both fixtures in one loop. The strings are compared inside EXPECT_TRUE, so a failure
// prints the names of the changed chunks instead of two binary files.
TEST(LwoFiles, UnchangedObjectsComeBackByteForByte) {
    for (const std::string& file : {qxtest::richLwoFixture(), qxtest::cubeLwoFixture()}) {
        std::string again = save(load(file));
        EXPECT_TRUE(again == file) << "changed chunks: " << ::testing::PrintToString(qxtest::changedLwoChunks(file, again));
    }
}

TEST(LwoFiles, EditsChangeOnlyTheChunksHoldingWhatChanged) {
    const std::string file = qxtest::richLwoFixture();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; whatever
        // an edit needs has to be written inside it.
        void (*edit)(modeler::Object&);
        // In the notation of changedLwoChunks, and in its order, as the vectors are compared
        // whole: a bare name is a chunk whose bytes differ, "+" one that was added and "-" one
        // that is gone. A text not yet in TAGS changes TAGS too; taking a tag off leaves TAGS as
        // it was.
        std::vector<std::string> changed;
    } cases[] = {
        {"a new SmGr text", [](modeler::Object& o) { o.layers[0].polygons.setTag(3, kTypeSmGr, "0:4"); },
         {"TAGS", "PTAG/SmGr"}},
        {"a SmGr tag on a polygon of a POLS without one",
         [](modeler::Object& o) { o.layers[0].polygons.setTag(6, kTypeSmGr, "0:1"); }, {"+PTAG/SmGr"}},
        {"the last SmGr tag of a layer taken off", [](modeler::Object& o) { o.layers[1].polygons.removeTag(0, kTypeSmGr); },
         {"-PTAG"}},
        {"a normal map named on a surface", [](modeler::Object& o) { o.findSurface("Trim")->normalMap = "QX_VNormals"; },
         {"SURF"}},
        {"a point moved", [](modeler::Object& o) { o.layers[1].points[2].position.y = 2; }, {"PNTS", "BBOX"}},
        {"corner normals in the first layer",
         [](modeler::Object& o) {
             // The braces fill type, name and dimension, then the two value tables, both empty at
             // first.
             modeler::VertexMap map{kTypeNORM, "QX_VNormals", 3, {}, {}};
             // Both entries are for point 0 of the first layer, once in polygon 0 and once in
             // polygon 6. Those polygons come from different POLS chunks, and a VMAD counts
             // polygons from the POLS before it, so one map needs two VMAD chunks.
             map.cornerValues[{0, 0, 0}] = {0, 0, -1};
             map.cornerValues[{0, 0, 6}] = {0, 0, -1};
             o.vertexMaps.push_back(std::move(map));
         },
         {"+VMAD/NORM", "+VMAD/NORM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded afresh for each case, so that one edit does not show up in the changes expected
        // of the next.
        modeler::Object object = load(file);
        c.edit(object);
        std::string after = save(object);
        std::vector<std::string> changed = qxtest::changedLwoChunks(file, after);
        EXPECT_EQ(changed, c.changed);
        // The second round trip starts from the edited file: reading it and saving it without an
        // edit must give the same bytes, so what the writer makes is stable from the first save
        // on.
        modeler::Object again = load(after);
        EXPECT_TRUE(save(again) == after) << "a written file comes back the same";
    }
}

TEST(LwoFiles, ATagTypeSpreadOverTwoChunksIsWrittenAsOneOnceItChanges) {
    qxtest::LwoFile f;
    // Tag 0 is "Body" and tag 1 is "0:1"; the two PTAG chunks below refer to tag 1 by that
    // position.
    f.chunk("TAGS", qxtest::IffData().s0("Body").s0("0:1"));
    f.chunk("LAYR", qxtest::IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
    f.chunk("PNTS", qxtest::IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
    // Two triangles over the same three points, the second in reverse order, which gives each of
    // the PTAG chunks a polygon of its own.
    f.chunk("POLS", qxtest::IffData().id("FACE").u2(3).vx(0).vx(1).vx(2).u2(3).vx(2).vx(1).vx(0));
    f.chunk("PTAG", qxtest::IffData().id("SmGr").vx(0).u2(1));
    f.chunk("PTAG", qxtest::IffData().id("SmGr").vx(1).u2(1));
    modeler::Object object = load(f.bytes());
    // Before any edit the split has to stay: joining the two chunks already here would break the
    // byte-for-byte rule for unchanged objects.
    EXPECT_TRUE(save(object) == f.bytes());
    object.layers[0].polygons.setTag(1, kTypeSmGr, "0:2");
    std::string written = save(object);
    // TAGS gains "0:2", the first PTAG is rewritten to hold both polygons, and the second goes. If
    // the second stayed, it would still give polygon 1 its old tag 1, "0:1".
    EXPECT_EQ(qxtest::changedLwoChunks(f.bytes(), written), (std::vector<std::string>{"TAGS", "PTAG/SmGr", "-PTAG"}));
    modeler::Object again = load(written);
    EXPECT_EQ(again.layers[0].polygons[0].tags.at(kTypeSmGr), "0:1");
    EXPECT_EQ(again.layers[0].polygons[1].tags.at(kTypeSmGr), "0:2");
}

// A VMAD refers to polygons by their place in the POLS before it, so a new one cannot simply be
// put anywhere in the file.
TEST(LwoFiles, NewCornerNormalsGoAfterTheirPolygonsAndTags) {
    modeler::Object object = load(qxtest::cubeLwoFixture());
    modeler::VertexMap map{kTypeNORM, "QX_VNormals", 3, {}, {}};
    // The normal is for point 1 of polygon 0, one corner, which is enough to make the writer add a
    // chunk.
    map.cornerValues[{0, 1, 0}] = {0, 0, -1};
    object.vertexMaps.push_back(std::move(map));
    std::vector<LwoChunk> chunks = lwoChunks(save(object));
    std::string order;
    for (const LwoChunk& chunk : chunks) order += chunk.id + " ";
    // The new VMAD stands after the POLS and its two PTAG chunks, and ahead of ZZZQ, a chunk the
    // object does not model and which keeps its place before SURF.
    EXPECT_EQ(order, "TAGS LAYR PNTS BBOX VMAP POLS PTAG PTAG VMAD ZZZQ SURF ");
}

TEST(LwoFiles, AddedElementsGiveAConsistentFileWithTheUnmodelledChunks) {
    modeler::Object object = load(qxtest::richLwoFixture());
    modeler::Layer& base = object.layers[0];
    // The layer had 8 points, 0 to 7, so this one gets index 8, which the polygon added next
    // names. A polygon naming it without the point being there would give a file the reader
    // refuses.
    base.points.push_back({{0, 0, 5}, false});
    base.polygons.add(modeler::NewPolygon{kTypeFACE, {0, 1, 8}, "Body", false, {{kTypeSmGr, "0:8"}}, 0});
    std::string written = save(object);
    modeler::Object again = load(written);
    ASSERT_EQ(again.layers.size(), 2u);
    ASSERT_EQ(again.layers[0].polygons.size(), 9u);
    // The new polygon follows the existing ones as number 8, so polygon 7 is still the curve
    // checked below, and tags keyed by polygon number stay on their polygons.
    EXPECT_EQ(again.layers[0].polygons[8].tags.at(kTypeSmGr), "0:8");
    EXPECT_EQ(again.layers[0].polygons[7].type, kTypeCURV);
    EXPECT_TRUE(again.layers[1].hidden);
    std::string ids;
    for (const LwoChunk& chunk : lwoChunks(written)) ids += chunk.id + " ";
    for (const char* kept : {"CLIP", "ENVL", "ZZZQ"}) EXPECT_NE(ids.find(kept), std::string::npos) << kept;
    // The layer gained a point: its per-point maps the object cannot hold
    // no longer fit it; with its points as they were, they are kept.
    std::string subtypes;
    for (const LwoChunk& chunk : lwoChunks(written)) subtypes += chunk.subtype + " ";
    // Searches the subtypes of the whole file, so an RGBA map left in either layer would fail the
    // test.
    EXPECT_EQ(subtypes.find("RGBA"), std::string::npos);

    modeler::Object fewerPolygons = load(qxtest::richLwoFixture());
    // Drops the last polygon, the curve, and leaves the points alone. That is the opposite of the
    // edit above: a map per point still fits the layer, though its polygons have changed.
    fewerPolygons.layers[0].polygons.keepFirst(fewerPolygons.layers[0].polygons.size() - 1);
    std::string fewer;
    for (const LwoChunk& chunk : lwoChunks(save(fewerPolygons))) fewer += chunk.id + "/" + chunk.subtype + " ";
    EXPECT_NE(fewer.find("VMAP/RGBA"), std::string::npos) << "the points are as they were: " << fewer;
    EXPECT_NE(fewer.find("VMAP/TXUV"), std::string::npos) << fewer;
    EXPECT_NE(fewer.find("VMAD/TXUV"), std::string::npos) << "the object holds the map: written anew " << fewer;
}

TEST(LwoFiles, ObjectsFromElsewhereGetAFileTheHostReads) {
    // Built in memory, so there are no file bytes to fall back on and the writer has to produce
    // each chunk from the object itself. The surface angle is given in degrees here.
    modeler::Object object = qxtest::ObjectBuilder()
                                 .surface("Skin", 60, std::string("QX_VNormals"))
                                 .cube(2, "Skin")
                                 .tagAll("0:1")
                                 .background("back")
                                 .cube(1, "Skin")
                                 .build();
    modeler::VertexMap map{kTypeNORM, "QX_VNormals", 3, {}, {}};
    // Taken from the polygon's own point list, so the map entry is for a corner that exists: the
    // third corner of polygon 1.
    const uint32_t corner = object.layers[0].polygons[1].points[2];
    map.cornerValues[{0, corner, 1}] = {0.25f, 0.5f, 0.75f};
    object.vertexMaps.push_back(std::move(map));
    std::string written = save(object);
    std::string ids;
    for (const LwoChunk& chunk : lwoChunks(written)) ids += chunk.id + (chunk.subtype.empty() ? "" : "/" + chunk.subtype) + " ";
    // The second layer has no PTAG/SmGr because tagAll comes before its cube is added. The VMAD
    // stays with the first layer, whose polygons it refers to, and the one SURF both cubes share
    // comes after the layers.
    EXPECT_EQ(ids, "TAGS LAYR PNTS BBOX POLS/FACE PTAG/SURF PTAG/SmGr VMAD/NORM LAYR PNTS BBOX POLS/FACE PTAG/SURF SURF ");
    modeler::Object again = load(written);
    ASSERT_EQ(again.layers.size(), 2u);
    EXPECT_EQ(again.layers[0].points.size(), object.layers[0].points.size());
    EXPECT_TRUE(std::ranges::equal(again.layers[1].polygons[5].points, object.layers[1].polygons[5].points));
    EXPECT_EQ(again.layers[0].polygons[0].tags.at(kTypeSmGr), "0:1");
    EXPECT_EQ(again.findSurface("Skin")->normalMap, std::optional<std::string>("QX_VNormals"));
    // 60 degrees has to come back as 60 * pi / 180, about 1.0472 radians.
    EXPECT_FLOAT_EQ(float(again.findSurface("Skin")->smoothingAngle), float(60 * 3.14159265358979323846 / 180));
    EXPECT_EQ(again.findVertexMap(kTypeNORM, "QX_VNormals")->cornerValues.at({0, corner, 1})[2], 0.75f);
    EXPECT_TRUE(save(again) == written);
}

// The file has neither TAGS nor PTAG, so no surface is named in it; the object must still offer
// one to look up, and saving must not add chunks for it.
TEST(LwoFiles, PolygonsWithoutASurfaceTagAreOnTheDefaultSurface) {
    qxtest::LwoFile f;
    f.chunk("LAYR", qxtest::IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
    f.chunk("PNTS", qxtest::IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
    f.chunk("POLS", qxtest::IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    modeler::Object object = load(f.bytes());
    ASSERT_TRUE(object.findSurface(""));
    EXPECT_TRUE(save(object) == f.bytes());
    modeler::Object viaJson;
    std::string error;
    // The same object has to survive a trip through JSON too, where the polygon must not be lost
    // for want of a named surface.
    ASSERT_TRUE(modeler::loadObjectFromBytes("o.json", save(object, ".json"), ".json", {}, &viaJson, &error)) << error;
    EXPECT_EQ(viaJson.polygonCount(), 1u);
    object.findSurface("")->normalMap = "QX_VNormals";
    EXPECT_EQ(qxtest::changedLwoChunks(f.bytes(), save(object)), std::vector<std::string>{})
        << "the default surface has no SURF of its own";
}

// These settings come from the LWO fixture, and the JSON text is the single thing passed on to the
// second object, so a setting that was not written cannot be found here.
TEST(LwoFiles, JsonCarriesTheHostsLayerSettingsAndPolygonFlags) {
    modeler::Object object = load(qxtest::richLwoFixture());
    modeler::Object viaJson;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFromBytes("o.json", save(object, ".json"), ".json", {}, &viaJson, &error)) << error;
    const modeler::Layer& detail = viaJson.layers[1];
    EXPECT_EQ(detail.number, 2);
    EXPECT_TRUE(detail.hidden);
    EXPECT_EQ(detail.parent, std::optional<uint16_t>(1));
    EXPECT_EQ(detail.pivot.y, 2.0);
    EXPECT_EQ(viaJson.layers[0].polygons[7].flags, 3);
    // Objects made here write no such keys.
    std::string plain = save(qxtest::ObjectBuilder().cube().build(), ".json");
    // The quotes are part of the search, so just a whole key matches and not the same word inside
    // some other text.
    for (const char* key : {"\"number\"", "\"hidden\"", "\"pivot\"", "\"parent\"", "\"flags\""})
        EXPECT_EQ(plain.find(key), std::string::npos) << key;
}

// Maps of one and two values go through JSON with as many values per
// entry, and a new LWO gets them with their dimension.
TEST(LwoFiles, MapsOfEveryDimensionTheObjectHoldsTravelThroughJson) {
    modeler::Object object = load(qxtest::richLwoFixture());
    std::string json = save(object, ".json");
    // Layer 0, point 2, then u and v: a map of dimension 2 writes two values, not the unused third
    // zero the object keeps. The weight map below writes one, for point 3.
    EXPECT_NE(json.find("[0, 2, 0.25, 0.75]"), std::string::npos) << json;
    EXPECT_NE(json.find("[0, 3, 0.75]"), std::string::npos) << json;
    modeler::Object viaJson;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFromBytes("o.json", json, ".json", {}, &viaJson, &error)) << error;
    // With the number of maps equal here, and the number of entries equal for each map below,
    // finding the original's entries in the copy is enough to show that the copy holds nothing
    // extra.
    ASSERT_EQ(viaJson.vertexMaps.size(), object.vertexMaps.size());
    for (const modeler::VertexMap& map : object.vertexMaps) {
        SCOPED_TRACE(map.name);
        const modeler::VertexMap* back = viaJson.findVertexMap(map.type, map.name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->dimension, map.dimension);
        EXPECT_EQ(back->pointValues.size(), map.pointValues.size());
        for (const auto& [ref, value] : map.pointValues) EXPECT_EQ(back->pointValues.at(ref), value);
        EXPECT_EQ(back->cornerValues.size(), map.cornerValues.size());
        for (const auto& [ref, value] : map.cornerValues) EXPECT_EQ(back->cornerValues.at(ref), value);
    }
    EXPECT_EQ(save(viaJson, ".json"), json);
    // An object read from JSON has no LWO bytes behind it, so this file is made from the object
    // alone. That is why the list below has no RGBA map: the object never held it.
    std::string fresh = save(viaJson);
    std::string maps;
    for (const LwoChunk& chunk : lwoChunks(fresh))
        if (chunk.id == "VMAP" || chunk.id == "VMAD") maps += chunk.id + "/" + chunk.subtype + " ";
    EXPECT_EQ(maps, "VMAP/TXUV VMAP/RGB  VMAP/WGHT VMAD/TXUV VMAD/RGB  ") << maps;
    modeler::Object again = load(fresh);
    EXPECT_EQ(again.findVertexMap(kTXUV, "UVMap")->dimension, 2);
    const modeler::VertexMap& uv = *again.findVertexMap(kTXUV, "UVMap");
    EXPECT_EQ(uv.cornerValues.size(), object.findVertexMap(kTXUV, "UVMap")->cornerValues.size());
    for (const auto& [ref, value] : object.findVertexMap(kTXUV, "UVMap")->cornerValues) EXPECT_EQ(uv.cornerValues.at(ref), value);
}

// OBJ takes the first UV map when the object has no OBJ texture map, and
// its notes say which, and which it left out.
TEST(LwoFiles, OneOfSeveralUvMapsGoesToObjWithANote) {
    modeler::Object object = qxtest::ObjectBuilder().surface("Body", 30).cube(1, "Body").build();
    for (const char* name : {"First", "Second"}) {
        modeler::VertexMap map{kTXUV, name, 2, {}, {}};
        // The first map has u = 0.25 at each of the cube's 8 points and the second 0.75, so a
        // single number in the OBJ tells which map was written.
        for (uint32_t p = 0; p < 8; ++p) map.pointValues[{0, p}] = {name[0] == 'F' ? 0.25f : 0.75f, 0.5f, 0};
        object.vertexMaps.push_back(std::move(map));
    }
    std::vector<modeler::FileNote> notes;
    modeler::ObjectFileOptions options;
    // The options keep a pointer, not a copy, so notes has to live at least as long as the save
    // that fills it.
    options.notes = &notes;
    qxtest::ScratchFolder folder;
    std::string path = folder.file("out.obj"), error;
    ASSERT_TRUE(modeler::saveObjectFile(path, object, options, &error)) << error;
    EXPECT_NE(qxtest::fileText(path).find("vt 0.25 0.5\n"), std::string::npos);
    EXPECT_EQ(qxtest::fileText(path).find("vt 0.75"), std::string::npos);
    std::string texts;
    for (const modeler::FileNote& note : notes) texts += note.text + "\n";
    // Compared as one text, so the order of the notes and their number are checked along with the
    // wording.
    EXPECT_EQ(texts,
              "OBJ: the texture coordinates are those of TXUV map \"First\", of 2 texture maps\n"
              "OBJ leaves out what it cannot hold: TXUV map \"Second\"\n");
}

TEST(LwoFiles, RecognisedByContent) {
    modeler::Object object;
    std::string error;
    qxtest::ScratchFolder folder;
    // LWO bytes under an OBJ name: the load can only succeed if the contents, not the extension,
    // decide the format.
    qxtest::writeFileBytes(folder.file("named.obj"), qxtest::cubeLwoFixture());
    ASSERT_TRUE(modeler::loadObjectFile(folder.file("named.obj"), {}, &object, &error)) << error;
    EXPECT_EQ(object.polygonCount(), 6u);
    std::string lwob = qxtest::cubeLwoFixture();
    // Bytes 0 to 3 are "FORM" and 4 to 7 its size, so the form type starts at byte 8. The
    // replacement is four characters as well, which keeps the size right and leaves the type as
    // the one difference.
    lwob.replace(8, 4, "LWOB");
    qxtest::writeFileBytes(folder.file("old.lwo"), lwob);
    EXPECT_FALSE(modeler::loadObjectFile(folder.file("old.lwo"), {}, &object, &error));
    EXPECT_NE(error.find("is an LWOB file"), std::string::npos) << error;
}

TEST(LwoFiles, WhatTheFormatCannotHoldIsRefusedBeforeWriting) {
    struct Case {
        const char* what;
        void (*edit)(modeler::Object&);
        // A part of the message that belongs to this case, so a refusal for some other reason does
        // not pass. The limits tested are a count of 1023 points per polygon, text that ends at
        // its first NUL, and a float's range of about 3.4e38 against 1e300.
        const char* reason;
    } cases[] = {
        {"a polygon of 1024 points",
         [](modeler::Object& o) { o.layers[0].polygons.setPoints(0, std::vector<uint32_t>(1024, 0)); }, "at most 1023"},
        {"a NUL in a tag", [](modeler::Object& o) { o.layers[0].polygons.setTag(0, kTypeSmGr, std::string("0:1\0x", 5)); },
         "holds a NUL"},
        {"a point past a float", [](modeler::Object& o) { o.layers[0].points[0].position.x = 1e300; },
         "past the range of a float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ordinary cube the writer would take, so the edit is what makes the save fail.
        modeler::Object object = qxtest::ObjectBuilder().cube().build();
        c.edit(object);
        qxtest::ScratchFolder folder;
        std::string error;
        EXPECT_FALSE(modeler::saveObjectFile(folder.file("out.lwo"), object, {}, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Nothing may be left in the folder, not even a partial file: the check has to come before
        // the output is created.
        EXPECT_TRUE(folder.names().empty());
    }
}

}  // namespace

namespace {

// Reads through unsigned char because plain char may be signed, and a byte such as 0xFF would then
// spread ones over the upper bits. The caller has to make sure that four bytes are there from at
// on.
uint32_t bigEndian4(const std::string& bytes, size_t at) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
}

// The file without the pad byte of its last chunk, as a writer that leaves
// it out gives it (the reader takes such a file).
std::string withoutLastPad(std::string file) {
    EXPECT_EQ(file.back(), '\0');
    file.pop_back();
    // The FORM's size counts pad bytes, so it drops by one with the byte removed. The last chunk's
    // own length leaves its pad out and stays as it is.
    uint32_t size = bigEndian4(file, 4) - 1;
    for (int k = 0; k < 4; ++k) file[size_t(4 + k)] = char(size >> (24 - 8 * k));
    return file;
}

// The sub-chunk IDs of a SURF chunk, walked as the format lays them out.
std::vector<std::string> subChunkIds(const std::string& surf) {
    size_t end = 8 + bigEndian4(surf, 4), at = 8;
    for (int text = 0; text < 2; ++text) {
        at = surf.find('\0', at) + 1;
        // Each text ends with a NUL and is padded to an even length. "Skin" ends at byte 13, five
        // bytes of data, so at moves on to 14; an empty text after it ends at 15 and moves on to
        // 16, where the sub-chunks start.
        at += (at - 8) & 1;
    }
    std::vector<std::string> ids;
    while (at + 6 <= end) {
        ids.push_back(surf.substr(at, 4));
        size_t length = (size_t(uint8_t(surf[at + 4])) << 8) | uint8_t(surf[at + 5]);
        // Six bytes of header, the data, and a pad byte that the length does not count: "abc"
        // takes 6 + 3 + 1 = 10 bytes.
        at += 6 + length + (length & 1);
    }
    // One byte past the end is allowed, for a last odd sub-chunk whose pad is not in the chunk's
    // length. Any other mismatch becomes an entry of its own, which makes the caller's comparison
    // fail and shows where the walk ended.
    if (at != end && at != end + 1) ids.push_back("(runs to byte " + std::to_string(at) + " of " + std::to_string(end) + ")");
    return ids;
}

// The smallest file with a named surface, but without a SURF for it, so that callers can append
// the last chunk themselves and the writer has to make a SURF when the file brings none.
qxtest::LwoFile triangleLwo() {
    qxtest::LwoFile f;
    f.chunk("TAGS", qxtest::IffData().s0("Skin"));
    f.chunk("LAYR", qxtest::IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
    f.chunk("PNTS", qxtest::IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
    f.chunk("POLS", qxtest::IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    f.chunk("PTAG", qxtest::IffData().id("SURF").vx(0).u2(0));
    return f;
}

}  // namespace

// Data of odd size gets its pad byte wherever the writer puts more after
// it: an odd sub-chunk in the middle of a SURF, one at its end that the file
// left without a pad, and a last chunk without one. Whatever the reader
// takes, what the writer makes of it reads again.
TEST(LwoFiles, OddSizedDataIsPaddedWhereverMoreIsWrittenAfterIt) {
    const qxtest::IffData odd = qxtest::IffData().raw("abc");
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> subChunks;  // of the SURF once it names its normal map
    };
    std::vector<Case> cases;
    {
        qxtest::LwoFile f = triangleLwo();
        f.chunk("SURF", qxtest::IffData().s0("Skin").s0("").subChunk("ODDA", odd).subChunk("SMAN", qxtest::IffData().f4(1))
                            .subChunk("ODDB", odd));
        cases.push_back({"odd sub-chunks, padded, in the middle and at the end", f.bytes(),
                         {"ODDA", "SMAN", "ODDB", "NORM"}});
    }
    {
        qxtest::LwoFile f = triangleLwo();
        // The last sub-chunk is put together by hand to leave its pad out. The data is then 8 + 10
        // + 9 = 27 bytes, so the pad after it belongs to the SURF. A NORM added straight after
        // those 27 bytes would start one byte before where a reader looks.
        f.chunk("SURF", qxtest::IffData().s0("Skin").s0("").subChunk("ODDA", odd).id("ODDB").u2(3).raw("abc"));
        cases.push_back({"the last sub-chunk odd, without its pad", f.bytes(), {"ODDA", "ODDB", "NORM"}});
        cases.push_back({"... in the file's last chunk, without its pad either", withoutLastPad(f.bytes()),
                         {"ODDA", "ODDB", "NORM"}});
    }
    {
        qxtest::LwoFile f = triangleLwo();
        // Here the new SURF follows a chunk of three bytes that came without a pad, so the missing
        // byte has to be put in between the two.
        f.chunk("ZZZQ", odd);
        cases.push_back({"a kept chunk, the file's last, without its pad; a new SURF after it", withoutLastPad(f.bytes()),
                         {"NORM"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modeler::Object object = load(c.file);
        EXPECT_TRUE(save(object) == c.file) << "unchanged, the file comes back as it was";
        // Naming a normal map makes the writer add a NORM sub-chunk behind whatever the SURF
        // already holds, which is where a missing pad would matter.
        object.findSurface("Skin")->normalMap = "QX_VNormals";
        std::string written = save(object);
        // The size excludes the eight bytes of "FORM" and the size itself, and must include the
        // pads added on the way.
        EXPECT_EQ(bigEndian4(written, 4), written.size() - 8) << "the FORM's size";
        std::vector<std::string> surfaces;
        for (const LwoChunk& chunk : lwoChunks(written))
            if (chunk.id == "SURF") surfaces.push_back(chunk.bytes);
        ASSERT_EQ(surfaces.size(), 1u);
        EXPECT_EQ(subChunkIds(surfaces[0]), c.subChunks);
        modeler::Object again;
        std::string error;
        ASSERT_TRUE(modeler::loadObjectFromBytes("again.lwo", written, ".lwo", {}, &again, &error)) << error;
        EXPECT_EQ(again.findSurface("Skin")->normalMap, std::optional<std::string>("QX_VNormals"));
        EXPECT_TRUE(save(again) == written);
    }
}

// Indices from 0xFF00 on take the four-byte form, 0xFF being that form's
// first byte: point 0xFF00 of a polygon and polygon 0xFF00 of a PTAG.
TEST(LwoFiles, IndicesFromFF00OnTakeTheFourByteForm) {
    // The smallest index that needs four bytes; 0xFEFF is the last to fit in two.
    constexpr uint32_t kIndex = 0xFF00;
    modeler::Object object;
    object.layers.resize(1);
    modeler::Layer& layer = object.layers[0];
    // Up to and including kIndex, so that point 0xFF00 exists. The polygons below run just as far,
    // and only the last of them is tagged, which forces the large index into the PTAG.
    for (uint32_t i = 0; i <= kIndex; ++i) layer.points.push_back({{double(i), 0, 0}, false});
    for (uint32_t i = 0; i <= kIndex; ++i)
        layer.polygons.add(modeler::NewPolygon{kTypeFACE, {i, kIndex - i, kIndex}, "", false,
                                               i == kIndex ? std::map<uint32_t, std::string>{{kTypeSmGr, "0:1"}}
                                                           : std::map<uint32_t, std::string>{},
                                               0});
    std::string written = save(object);
    std::string pols;
    for (const LwoChunk& chunk : lwoChunks(written))
        if (chunk.id == "POLS") pols = chunk.bytes;
    // Skips the chunk's eight bytes of header and the polygon type. Then come the count 3, index 0
    // in two bytes, and 0xFF00 as FF 00 FF 00; the last two bytes are the first half of the third
    // index. The length is given because the text contains NULs.
    EXPECT_EQ(pols.substr(12, 10), std::string("\x00\x03\x00\x00\xFF\x00\xFF\x00\xFF\x00", 10))
        << "polygon 0: points 0, 0xFF00 and 0xFF00";
    modeler::Object again = load(written);
    ASSERT_EQ(again.layers.size(), 1u);
    ASSERT_EQ(again.layers[0].polygons.size(), kIndex + 1);
    EXPECT_TRUE(std::ranges::equal(again.layers[0].polygons[0].points, std::vector<uint32_t>{0, kIndex, kIndex}));
    EXPECT_EQ(again.layers[0].polygons[kIndex].tags.at(kTypeSmGr), "0:1");
    // The neighbour 0xFEFF, the last index of the short form, must not have picked up the tag.
    EXPECT_EQ(again.layers[0].polygons[kIndex - 1].tags.count(kTypeSmGr), 0u);
}

// What the reader takes and what it refuses of the indices a file holds.
TEST(LwoFiles, IndicesCountWithinTheirLayerAndTheirPolygons) {
    // Builds a layer of 3 points, a POLS of two polygons and a POLS of one, then the chunk under
    // test. The first four bytes of the argument are that chunk's ID and the rest its data, so the
    // length is worked out by chunk().
    auto layerOf = [](const qxtest::IffData& last) {
        qxtest::LwoFile f;
        f.chunk("LAYR", qxtest::IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
        f.chunk("PNTS", qxtest::IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
        f.chunk("POLS", qxtest::IffData().id("FACE").u2(3).vx(0).vx(1).vx(2).u2(3).vx(2).vx(1).vx(0));
        f.chunk("POLS", qxtest::IffData().id("FACE").u2(3).vx(1).vx(2).vx(0));
        f.chunk(last.bytes.substr(0, 4).c_str(), qxtest::IffData().raw(last.bytes.substr(4)));
        return f.bytes();
    };
    // A VMAD's polygons count from the latest POLS, not the layer's first.
    modeler::Object object = load(layerOf(qxtest::IffData().id("VMAD").id("TXUV").u2(2).s0("UV").vx(2).vx(0).f4(0.5f).f4(1)));
    const modeler::VertexMap* uv = object.findVertexMap(kTXUV, "UV");
    ASSERT_TRUE(uv);
    ASSERT_EQ(uv->cornerValues.size(), 1u);
    // The file says point 2 of polygon 0. The POLS before the map starts at the layer's polygon 2,
    // so the polygon becomes 2 + 0 = 2.
    EXPECT_EQ(uv->cornerValues.at({0, 2, 2}), (modeler::Float3{0.5f, 1, 0}));

    // Each index is exactly one past the last valid one, so a check that is off by one would let
    // it through. Polygon 1 exists in the layer, but the latest POLS holds just polygon 0.
    const struct {
        const char* what;
        qxtest::IffData chunk;
        const char* reason;
    } refused[] = {
        {"a polygon naming the point one past the end", qxtest::IffData().id("POLS").id("FACE").u2(3).vx(0).vx(1).vx(3),
         "names point 3, past the layer's 3 points"},
        {"a point map's point one past the end", qxtest::IffData().id("VMAP").id("WGHT").u2(1).s0("W").vx(3).f4(1),
         "point 3 is past the layer's 3 points"},
        {"a corner map's point one past the end", qxtest::IffData().id("VMAD").id("TXUV").u2(2).s0("UV").vx(3).vx(0).f4(0).f4(0),
         "point 3 is past the layer's 3 points"},
        {"a corner map's polygon one past the latest POLS", qxtest::IffData().id("VMAD").id("TXUV").u2(2).s0("UV").vx(0).vx(1).f4(0).f4(0),
         "polygon 1 is past the 1 polygons of the POLS before it"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        modeler::Object none;
        std::string error;
        EXPECT_FALSE(modeler::loadObjectFromBytes("bad.lwo", layerOf(c.chunk), ".lwo", {}, &none, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A BBOX the file holds in a form of its own stays while the points do,
// and follows them once an edit moves one.
TEST(LwoFiles, BoundsFollowThePointsOnceTheyMove) {
    qxtest::LwoFile f;
    f.chunk("LAYR", qxtest::IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
    f.chunk("PNTS", qxtest::IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
    // Far wider than the points, which span 0 to 1, so bounds worked out anew cannot be mistaken
    // for the file's own.
    f.chunk("BBOX", qxtest::IffData().f4(-5).f4(-5).f4(-5).f4(5).f4(5).f4(5));
    f.chunk("POLS", qxtest::IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    modeler::Object object = load(f.bytes());
    EXPECT_TRUE(save(object) == f.bytes());
    object.layers[0].points[1].position.x = 2;
    std::string bounds;
    for (const LwoChunk& chunk : lwoChunks(save(object)))
        if (chunk.id == "BBOX") bounds = chunk.bytes;
    // The length is 24, six floats of four bytes: the lowest corner 0, 0, 0 and then the highest
    // 2, 1, 0, with 2 from the moved point and 1 from the third point.
    EXPECT_EQ(bounds, "BBOX" + qxtest::IffData().u4(24).f4(0).f4(0).f4(0).f4(2).f4(1).f4(0).bytes);
}
