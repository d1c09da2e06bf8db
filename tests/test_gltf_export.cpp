// glTF files: read back, every triangle corner carries its point's position
// and the normal the OBJ writer gives the same corner; corners share a vertex
// exactly where they agree; one primitive per surface; what cannot be saved is
// counted; the command line writes both forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "host/lw_types.h"
#include "modeler/formats/gltf/gltf_io.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/object_files.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/triangulate.h"
#include "support/gltf_checks.h"
#include "support/gltf_reader.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using modeler::Object;

// Saves objects as glTF, reads the bytes back and compares them with the object and with what the
// OBJ writer makes of it. written() gives the file as read back, objNormals() sends the same
// object through OBJ to get the expected normals, and expectSameCorners() cuts the faces again and
// follows the saved indices in step with them. Some tests change maps by hand to reach special
// cases, and others run the command line program in a scratch folder. The examples are found from
// this source file's path as compiled in, so the source tree must be in place when the tests run.
fs::path examplesFolder() { return fs::path(__FILE__).parent_path().parent_path() / "examples"; }

// Saves the object and returns it as read back. A failure is recorded but does not stop the
// caller, who may then get an empty file and should check the number of primitives before
// indexing. Without a leftOut the counts are discarded.
qxtest::GltfFile written(const Object& object, bool binary, modeler::GltfLeftOut* leftOut = nullptr) {
    std::string bytes, error;
    modeler::GltfLeftOut ignored;
    EXPECT_TRUE(modeler::gltfBytes(object, binary, &bytes, leftOut ? leftOut : &ignored, &error)) << error;
    // Only the binary form is handed to gltfpack, and only where it is installed; elsewhere the
    // file is checked by the reader below alone.
    if (binary && qxtest::gltfpackAvailable()) {
        EXPECT_EQ(qxtest::gltfpackProblemsOfBytes(bytes), "");
    }
    qxtest::GltfFile file;
    EXPECT_TRUE(qxtest::readGltf(bytes, &file, &error)) << error;
    return file;
}

// The bit pattern of a float, so that normals are compared more strictly than with ==, which takes
// 0.0 and -0.0 as equal.
uint32_t bits(float value) {
    uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// The `vn` the OBJ writer gives each face corner: write the object as OBJ and
// read it back, where those values land in "OBJ Normals". Objects of one layer.
// Reading skips the lines written for other polygons, so the faces are matched
// up in order.
std::map<std::pair<uint32_t, uint32_t>, modeler::Float3> objNormals(const Object& object) {
    std::string error;
    std::optional<Object> back = modeler::parseObj(modeler::objText(object, {}), "written.obj", {}, &error);
    EXPECT_TRUE(back) << error;
    std::map<std::pair<uint32_t, uint32_t>, modeler::Float3> normals;
    if (!back) return normals;
    const modeler::VertexMap* map = back->findVertexMap(kTypeNORM, modeler::kObjNormalMap);
    EXPECT_NE(map, nullptr);
    if (!map) return normals;
    // The object's polygon number for each polygon of the file that was read, in order. With a
    // curve as polygon 1, the file's polygon 1 is the object's polygon 2. The filter must accept
    // just the polygons that come back from the OBJ text, or every later pair would be shifted.
    std::vector<uint32_t> original;
    for (uint32_t p = 0; p < object.layers[0].polygons.size(); ++p) {
        const modeler::Polygon& polygon = object.layers[0].polygons[p];
        if (polygon.type == kTypeFACE && polygon.points.size() >= 3) original.push_back(p);
    }
    EXPECT_EQ(original.size(), back->layers[0].polygons.size());
    // A normal all corners of a point share reads back as the point's value,
    // others as corner values.
    const modeler::PolygonTable& read = back->layers[0].polygons;
    // Bounded by both lists, so that differing counts, already reported above, do not lead past
    // the end of either.
    for (uint32_t q = 0; q < read.size() && q < original.size(); ++q)
        for (uint32_t point : read[q].points) {
            // The lookup uses the polygon number in the file, q, but the result is stored under
            // the object's own number. Point numbers are used unchanged in both.
            auto corner = map->cornerValues.find(modeler::CornerRef{0, point, q});
            if (corner != map->cornerValues.end()) {
                normals[{point, original[q]}] = corner->second;
                continue;
            }
            // Tried only when the corner has no value of its own. A corner with neither gets no
            // entry in the result.
            auto shared = map->pointValues.find(modeler::PointRef{0, point});
            if (shared != map->pointValues.end()) normals[{point, original[q]}] = shared->second;
        }
    return normals;
}

// Walks the faces of each surface in order, cutting them as the renderer
// does, and checks every corner of every saved triangle against the object.
void expectSameCorners(const Object& object, const qxtest::GltfFile& file, const std::string& label) {
    // The normals and positions are taken from layer 0 alone. An ASSERT that fails leaves only
    // this helper; the test that called it goes on.
    ASSERT_EQ(object.layers.size(), 1u) << label;
    const modeler::Layer& layer = object.layers[0];
    auto vn = objNormals(object);
    // The surfaces in order of their first face, which is also the order expected of the
    // primitives. A surface used only by polygons that are not faces gets none.
    std::vector<std::string> surfaces;
    for (const modeler::Polygon& polygon : layer.polygons)
        if (polygon.type == kTypeFACE && std::find(surfaces.begin(), surfaces.end(), polygon.surface) == surfaces.end())
            surfaces.push_back(polygon.surface);
    ASSERT_EQ(file.primitives.size(), surfaces.size()) << label << ": one primitive per surface";
    for (size_t s = 0; s < surfaces.size(); ++s) {
        const qxtest::GltfPrimitive& primitive = file.primitives[s];
        EXPECT_EQ(primitive.material, surfaces[s]) << label;
        // The place in the primitive's index list. It moves on by one for each corner of each
        // triangle, so triangles must be saved in the order of the faces and cut in the same way.
        size_t at = 0;
        std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> distinct;  // point and normal bits
        std::vector<std::array<uint32_t, 3>> triangles;
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            // Faces for which no normal can be computed are passed over without moving on in the
            // index list, so the file must hold no triangles for them.
            const modeler::Polygon& polygon = layer.polygons[p];
            modeler::Vec3 face;
            if (polygon.surface != surfaces[s] || polygon.type != kTypeFACE ||
                !modeler::newellNormal(layer, polygon, &face))
                continue;
            std::vector<modeler::Vec3> corners;
            for (uint32_t point : polygon.points) corners.push_back(layer.points[point].position);
            // The triangles hold corner numbers within this polygon, not point numbers;
            // polygon.points[k] translates them below.
            modeler::triangulatePolygon(corners, face, &triangles);
            for (const auto& t : triangles)
                for (uint32_t k : t) {
                    ASSERT_LT(at, primitive.indices.size()) << label << ": too few indices";
                    uint32_t vertex = primitive.indices[at++];
                    ASSERT_LT(vertex, primitive.positions.size()) << label;
                    uint32_t point = polygon.points[k];
                    const modeler::Vec3& position = layer.points[point].position;
                    // The object holds doubles and the file floats. Narrowing the expected value
                    // in the same way allows an exact comparison.
                    EXPECT_EQ(primitive.positions[vertex], (std::array<float, 3>{float(position.x), float(position.y),
                                                                                 float(position.z)}))
                        << label << ": polygon " << p << " corner " << k;
                    // Throws if the OBJ file gave this corner no normal, so a missing value cannot
                    // pass unnoticed.
                    const modeler::Float3& expected = vn.at({point, p});
                    const std::array<float, 3>& normal = primitive.normals[vertex];
                    for (int axis = 0; axis < 3; ++axis)
                        EXPECT_EQ(bits(normal[axis]), bits(expected[axis]))
                            << label << ": polygon " << p << " corner " << k << " axis " << axis << ": "
                            << normal[axis] << " saved, " << expected[axis] << " in the OBJ file";
                    // Corners with the same point and the same normal count once. A cube's corner
                    // point, whose three faces have different normals, counts three times. Texture
                    // coordinates are not part of the key, so the count suits objects whose
                    // corners differ by point and normal alone.
                    distinct.insert({point, bits(normal[0]), bits(normal[1]), bits(normal[2])});
                }
        }
        // The loop checks only that there are enough indices; this catches any left over at the
        // end.
        EXPECT_EQ(at, primitive.indices.size()) << label << ": more triangles saved than the faces make";
        // Fails both when equal corners were saved twice and when a vertex was saved that no
        // corner needs.
        EXPECT_EQ(primitive.positions.size(), distinct.size()) << label << ": a vertex for each different corner";
    }
}

// A bumpy grid, so that neighbouring corners differ, run through the update.
Object updatedGrid(uint32_t n) {
    qxtest::ObjectBuilder builder;
    builder.surface("Terrain", 40).grid(n, n);
    // The points are lifted before build(), so the update already sees the bumps when it computes
    // the normals.
    for (modeler::Point& point : builder.currentLayer().points)
        point.position.z = 0.4 * std::sin(point.position.x * 0.7) * std::cos(point.position.y * 0.45);
    return qxtest::runServer("QX_UpdateVNorms", builder.build()).object;
}

// Runs every example through the normals update and saves it in both forms, then does the same
// with a large grid in the binary form.
TEST(GltfExport, ExamplesAndAGridSaveTheObjWritersNormalsForEveryCorner) {
    size_t checked = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(examplesFolder())) {
        std::string extension = entry.path().extension().string();
        // Other files in the folder are not objects for this test.
        if (extension != ".json" && extension != ".obj") continue;
        Object object;
        std::string error;
        ASSERT_TRUE(modeler::loadObjectFile(entry.path().string(), {}, &object, &error)) << error;
        std::string name = entry.path().filename().string();
        qxtest::RunResult updated = qxtest::runServer("QX_UpdateVNorms", object);
        // The curve example refuses the update; it is saved as it is.
        const Object& saved = updated.result == 0 && updated.object.findVertexMap(kTypeNORM, "QX_VNormals")
                                  ? updated.object
                                  : object;
        expectSameCorners(saved, written(saved, false), name + " (.gltf)");
        expectSameCorners(saved, written(saved, true), name + " (.glb)");
        ++checked;
    }
    // Guards against a folder that is empty or holds few objects, where the loop would pass having
    // checked almost nothing.
    EXPECT_GE(checked, 4u);
    // The grid is built and updated twice, so both runs must give the same normals to the last
    // bit.
    expectSameCorners(updatedGrid(100), written(updatedGrid(100), true), "100x100 grid");
}

TEST(GltfExport, NormalsReadFromAFileOrMissingFollowTheObjWriter) {
    // A concave L-shaped face without any normals (face normal), next to a
    // quad whose corners carry "OBJ Normals" of which one is not unit length.
    qxtest::ObjectBuilder builder;
    builder.surface("A", 30).surface("B", 30);
    std::vector<uint32_t> l;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})
        l.push_back(builder.point(x, y, 0));
    builder.polygon(l, "A");
    uint32_t a = builder.point(3, 0, 0), b = builder.point(4, 0, 0), c = builder.point(4, 1, 0), d = builder.point(3, 1, 0);
    uint32_t quad = builder.polygon({a, b, c, d}, "B");
    Object object = builder.build();
    // The reference stays valid because no other map is added to the object after it.
    modeler::VertexMap& map = object.vertexMaps.emplace_back();
    map.type = kTypeNORM;
    map.name = modeler::kObjNormalMap;
    // The keys are layer, point and polygon. All four corners get a value; b's leans away from the
    // face, with length one since 0.36 + 0.64 = 1.
    map.cornerValues[{0, a, quad}] = {0, 0, 1};
    map.cornerValues[{0, b, quad}] = {0.6f, 0, 0.8f};
    map.cornerValues[{0, c, quad}] = {0, 0, 1};
    map.cornerValues[{0, d, quad}] = {0, 0, 1};
    qxtest::GltfFile file = written(object, true);
    expectSameCorners(object, file, "concave face and file normals");
    ASSERT_EQ(file.primitives.size(), 2u);
    // A polygon of n corners makes n - 2 triangles: 6 - 2 = 4, with three indices each.
    EXPECT_EQ(file.primitives[0].indices.size(), 12u) << "six corners make four triangles";
    EXPECT_EQ(file.primitives[1].positions.size(), 4u) << "two corners with the same normal still differ by point";

    // Off unit length, a value is normalised (glTF insists on unit normals)
    // and one without length gives way to the face normal.
    map.cornerValues[{0, b, quad}] = {0, 0, 2};
    map.cornerValues[{0, c, quad}] = {0, 0, 0};
    file = written(object, true);
    ASSERT_EQ(file.primitives.size(), 2u);
    for (const auto& normal : file.primitives[1].normals) EXPECT_EQ(normal, (std::array<float, 3>{0, 0, 1}));
    // All four normals are now equal, yet the corners still stand at four different points and
    // cannot share a vertex.
    EXPECT_EQ(file.primitives[1].positions.size(), 4u);
}

// The coordinates are made from the positions, so each saved vertex can be checked from its own
// position without knowing the order in which vertices were saved.
TEST(GltfExport, TextureCoordinatesAreSavedWithVFromTheTop) {
    qxtest::ObjectBuilder builder;
    builder.surface("Default", 30).grid(1, 1);
    Object object = builder.build();
    modeler::VertexMap& map = object.vertexMaps.emplace_back();
    map.type = modeler::kTypeTXUV;
    map.name = modeler::kObjTextureMap;
    const modeler::Polygon& quad = object.layers[0].polygons[0];
    for (uint32_t point : quad.points) {
        const modeler::Vec3& p = object.layers[0].points[point].position;
        // The two factors differ, so exchanged u and v would show. A point at y = 1 gets v = 0.25
        // here and must be saved with 1 - 0.25 = 0.75.
        map.cornerValues[{0, point, 0}] = {float(p.x * 0.5), float(p.y * 0.25), 0};
    }
    qxtest::GltfFile file = written(object, false);
    ASSERT_EQ(file.primitives.size(), 1u);
    const qxtest::GltfPrimitive& primitive = file.primitives[0];
    // Must hold before the loop, which uses one vertex number for both lists.
    ASSERT_EQ(primitive.uvs.size(), primitive.positions.size());
    for (size_t v = 0; v < primitive.positions.size(); ++v) {
        EXPECT_EQ(primitive.uvs[v][0], primitive.positions[v][0] * 0.5f);
        EXPECT_EQ(primitive.uvs[v][1], 1.0f - primitive.positions[v][1] * 0.25f);
    }
}

// The OBJ reader keeps a coordinate all corners of a point share once, for
// the point; a seam's corners keep their own. Both reach the glTF file.
TEST(GltfExport, AnObjFilesTextureCoordinatesReachEveryCornerThroughTheProgram) {
    qxtest::ScratchFolder scratch;
    // A 3 x 1 strip whose middle column is a seam: its two points have one
    // coordinate on the left quad and another on the right.
    const std::string obj =
        "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 3 1 0\n"
        "vt 0 0\nvt 0.25 0\nvt 0.5 0\nvt 0.75 0\nvt 0 1\nvt 0.25 1\nvt 0.5 1\nvt 0.75 1\nvt 0.9 0\nvt 0.9 1\n"
        "f 1/1 2/2 6/6 5/5\nf 2/2 3/3 7/7 6/6\nf 3/9 4/4 8/8 7/10\n";
    const std::string in = scratch.file("strip.obj");
    qxtest::writeFileBytes(in, obj);
    std::string error;
    Object read;
    ASSERT_TRUE(modeler::loadObjectFile(in, {}, &read, &error)) << error;
    const modeler::VertexMap* uv = read.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap);
    ASSERT_TRUE(uv);
    // These two checks make sure that the strip really has both kinds of value; without either
    // one, the test would pass without trying what it is for.
    ASSERT_FALSE(uv->pointValues.empty()) << "the case needs point values";
    ASSERT_FALSE(uv->cornerValues.empty()) << "the case needs a seam";
    // Every corner's (position, u, 1 - v), from the OBJ itself.
    std::set<std::array<float, 5>> expected;
    for (uint32_t p = 0; p < read.layers[0].polygons.size(); ++p)
        for (uint32_t point : read.layers[0].polygons[p].points) {
            const modeler::Vec3& at = read.layers[0].points[point].position;
            // Must give a value for every corner, whether the map keeps it for the corner or for
            // the point.
            const modeler::Float3* t = modeler::cornerValue(*uv, 0, point, p);
            ASSERT_TRUE(t);
            // A set, so corners that agree fall together: eight points, two of them with a second
            // coordinate at the seam, make ten different entries.
            expected.insert({float(at.x), float(at.y), float(at.z), (*t)[0], 1.0f - (*t)[1]});
        }
    for (const char* name : {"strip.gltf", "strip.glb"}) {
        const std::string out = scratch.file(name);
        // The program reads the OBJ file itself, runs the update and saves the result, so the
        // whole path from file to file is tested and not only the writer.
        qxtest::ShadeloomRun run = qxtest::runShadeloom(
            "run QX_UpdateVNorms " + qxtest::inQuotes(in) + " -o " + qxtest::inQuotes(out), "gltf_uv_");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        qxtest::GltfFile file;
        ASSERT_TRUE(qxtest::readGltf(qxtest::fileText(out), &file, &error)) << name << ": " << error;
        if (fs::path(out).extension() == ".glb" && qxtest::gltfpackAvailable()) {
            EXPECT_EQ(qxtest::gltfpackProblems(out), "");
        }
        ASSERT_EQ(file.primitives.size(), 1u);
        const qxtest::GltfPrimitive& primitive = file.primitives[0];
        ASSERT_EQ(primitive.uvs.size(), primitive.positions.size()) << name << " has no TEXCOORD_0";
        std::set<std::array<float, 5>> saved;
        // Goes through the indices, so only vertices that a triangle uses are collected. Comparing
        // the two sets then shows lost coordinates as well as invented ones.
        for (uint32_t v : primitive.indices) {
            const auto& at = primitive.positions[v];
            saved.insert({at[0], at[1], at[2], primitive.uvs[v][0], primitive.uvs[v][1]});
        }
        EXPECT_EQ(saved, expected) << name;
    }
}

// One good cube among five other polygons' worth of trouble would be hard to read in one count, so
// each reason for leaving a polygon out has its own counter and is checked by itself.
TEST(GltfExport, PolygonsThatCannotBeSavedAreCountedAndTheRestSaved) {
    qxtest::ObjectBuilder builder;
    builder.surface("Default", 30).cube();
    uint32_t p = builder.point(5, 0, 0), q = builder.point(6, 0, 0), r = builder.point(7, 0, 0);
    // One curve has two points and the other three. Both count as not being faces, so having
    // enough points for a triangle makes no difference.
    builder.polygon({p, q}, "", "", false, makeTypeId('C', 'U', 'R', 'V'));
    builder.polygon({p, q, r}, "", "", false, makeTypeId('C', 'U', 'R', 'V'));
    builder.polygon({p, q, r});  // a face along a line: no area
    // The largest float is about 3.4e38, so 1e39 fits the object's doubles but not the file. The
    // points still span an area in x and y, which keeps this face out of the count of those
    // without area.
    builder.polygon({builder.point(0, 0, 1e39), builder.point(1, 0, 1e39), builder.point(0, 1, 1e39)});
    modeler::GltfLeftOut leftOut;
    qxtest::GltfFile file = written(builder.build(), true, &leftOut);
    EXPECT_EQ(leftOut.notFaces, 2u);
    EXPECT_EQ(leftOut.withoutArea, 1u);
    EXPECT_EQ(leftOut.beyondFloats, 1u);
    // The wording follows the count: "polygons that are" for two, "1 face" for one.
    EXPECT_EQ(modeler::gltfLeftOutText(leftOut), "2 polygons that are not faces and 1 face without area and 1 face "
                                                 "beyond the range of floats left out");
    ASSERT_EQ(file.primitives.size(), 1u);
    // Only the cube remains: 6 quads of 2 triangles with 3 indices each.
    EXPECT_EQ(file.primitives[0].indices.size(), 36u);

    // Nothing to save at all still gives a file that reads back, empty.
    qxtest::ObjectBuilder lines;
    lines.polygon({lines.point(0, 0, 0), lines.point(1, 0, 0)}, "", "", false, makeTypeId('C', 'U', 'R', 'V'));
    // The same leftOut is passed again, and the text below names one polygon only, so the counts
    // of the first save must not carry over.
    EXPECT_TRUE(written(lines.build(), false, &leftOut).primitives.empty());
    EXPECT_EQ(modeler::gltfLeftOutText(leftOut), "1 polygon that is not a face left out");
}

// Uses the command that clears normals, since the example holds a curve, which the normals update
// refuses.
TEST(GltfExport, RunSavesBothFormsAndSaysWhatWasLeftOut) {
    qxtest::ScratchFolder scratch;
    fs::path folder = scratch.path;
    std::string curve = (examplesFolder() / "curve_among_faces.json").string();
    for (const char* name : {"curve.gltf", "curve.glb"}) {
        std::string out = (folder / name).string();
        qxtest::ShadeloomRun run =
            qxtest::runShadeloom("run QX_ClearSurfVNorms " + qxtest::inQuotes(curve) + " -o " + qxtest::inQuotes(out),
                                 "gltf_export_run_");
        // Leaving a polygon out is a warning and not a failure: the program still ends with 0 and
        // writes the file.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("warning: 1 polygon that is not a face left out (glTF holds faces only)"),
                  std::string::npos)
            << run.err;
        qxtest::GltfFile file;
        std::string error;
        ASSERT_TRUE(qxtest::readGltf(qxtest::fileText(out), &file, &error)) << name << ": " << error;
        if (fs::path(out).extension() == ".glb" && qxtest::gltfpackAvailable()) {
            EXPECT_EQ(qxtest::gltfpackProblems(out), "");
        }
        ASSERT_EQ(file.primitives.size(), 1u);
        // Each quad makes two triangles, thus six indices; the curve adds none.
        EXPECT_EQ(file.primitives[0].indices.size(), 4u * 6u) << "four quads";
    }
}

}  // namespace
