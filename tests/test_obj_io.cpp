// OBJ files: what reading keeps (polygons as they are, every index form,
// surfaces, smoothing groups, names), what it refuses (with the line), and
// what writing gives back (corner normals, shared vn lines, the rest kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <set>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/lw_types.h"
#include "modeler/formats/obj/decimal_text.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/object_files.h"
#include "modeler/object/geometry.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace {

using modeler::CornerRef;
using modeler::Float3;
using modeler::Object;
using modeler::ObjectFileOptions;

Object parsed(const std::string& text, ObjectFileOptions options = {}) {
    std::string error;
    std::optional<Object> object = modeler::parseObj(text, "t.obj", options, &error);
    EXPECT_TRUE(object) << error;
    return object ? *object : Object{};
}

// Tests of what becomes what read files in the host's frame, so that
// points, corner orders and normals show as the text has them; the
// conversion of OBJ's right-handed frame has tests of its own (ObjAxes).
ObjectFileOptions hostAxes() {
    ObjectFileOptions options;
    options.hostAxes = true;
    return options;
}

std::string smGr(const modeler::Polygon& polygon) {
    const std::string* text = polygon.tags.text(kTypeSmGr);
    return text ? *text : "(none)";
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// A corner's value in a map read from OBJ: its own, else its point's (the
// reader keeps a value all of a point's corners share once, for the point).
std::optional<Float3> valueAt(const modeler::VertexMap& map, CornerRef corner) {
    if (auto it = map.cornerValues.find(corner); it != map.cornerValues.end()) return it->second;
    if (auto it = map.pointValues.find(modeler::PointRef{corner.layer, corner.point}); it != map.pointValues.end())
        return it->second;
    return std::nullopt;
}

TEST(ObjRead, EveryIndexFormGivesTheSamePolygonAndItsCornerValues) {
    const std::string values = kSquare + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0 -1\n";
    struct Case {
        const char* face;
        bool textured;
        bool normals;
    };
    const Case cases[] = {
        {"f 1 2 3 4", false, false},
        {"f 1/1 2/2 3/3 4/4", true, false},
        {"f 1//2 2//2 3//2 4//2", false, true},
        {"f 1/1/2 2/2/2 3/3/2 4/4/2", true, true},
        {"f -4/-4/-1 -3/-3/-1 -2/-2/-1 -1/-1/-1", true, true},
        {"f +1/+1/+2 2/2/2 3/3/2 4/4/2", true, true},
        {"f\t1/1/2   2/2/2 3/3/2 4/4/2  # a comment", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        Object object = parsed(values + c.face + "\n", hostAxes());
        ASSERT_EQ(object.layers.size(), 1u);
        ASSERT_EQ(object.layers[0].polygons.size(), 1u);
        const modeler::Polygon& polygon = object.layers[0].polygons[0];
        EXPECT_TRUE(std::ranges::equal(polygon.points, std::vector<uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(polygon.type, kTypeFACE);
        const modeler::VertexMap* uv = object.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap);
        const modeler::VertexMap* vn = object.findVertexMap(kTypeNORM, modeler::kObjNormalMap);
        ASSERT_EQ(uv != nullptr, c.textured);
        ASSERT_EQ(vn != nullptr, c.normals);
        if (uv) {
            EXPECT_EQ(valueAt(*uv, CornerRef{0, 2, 0}), (Float3{1, 1, 0}));
        }
        if (vn) {
            EXPECT_EQ(valueAt(*vn, CornerRef{0, 3, 0}), (Float3{0, 0, -1}));
        }
    }
}

// OBJ is right-handed, the host left-handed: reading negates z of points
// and normals and reverses each face's corners, writing does it again, so
// the text comes back byte for byte; --axes host takes the text as it is.
TEST(ObjAxes, ReadingAndWritingConvertToTheHostsFrameAndBack) {
    const std::string text = "v 1 2 3\nv 4 5 -6\nv 7 8 -0\nv 0 1 0.5\nvt 0.25 0.75\nvn 0 0.6 0.8\n"
                             "f 1/1/1 2/1/1 3/1/1 4/1/1\nl 1 2 4\n";
    Object host = parsed(text);
    const modeler::Layer& layer = host.layers[0];
    ASSERT_EQ(layer.points.size(), 4u);
    EXPECT_EQ(layer.points[0].position.z, -3.0);
    EXPECT_EQ(layer.points[1].position.z, 6.0);
    EXPECT_FALSE(std::signbit(layer.points[2].position.z));
    EXPECT_TRUE(std::ranges::equal(layer.polygons[0].points, std::vector<uint32_t>{3, 2, 1, 0}));
    const modeler::VertexMap* vn = host.findVertexMap(kTypeNORM, modeler::kObjNormalMap);
    const modeler::VertexMap* vt = host.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap);
    ASSERT_TRUE(vn && vt);
    EXPECT_EQ(valueAt(*vn, CornerRef{0, 1, 0}), (Float3{0, 0.6f, -0.8f}));
    EXPECT_EQ(valueAt(*vt, CornerRef{0, 1, 0}), (Float3{0.25f, 0.75f, 0}));
    EXPECT_EQ(modeler::objText(host, {}), text);
    // Read in chunks of a line on several threads: the same object.
    ObjectFileOptions chunked;
    chunked.threads = 4;
    chunked.chunkBytes = 16;
    Object inChunks = parsed(text, chunked);
    EXPECT_EQ(inChunks.layers[0].points[1].position.z, 6.0);
    EXPECT_TRUE(std::ranges::equal(inChunks.layers[0].polygons[0].points, std::vector<uint32_t>{3, 2, 1, 0}));
    EXPECT_EQ(modeler::objText(inChunks, chunked), text);

    Object asIs = parsed(text, hostAxes());
    EXPECT_EQ(asIs.layers[0].points[1].position.z, -6.0);
    EXPECT_TRUE(std::ranges::equal(asIs.layers[0].polygons[0].points, std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(modeler::objText(asIs, hostAxes()), text);
    // Read in one frame and written in the other: mirrored.
    EXPECT_EQ(linesStartingWith(modeler::objText(asIs, {}), "f "), (std::vector<std::string>{"f 4/1/1 3/1/1 2/1/1 1/1/1"}));
    EXPECT_EQ(linesStartingWith(modeler::objText(asIs, {}), "v ")[1], "v 4 5 6");
}

// One value per point where all of its corners agree (a smooth grid costs a
// value per point), the corners' own values where they differ (a seam).
TEST(ObjRead, CornerValuesAllOfAPointsCornersShareAreKeptOnceForThePoint) {
    Object object = parsed(kSquare + "v 2 0 0\nvn 0 0 1\nvn 0 0 1\nvn 1 0 0\n"
                                     "f 1//1 2//1 3//1 4//1\nf 2//3 5//3 3//2\n",
                           hostAxes());
    const modeler::VertexMap* vn = object.findVertexMap(kTypeNORM, modeler::kObjNormalMap);
    ASSERT_TRUE(vn);
    // Points 0, 2 (the same bits from two vn lines), 3 and 4 agree; point 1 is on a seam.
    EXPECT_EQ(vn->pointValues.size(), 4u);
    EXPECT_EQ(vn->cornerValues.size(), 2u);
    EXPECT_EQ(valueAt(*vn, CornerRef{0, 1, 0}), (Float3{0, 0, 1}));
    EXPECT_EQ(valueAt(*vn, CornerRef{0, 1, 1}), (Float3{1, 0, 0}));
    EXPECT_EQ(valueAt(*vn, CornerRef{0, 2, 1}), (Float3{0, 0, 1}));
    EXPECT_EQ(linesStartingWith(modeler::objText(object, hostAxes()), "f "),
              (std::vector<std::string>{"f 1//1 2//1 3//1 4//1", "f 2//2 5//2 3//1"}));
}

// The fast path for plain decimals rounds exactly as the general parser.
TEST(ObjRead, PlainDecimalsReadToTheSameBitsAsTheGeneralParser) {
    auto general = [](std::string_view text, double* value) {
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        auto [stop, problem] = std::from_chars(text.data(), text.data() + text.size(), *value);
        return problem == std::errc() && stop == text.data() + text.size() && std::isfinite(*value);
    };
    std::vector<std::string> tokens = {"0", "-0", "1.", ".5", "-.5", "+2.25", "007", "999999999999999",
                                       "9999999999999999", "0.000000000000001", "123456789.012345", "1e5", "-",
                                       ".", "", "1.2.3", "--1", "+-1", "0x10", "1,5", "inf", "nan", "1e400"};
    std::mt19937_64 random(12);
    for (int i = 0; i < 200000; ++i) {
        std::string digits = std::to_string(random() % 100000000000000000ull).substr(0, 1 + random() % 17);
        size_t point = random() % (digits.size() + 1);
        tokens.push_back((random() % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point));
    }
    for (const std::string& token : tokens) {
        double fast = 0, slow = 0;
        bool fastOk = modeler::readDecimal(token, &fast), slowOk = general(token, &slow);
        ASSERT_EQ(fastOk, slowOk) << token;
        if (fastOk) {
            ASSERT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(slow)) << token;
        }
        // Read where it stands, before a blank, to the same bits; or left
        // to readDecimal, where the caller would read the word with it.
        for (const char* after : {"", " 2", "\t", "x"}) {
            const std::string text = token + after;
            const char* at = text.data();
            double inPlace = 0;
            if (!modeler::readPlainDecimalAt(&at, text.data() + text.size(), " \t", &inPlace)) {
                ASSERT_EQ(at, text.data()) << token;
                continue;
            }
            ASSERT_TRUE(fastOk && *after != 'x') << token << after;
            ASSERT_EQ(at, text.data() + token.size()) << token;
            ASSERT_EQ(std::bit_cast<uint64_t>(inPlace), std::bit_cast<uint64_t>(slow)) << token;
        }
    }
}

TEST(ObjRead, PolygonsStayWholeAndUnusedPointsStay) {
    // An L of six corners and a spare point: neither triangulated nor dropped.
    Object object = parsed("v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 9 9 9\nf 1 2 3 4 5 6\n");
    EXPECT_EQ(object.layers[0].points.size(), 7u);
    ASSERT_EQ(object.layers[0].polygons.size(), 1u);
    EXPECT_EQ(object.layers[0].polygons[0].points.size(), 6u);
    EXPECT_TRUE(object.layers[0].foreground);
}

TEST(ObjRead, BadInputNamesTheLineAndGivesNoObject) {
    struct Case {
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {kSquare + "v 1 2.0.3 4\n", 5, "malformed number \"2.0.3\""},
        {"v 1 2\n", 1, "vertex needs 3 numbers, found 2"},
        {"v 1 nan 3\n", 1, "malformed number \"nan\""},
        {"vn 1 x 0\n", 1, "malformed number \"x\""},
        {kSquare + "\n\nf 1 2 5\n", 7, "vertex index 5 out of range (4 read so far)"},
        {kSquare + "f 1 2 0\n", 5, "vertex index 0 out of range"},
        {kSquare + "f -5 1 2\n", 5, "vertex index -5 out of range"},
        {kSquare + "f 1 2 3\nv 5 5 5\nf 1 2 6\n", 7, "vertex index 6 out of range (5 read so far)"},
        {kSquare + "vt 0 0\nf 1/1 2/2 3/1\n", 6, "texture coordinate index 2 out of range (1 read so far)"},
        {kSquare + "f 1//1 2//1 3//1\n", 5, "normal index 1 out of range (0 read so far)"},
        {kSquare + "f 1/x 2 3\n", 5, "malformed texture coordinate index \"x\""},
        {kSquare + "f 1/1/1/1 2 3\n", 5, "has more than three parts"},
        {kSquare + "f 1 2\n", 5, "a face needs at least three corners, found 2"},
        {kSquare + "s one\n", 5, "malformed smoothing group \"one\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(modeler::parseObj(c.text, "in.obj", {}, &error));
        EXPECT_EQ(error.rfind("in.obj:" + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(ObjRead, AFailedFileLeavesTheObjectAsItWas) {
    qxtest::ScratchFolder scratch;
    std::string path = scratch.file("obj_test_bad.obj");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs((kSquare + "f 1 2 3\nf 1 2 9\n").c_str(), file);
    std::fclose(file);
    Object object;
    object.name = "untouched";
    std::string error;
    EXPECT_FALSE(modeler::loadObjFile(path, {}, &object, &error));
    EXPECT_NE(error.find(":6: vertex index 9"), std::string::npos) << error;
    EXPECT_EQ(object.name, "untouched");
    EXPECT_TRUE(object.layers.empty());

    // A folder opens like a file on some systems, then cannot be read.
    std::string folder = scratch.file("obj_test_folder.obj");
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(modeler::loadObjFile(folder, {}, &object, &error));
    EXPECT_NE(error.find("obj_test_folder.obj"), std::string::npos) << error;
    EXPECT_FALSE(modeler::loadObjFile(scratch.file("no_such_file.obj"), {}, &object, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_EQ(object.name, "untouched");
}

TEST(ObjRead, MaterialsBecomeSurfacesWithTheChosenSmoothingAngle) {
    ObjectFileOptions options;
    options.smoothingAngleDegrees = 30;
    Object object = parsed("mtllib a.mtl b.mtl\n" + kSquare +
                               "f 1 2 3\nusemtl Red\nusemtl Unused\nusemtl Red\nf 1 3 4\n",
                           options);
    ASSERT_EQ(object.surfaces.size(), 3u);  // Default, Red, Unused: no MTL file needed
    EXPECT_EQ(object.surfaces[0].name, modeler::kObjDefaultSurface);
    EXPECT_EQ(object.surfaces[1].name, "Red");
    EXPECT_EQ(object.surfaces[2].name, "Unused");
    for (const modeler::Surface& s : object.surfaces) EXPECT_DOUBLE_EQ(s.smoothingAngle, qxtest::degrees(30));
    EXPECT_EQ(object.layers[0].polygons[0].surface, modeler::kObjDefaultSurface);
    EXPECT_EQ(object.layers[0].polygons[1].surface, "Red");
    ASSERT_TRUE(modeler::objFileMemory(object));
    EXPECT_EQ(modeler::objFileMemory(object)->materialLibraries, (std::vector<std::string>{"a.mtl b.mtl"}));
}

TEST(ObjSmoothingGroups, MapToSmGrTagsAndBack) {
    struct Case {
        const char* line;
        bool asMask;
        const char* tag;
        const char* writtenBack;  // the file's line, kept
    };
    const Case cases[] = {
        {"s 1", false, "0:1", "s 1"},          {"s 3", false, "0:4", "s 3"},
        {"s 32", false, "0:80000000", "s 32"}, {"s 0", false, "(none)", "s 0"},
        {"s off", false, "(none)", "s off"},   {"s 3", true, "0:3", "s 3"},
        {"s 4294967295", true, "0:FFFFFFFF", "s 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ObjectFileOptions options;
        options.smoothingGroupsAsMask = c.asMask;
        Object object = parsed(kSquare + c.line + "\nf 1 2 3 4\n", options);
        EXPECT_EQ(smGr(object.layers[0].polygons[0]), c.tag);
        std::vector<std::string> written = linesStartingWith(modeler::objText(object, options), "s ");
        // The file's own line stays, "s 0" and "s off" too.
        EXPECT_EQ(written, (std::vector<std::string>{c.writtenBack}));
    }
    // Tags the host made: the second mask counts; OBJ's numbers hold one group.
    struct Written {
        const char* tag;
        bool asMask;
        const char* line;
    };
    const Written tags[] = {{"1:0", false, "s off"}, {"0:6", false, "s 2"}, {"0:6", true, "s 6"}, {"0:", false, "s off"},
                            {"3:0x10", false, "s 5"}};
    for (const Written& w : tags) {
        SCOPED_TRACE(w.tag);
        Object object = parsed(kSquare + "s 1\nf 1 2 3 4\nf 1 3 4\n");
        object.layers[0].polygons.setTag(1, kTypeSmGr, w.tag);
        ObjectFileOptions options;
        options.smoothingGroupsAsMask = w.asMask;
        std::vector<std::string> written = linesStartingWith(modeler::objText(object, options), "s ");
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[1], w.line);
    }
}

TEST(ObjWrite, ReadingWhatWasWrittenGivesTheSameObjectAndText) {
    const std::string text = "mtllib scene.mtl\n"
                             "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.1 0.2 1e-07\n"
                             "vt 0.25 0.5\nvt 1 0 0.5\nvt 0 1\n"
                             "o first\ng left right\nusemtl Skin\ns 2\n"
                             "f 1/1 2/2 3/3 4/1\n"
                             "g\nusemtl Bone\ns off\nf 1 3 5\n"
                             "o second\nf 2 3 5\n";
    Object first = parsed(text);
    std::string written = modeler::objText(first, {});
    Object second = parsed(written);
    EXPECT_EQ(modeler::objText(second, {}), written);

    ASSERT_EQ(second.layers[0].points.size(), 5u);
    EXPECT_EQ(second.layers[0].points[4].position.z, -1e-07);  // in the host's frame
    EXPECT_EQ(modeler::objFileMemory(second)->materialLibraries, modeler::objFileMemory(first)->materialLibraries);
    ASSERT_EQ(second.layers[0].polygons.size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        const modeler::Polygon& a = first.layers[0].polygons[p];
        const modeler::Polygon& b = second.layers[0].polygons[p];
        EXPECT_TRUE(std::ranges::equal(a.points, b.points));
        EXPECT_EQ(a.surface, b.surface);
        EXPECT_EQ(a.tags.copy(), b.tags.copy());
    }
    EXPECT_EQ(second.layers[0].polygons[0].tags.at(modeler::kTagObjGroup), "left right");
    EXPECT_EQ(second.layers[0].polygons[2].tags.at(modeler::kTagObjObject), "second");
    EXPECT_EQ(second.layers[0].polygons[2].surface, "Bone");
    const modeler::VertexMap* uv = second.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap);
    ASSERT_TRUE(uv);
    // The four corners of the first face have texture coordinates, the others none.
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t point : second.layers[0].polygons[p].points)
            EXPECT_EQ(valueAt(*uv, CornerRef{0, point, p}).has_value(), p == 0) << p << " " << point;
    EXPECT_EQ(valueAt(*uv, CornerRef{0, 1, 0}), (Float3{1, 0, 0.5f}));
    EXPECT_EQ(valueAt(*uv, CornerRef{0, 3, 0}), (Float3{0.25f, 0.5f, 0}));
    // Faces read without normals are written with their face normals, one line each.
    EXPECT_EQ(linesStartingWith(written, "vn ").size(), 3u) << written;
}

Float3 bitsFloat3(uint32_t x, uint32_t y, uint32_t z) {
    Float3 value;
    std::memcpy(&value[0], &x, 4);
    std::memcpy(&value[1], &y, 4);
    std::memcpy(&value[2], &z, 4);
    return value;
}

TEST(ObjWrite, CornerNormalsComeFromTheMapThenTheFileThenTheFaceAndShareLinesByBits) {
    // Four triangles fanned around point 0, facing +z.
    Object object = parsed("v 0 0 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nvn 0.6 0 0.8\n"
                           "f 1//1 2//1 3//1\nf 1 3 4\nf 1 4 5\nf 1 5 2\n",
                           hostAxes());
    modeler::VertexMap qx;
    qx.type = kTypeNORM;
    qx.name = "QX_VNormals";
    const Float3 up{0, 0, 1}, negativeZero{0, -0.0f, 1}, nearlyUp = bitsFloat3(0, 0, 0x3F7FFFFF);
    qx.cornerValues[CornerRef{0, 0, 0}] = up;            // over the file's normal
    qx.cornerValues[CornerRef{0, 0, 1}] = negativeZero;  // same value, other bits: its own line
    qx.cornerValues[CornerRef{0, 2, 1}] = up;            // shares the line of corner (0, 0)
    qx.cornerValues[CornerRef{0, 3, 1}] = nearlyUp;      // one unit in the last place off: its own line
    qx.pointValues[modeler::PointRef{0, 4}] = {0, -0.6f, 0.8f};  // every corner at point 4 without a corner value
    object.vertexMaps.push_back(qx);

    std::string text = modeler::objText(object, hostAxes());
    EXPECT_EQ(linesStartingWith(text, "vn "),
              (std::vector<std::string>{"vn 0 0 1", "vn 0.6 0 0.8", "vn 0 -0 1", "vn 0 0 0.99999994", "vn 0 -0.6 0.8"}))
        << text;
    EXPECT_EQ(linesStartingWith(text, "f "), (std::vector<std::string>{"f 1//1 2//2 3//2", "f 1//3 3//1 4//4",
                                                                       "f 1//1 4//1 5//5", "f 1//1 5//5 2//1"}))
        << text;
}

// Two layers of a 40x40 quad grid (far more corners than the writer numbers
// at once), each point's texture and normal drawn from a small pool, so that
// far-apart points share values, with a texture seam and creased normals on
// some corners. Reading the file back must give every corner its own bits,
// each vt and vn line once, numbered in order of first use.
TEST(ObjWrite, ManyCornersEachNameTheirOwnValuesNumberedByFirstUse) {
    const uint32_t side = 40;
    Object object = parsed(qxtest::gridObjText(int(side)), hostAxes());
    object.layers.push_back(object.layers[0]);
    ASSERT_TRUE(object.vertexMaps.empty());
    modeler::VertexMap textures, normals;
    textures.type = modeler::kTypeTXUV;
    textures.name = modeler::kObjTextureMap;
    normals.type = kTypeNORM;
    normals.name = "QX_VNormals";
    std::mt19937 random(7);
    auto pick = [&](uint32_t pool) { return float(random() % pool) / 8.0f; };
    for (uint32_t l = 0; l < 2; ++l) {
        const modeler::Layer& layer = object.layers[l];
        for (uint32_t p = 0; p < layer.points.size(); ++p) {
            textures.pointValues[modeler::PointRef{l, p}] = {pick(6), pick(6), 0};
            normals.pointValues[modeler::PointRef{l, p}] = {pick(5), pick(5), 1};
        }
        for (uint32_t p = 0; p < layer.polygons.size(); ++p)
            for (uint32_t point : layer.polygons[p].points) {
                if (random() % 7 == 0) textures.cornerValues[CornerRef{l, point, p}] = {pick(6), pick(6), 0};
                if (random() % 5 == 0) normals.cornerValues[CornerRef{l, point, p}] = {pick(5), 1, pick(5)};
            }
    }
    object.vertexMaps.push_back(textures);
    object.vertexMaps.push_back(normals);

    const std::string written = modeler::objText(object, hostAxes());
    auto values = [&](const char* prefix) {
        std::vector<Float3> read;
        for (const std::string& line : linesStartingWith(written, prefix)) {
            Float3 value{};
            std::istringstream fields(line.substr(3));
            for (float& coordinate : value) fields >> coordinate;
            read.push_back(value);
        }
        return read;
    };
    const std::vector<Float3> vt = values("vt "), vn = values("vn ");
    auto bits = [](const Float3& v) {
        return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                       std::bit_cast<uint32_t>(v[2])};
    };
    auto distinct = [&](const std::vector<Float3>& list) {
        std::set<std::array<uint32_t, 3>> seen;
        for (const Float3& v : list) seen.insert(bits(v));
        return seen.size() == list.size();
    };
    EXPECT_TRUE(distinct(vt));
    EXPECT_TRUE(distinct(vn));

    const std::vector<std::string> faces = linesStartingWith(written, "f ");
    ASSERT_EQ(faces.size(), 2 * side * side);
    size_t nextTexture = 1, nextNormal = 1, mismatches = 0, face = 0;
    for (uint32_t l = 0; l < 2; ++l)
        for (uint32_t p = 0; p < object.layers[l].polygons.size(); ++p) {
            std::istringstream corners(faces[face++].substr(2));
            for (uint32_t point : object.layers[l].polygons[p].points) {
                std::string corner;
                corners >> corner;
                size_t v = 0, t = 0, n = 0;
                char slash;
                std::istringstream(corner) >> v >> slash >> t >> slash >> n;
                // A number is either one already given or the next one.
                ASSERT_LE(t, nextTexture) << corner;
                ASSERT_LE(n, nextNormal) << corner;
                nextTexture += t == nextTexture;
                nextNormal += n == nextNormal;
                CornerRef ref{l, point, p};
                mismatches += v != l * object.layers[0].points.size() + point + 1 ||
                              bits(vt[t - 1]) != bits(*valueAt(object.vertexMaps[0], ref)) ||
                              bits(vn[n - 1]) != bits(*valueAt(object.vertexMaps[1], ref));
            }
        }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(nextTexture, vt.size() + 1);
    EXPECT_EQ(nextNormal, vn.size() + 1);
}

TEST(ObjWrite, OtherPolygonsBecomeLinesAndLayersFollowEachOther) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 60).layer("one");
    uint32_t p0 = b.point(0, 0, 0), p1 = b.point(1, 0, 0), p2 = b.point(0, 1, 0);
    b.polygon({p0, p1, p2});
    b.polygon({p0, p1, p2}, "", "", false, kTypeCURV);
    b.background("two");
    uint32_t q0 = b.point(0, 0, 1), q1 = b.point(1, 0, 1), q2 = b.point(0, 1, 1);
    b.polygon({q0, q1, q2});
    std::string text = modeler::objText(b.build(), {});
    EXPECT_EQ(linesStartingWith(text, "v ").size(), 6u);
    // Lines keep their order; faces are in OBJ's frame, their corners reversed
    // and their normal's z negated.
    EXPECT_EQ(linesStartingWith(text, "l "), (std::vector<std::string>{"l 1 2 3"}));
    EXPECT_EQ(linesStartingWith(text, "f "), (std::vector<std::string>{"f 3//1 2//1 1//1", "f 6//1 5//1 4//1"}));
    EXPECT_EQ(linesStartingWith(text, "vn "), (std::vector<std::string>{"vn 0 0 -1"}));
    EXPECT_EQ(linesStartingWith(text, "v ")[3], "v 0 0 -1");
}

// The update on an object read from OBJ, written back: every corner's vn is
// the float the plug-in stored for it.
TEST(ObjWrite, TheUpdatedNormalsReachTheFile) {
    Object object = parsed("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0.5\nv 2 1 0.5\ns 1\nf 1 2 3 4\nf 2 5 6 3\n");
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", object);
    ASSERT_EQ(run.result, 0);
    std::string text = modeler::objText(run.object, {});
    Object reread = parsed(text);
    const modeler::VertexMap* written = reread.findVertexMap(kTypeNORM, modeler::kObjNormalMap);
    ASSERT_TRUE(written);
    const modeler::VertexMap* qx = run.object.findVertexMap(kTypeNORM, "QX_VNormals");
    ASSERT_TRUE(qx);
    ASSERT_EQ(qx->cornerValues.size(), 8u);
    for (const auto& [corner, value] : qx->cornerValues) EXPECT_EQ(valueAt(*written, corner), value);
    // The shared edge is smooth: both polygons' corners at point 2 (index 1) agree.
    EXPECT_EQ(qx->cornerValues.at(CornerRef{0, 1, 0}), qx->cornerValues.at(CornerRef{0, 1, 1}));
    // Two face normals and the one shared by the edge's four corners.
    EXPECT_EQ(linesStartingWith(text, "vn ").size(), 3u) << text;
}

// A strip of quads bent by 20 degrees at each edge, with `s` lines before
// faces as given ("" for none), and a fan of `fan` triangles around a point
// beside it, under `s off`.
std::string bentStrip(const std::vector<std::string>& smoothing, int fan = 0) {
    std::string text;
    const size_t faces = smoothing.size();
    double x = 0, z = 0, angle = 0;
    std::vector<std::pair<double, double>> columns{{0, 0}};
    for (size_t f = 0; f < faces; ++f) {
        x += std::cos(angle), z += std::sin(angle), angle += 20 * 3.14159265358979323846 / 180;
        columns.emplace_back(x, z);
    }
    for (const auto& [cx, cz] : columns) text += "v " + std::to_string(cx) + " 0 " + std::to_string(cz) + "\n";
    for (const auto& [cx, cz] : columns) text += "v " + std::to_string(cx) + " 1 " + std::to_string(cz) + "\n";
    const size_t n = columns.size();
    for (size_t f = 0; f < faces; ++f) {
        if (!smoothing[f].empty()) text += "s " + smoothing[f] + "\n";
        text += "f " + std::to_string(f + 1) + " " + std::to_string(f + 2) + " " + std::to_string(n + f + 2) + " " +
                std::to_string(n + f + 1) + "\n";
    }
    if (fan > 0) {
        const size_t centre = 2 * n + 1;
        text += "v 0 -3 0.3\n";
        for (int k = 0; k < fan; ++k) {
            double a = 2 * 3.14159265358979323846 * k / fan;
            text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(-3 + std::sin(a)) + " 0\n";
        }
        text += "s off\n";
        for (int k = 0; k < fan; ++k)
            text += "f " + std::to_string(centre) + " " + std::to_string(centre + 1 + k) + " " +
                    std::to_string(centre + 1 + (k + 1) % fan) + "\n";
    }
    return text;
}

// Whether every corner of face `p` has its face normal after the update.
bool staysFlat(const Object& updated, uint32_t p) {
    const modeler::Layer& layer = updated.layers[0];
    const modeler::VertexMap* map = updated.findVertexMap(kTypeNORM, "QX_VNormals");
    modeler::Vec3 face;
    if (!map || !modeler::newellNormal(layer, layer.polygons[p], &face)) return false;
    for (uint32_t point : layer.polygons[p].points) {
        std::optional<Float3> n = valueAt(*map, CornerRef{0, point, p});
        if (!n || std::fabs((*n)[0] - face.x) > 1e-6 || std::fabs((*n)[1] - face.y) > 1e-6 ||
            std::fabs((*n)[2] - face.z) > 1e-6)
            return false;
    }
    return true;
}

// Blender writes `s off` before its flat faces and `s 1` ... before each
// smooth region: in such a file the `s off` faces stay flat (each gets a
// group no face touching it has), the numbered ones blend within their
// groups, and the file's lines save back as they were. In a file with no
// numbered group, `s off` faces smooth by their surface's angle as before.
TEST(ObjSmoothing, OffFacesStayFlatInAFileWithNumberedGroups) {
    struct Case {
        const char* name;
        std::vector<std::string> smoothing;
        int fan;
        std::vector<bool> flat;  // per face of the strip
        size_t fanFlat;          // fan triangles that stay flat
        const char* note;
    };
    const Case cases[] = {
        {"Blender's mix", {"1", "", "off", "2", "", "off", "1", ""}, 0,
         {false, false, true, false, false, true, false, false}, 0,
         "t.obj: 2 faces without a smoothing group (\"s off\") stay flat"},
        {"a face before any s line", {"", "1", ""}, 0, {true, false, false}, 0, "t.obj: 1 face without"},
        // 32 of them get a group each, the rest a tag without any.
        {"a fan of 40 flat triangles around a point", {"1", ""}, 40, {false, false}, 40,
         "t.obj: 40 faces without a smoothing group (\"s off\") stay flat, as OBJ has it in a file with numbered "
         "groups (each got a group no face touching it has; 8 of them, which faces of all 32 groups touch, got the "
         "tag \"80000000:0\" (no smoothing group) instead)"},
        {"s off only, as before", {"off", "", "off"}, 0, {false, false, false}, 0,
         "t.obj: 3 faces are under \"s off\", which here still smooths by its surface's angle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = bentStrip(c.smoothing, c.fan);
        std::vector<modeler::FileNote> notes;
        ObjectFileOptions options;
        options.notes = &notes;
        Object object = parsed(text, options);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].text.rfind(c.note, 0), 0u) << notes[0].text;
        EXPECT_EQ(linesStartingWith(modeler::objText(object, {}), "s "), linesStartingWith(text, "s "));
        // Read and written in chunks of a line or a face on several threads:
        // the same object and text (a chunk starts from the state the face
        // before it left, `s off` for a flat one).
        ObjectFileOptions chunked;
        chunked.threads = 4;
        chunked.chunkBytes = 32;
        EXPECT_EQ(modeler::objText(parsed(text, chunked), chunked), modeler::objText(object, {}));
        qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", object);
        ASSERT_EQ(run.result, 0);
        for (uint32_t p = 0; p < c.flat.size(); ++p) EXPECT_EQ(staysFlat(run.object, p), c.flat[p]) << "face " << p;
        size_t fanFlat = 0;
        for (uint32_t p = uint32_t(c.flat.size()); p < run.object.layers[0].polygons.size(); ++p)
            fanFlat += staysFlat(run.object, p);
        EXPECT_EQ(fanFlat, c.fanFlat);
        // Saved and read again: the same groups, so the same normals.
        Object again = parsed(modeler::objText(run.object, {}));
        for (uint32_t p = 0; p < again.layers[0].polygons.size(); ++p)
            EXPECT_EQ(smGr(again.layers[0].polygons[p]), smGr(object.layers[0].polygons[p])) << "face " << p;
    }
}

// --- Through the command line ----------------------------------------------

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every statement the host has no place for, vertex colours, state lines
// that change between faces, a free-form block, blank lines: written in the
// form the writer itself gives (vt and vn in order of first use, faces as
// v/vt/vn), so that an unchanged object comes back byte for byte.
const std::string kRichObj =
    "# Rich fixture: every statement the host has no place for\n"
    "mtllib rich.mtl\n"
    "o Rich\n"
    "v 0 0 0 1 0 0\n"
    "v 1 0 0 0 1 0\n"
    "# a comment among the points\n"
    "v 1 1 0 0 0 1\n"
    "v 0 1 0 0.5 0.5 0.5\n"
    "v 0 0 1\n"
    "v 1 0 1\n"
    "v 1 1 1 0.25 0.75 1\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vt 0 1\n"
    "vn 0 0 1\n"
    "vn 0 -1 0\n"
    "vn 1 0 0\n"
    "vp 0.5 0.5\n"
    "vp 0.25\n"
    "\n"
    "maplib rich.mpc\n"
    "shadow_obj rich_shadow.obj\n"
    "trace_obj rich_trace.obj\n"
    "g base\n"
    "usemtl Red\n"
    "usemap rich_map\n"
    "s 1\n"
    "lod 1\n"
    "bevel off\n"
    "c_interp on\n"
    "d_interp off\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
    "x_custom_statement 1 2 3\n"
    "f 1/1/2 2/2/2 6/3/2 5/4/2\n"
    "l 1 2 3\n"
    "p 7\n"
    "g side\n"
    "usemtl Blue\n"
    "s off\n"
    "f 2/2/3 3/3/3 7/4/3 6/1/3\n"
    "cstype bspline\n"
    "deg 2\n"
    "curv 0.0 1.0 1 2 3\n"
    "parm u 0 0 0 1 1 1\n"
    "end\n"
    "# the end\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> withoutLinesStartingWith(const std::string& text, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    for (const std::string& line : linesOf(text))
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return line.rfind(p, 0) == 0; }))
            kept.push_back(line);
    return kept;
}

// The v (and vt) part of every corner of every f line.
std::vector<std::string> facePoints(const std::string& text) {
    std::vector<std::string> faces;
    for (const std::string& line : linesStartingWith(text, "f ")) {
        std::string points;
        std::istringstream corners(line.substr(2));
        for (std::string corner; corners >> corner;) points += corner.substr(0, corner.rfind('/')) + " ";
        faces.push_back(points);
    }
    return faces;
}

TEST(ObjKeptLines, ARunThroughTheProgramChangesOnlyTheNormals) {
    qxtest::ScratchFolder folder;
    std::string input = folder.file("rich.obj");
    qxtest::writeFileBytes(input, kRichObj);
    // Clearing leaves the file's own normals: the very same bytes.
    std::string cleared = folder.file("cleared.obj");
    qxtest::ShadeloomRun run = qxtest::runShadeloom(
        "run QX_ClearVNorms " + qxtest::inQuotes(input) + " -o " + qxtest::inQuotes(cleared), "obj_kept_");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(qxtest::fileText(cleared), kRichObj);

    // Smoothing across the first two faces: new vn lines and the f lines'
    // normal indices change, nothing else.
    std::string updated = folder.file("updated.obj");
    run = qxtest::runShadeloom("run QX_UpdateVNorms " + qxtest::inQuotes(input) + " --smoothing-angle 120 -o " +
                                   qxtest::inQuotes(updated),
                               "obj_kept_");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string text = qxtest::fileText(updated);
    EXPECT_NE(linesStartingWith(text, "vn "), linesStartingWith(kRichObj, "vn "));
    EXPECT_EQ(withoutLinesStartingWith(text, {"vn ", "f "}), withoutLinesStartingWith(kRichObj, {"vn ", "f "}));
    EXPECT_EQ(facePoints(text), facePoints(kRichObj));
    // In their places: each f line where the file had one.
    std::vector<std::string> before = linesOf(kRichObj), after = linesOf(text);
    auto firstFace = [](const std::vector<std::string>& lines) {
        return std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("f ", 0) == 0; }) -
               lines.begin();
    };
    ASSERT_EQ(before.size() - firstFace(before), after.size() - firstFace(after));
    for (size_t i = firstFace(before), j = firstFace(after); i < before.size(); ++i, ++j)
        EXPECT_EQ(before[i].rfind("f ", 0) == 0, after[j].rfind("f ", 0) == 0) << before[i] << " / " << after[j];
}

TEST(ObjKeptLines, KeptLinesFollowTheFacesAndStateLinesAreAddedOnlyWhereAFaceChanged) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;  // what writing the unchanged object gives
    };
    const std::vector<Case> cases = {
        {"lines after faces stay after them, points before them stay among the points",
         "# head\nv 0 0 0\n# between\nv 1 0 0\nv 0 1 0\nf 1 2 3\nl 1 2\np 3\n# tail\n",
         "# head\nv 0 0 0\n# between\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nl 1 2\np 3\n# tail\n"},
        {"a statement continued on the next line is kept whole",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\ncurv 0 1 \\\n 1 2 3\nf 1 2 \\\n3\n",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\ncurv 0 1 \\\n 1 2 3\nf 1//1 2//1 3//1\n"},
        {"a continued state line sets the state it says once joined",
         "mtllib a.mtl \\\n b.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Red \\\n Paint\nf 1 2 3\n",
         "mtllib a.mtl \\\n b.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nusemtl Red \\\n Paint\nf 1//1 2//1 3//1\n"},
        {"Windows line ends are read; lines are written with \\n",
         "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0 0.5 0.5 0.5\r\n# c\r\nf 1 2 3\r\n",
         "v 0 0 0\nv 1 0 0\nv 0 1 0 0.5 0.5 0.5\nvn 0 0 1\n# c\nf 1//1 2//1 3//1\n"},
        {"a group line that no face follows is kept for the line elements after it",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\ng tri\nf 1 2 3\ng wires\nl 1 2 3\n",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\ng tri\nf 1//1 2//1 3//1\ng wires\nl 1 2 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modeler::objText(parsed(c.in), {}), c.out);
    }

    // A command that changes a face's smoothing group: one s line before it
    // and one back after it; the file's own s line stays.
    Object object = parsed(kSquare + "s 1\nf 1 2 3\nf 1 3 4\nf 1 2 4\n");
    object.layers[0].polygons.setTag(1, kTypeSmGr, "0:2");
    EXPECT_EQ(linesStartingWith(modeler::objText(object, {}), "s "),
              (std::vector<std::string>{"s 1", "s 2", "s 1"}));
}

TEST(ObjRefusals, DataThatIsNotObjTextIsRefusedSayingWhatItLooksLike) {
    qxtest::ScratchFolder folder;
    std::string longText;
    for (int i = 0; i < 10000; ++i) longText += "v 0 0 0\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"gzip", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8) + "junk", "looks like gzip-compressed data; decompress it first"},
        {"zip", std::string("PK\x03\x04\x14\x00", 6), "looks like a zip archive"},
        {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "looks like a PNG picture"},
        {"elf", std::string("\x7F" "ELF\x02\x01\x01\0", 8), "looks like a program (ELF)"},
        {"windows program", std::string("MZ\x90\0\x03\0", 6), "looks like a Windows program"},
        {"lwob", std::string("FORM\0\0\0\x04LWOB", 12), "looks like an LWOB file (the LightWave object format before LWO2)"},
        {"zeros", std::string(4096, '\0'), "holds a NUL byte at offset 0"},
        {"a NUL after the first block", longText + std::string("v 1 2 3\0\n", 9), ":10001: holds the byte 0x00"},
        {"text with no OBJ statement", "Dear modeller,\nplease find the mesh attached.\n", "holds no OBJ statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.file("in.obj");
        qxtest::writeFileBytes(path, c.bytes);
        Object object;
        object.name = "untouched";
        std::string error;
        EXPECT_FALSE(modeler::loadObjectFile(path, {}, &object, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.rfind(path, 0), 0u) << error;
        EXPECT_EQ(object.name, "untouched");
    }
    // An empty file, or one of comments only, is an empty object (what an
    // object without points is written as).
    for (const char* text : {"", "# nothing here\n\n"}) {
        std::string path = folder.file("empty.obj");
        qxtest::writeFileBytes(path, text);
        Object object;
        std::string error;
        EXPECT_TRUE(modeler::loadObjectFile(path, {}, &object, &error)) << error;
        EXPECT_EQ(object.pointCount(), 0u);
        EXPECT_EQ(modeler::objText(object, {}), text);
    }
}

// A file is read in blocks; statements across the ends of blocks, line ends
// of either kind and continued lines read as they do from one piece of text.
TEST(ObjRefusals, AFileReadInBlocksGivesWhatTheWholeTextGives) {
    std::string text;
    for (int i = 0; text.size() < (size_t(5) << 20); ++i) {
        text += "v " + std::to_string(i) + " 0." + std::to_string(i % 97) + " 1 0.5 0.25 0.125\n";
        text += i % 3 ? "# note " + std::to_string(i) + "\r\n" : "curv 0 1 \\\n 1 2\n";
        if (i > 2) text += "f " + std::to_string(i) + " " + std::to_string(i - 1) + " -1\n";
    }
    qxtest::ScratchFolder folder;
    std::string path = folder.file("blocks.obj");
    qxtest::writeFileBytes(path, text);
    Object fromFile;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFile(path, {}, &fromFile, &error)) << error;
    Object fromText = parsed(text);
    EXPECT_EQ(fromFile.polygonCount(), fromText.polygonCount());
    EXPECT_EQ(modeler::objText(fromFile, {}), modeler::objText(fromText, {}));

    // One line without end is refused before it fills the memory.
    qxtest::writeFileBytes(path, "v 0 0 0\n# " + std::string(size_t(70) << 20, 'x'));
    EXPECT_FALSE(modeler::loadObjectFile(path, {}, &fromFile, &error));
    EXPECT_NE(error.find(":2: a line longer than 64 MiB"), std::string::npos) << error;
}

#ifndef _WIN32
// A huge file of zeros (sparse: no disk used) is refused from its first
// block, without reading the rest.
TEST(ObjRefusals, AHugeFileOfZerosIsRefusedQuicklyWithLittleMemory) {
    qxtest::ScratchFolder folder;
    for (const char* name : {"huge.obj", "huge.json"}) {
        std::string path = folder.file(name);
        std::filesystem::resize_file((qxtest::writeFileBytes(path, ""), path), uint64_t(2) << 30);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        Object object;
        std::string error;
        EXPECT_FALSE(modeler::loadObjectFile(path, {}, &object, &error));
        EXPECT_NE(error.find("NUL byte"), std::string::npos) << error;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
    }
}
#endif

// Exit code of `shadeloom ARGUMENTS`; its standard error in *err.
int shadeloom(const std::string& arguments, std::string* err) {
    qxtest::ShadeloomRun run = qxtest::runShadeloom(arguments, "obj_test_");
    *err = run.err;
    return run.exitCode;
}

TEST(ObjCommandLine, RunReadsAndWritesObjAndRefusesBadFilesWithTheLine) {
    qxtest::ScratchFolder scratch;
    std::string dir = scratch.path + "/";
    std::ofstream(dir + "obj_cli_in.obj", std::ios::binary)
        << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0.5\nv 2 1 0.5\nusemtl Paint\ns 1\nf 1 2 3 4\nf 2 5 6 3\n";
    std::remove((dir + "obj_cli_out.obj").c_str());
    std::string err;
    ASSERT_EQ(shadeloom("run QX_UpdateVNorms \"" + dir + "obj_cli_in.obj\" -o \"" + dir + "obj_cli_out.obj\"", &err), 0)
        << err;
    std::string written = fileText(dir + "obj_cli_out.obj");
    EXPECT_EQ(linesStartingWith(written, "vn ").size(), 3u) << written;
    EXPECT_EQ(linesStartingWith(written, "f "), (std::vector<std::string>{"f 1//1 2//2 3//2 4//1", "f 2//2 5//3 6//3 3//2"}))
        << written;
    EXPECT_EQ(linesStartingWith(written, "usemtl "), (std::vector<std::string>{"usemtl Paint"}));

    std::ofstream(dir + "obj_cli_bad.obj", std::ios::binary) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf 1 2 4\n";
    std::remove((dir + "obj_cli_never.obj").c_str());
    EXPECT_EQ(shadeloom("run QX_UpdateVNorms \"" + dir + "obj_cli_bad.obj\" -o \"" + dir + "obj_cli_never.obj\"", &err), 2);
    EXPECT_NE(err.find("obj_cli_bad.obj:5: vertex index 4 out of range (3 read so far)"), std::string::npos) << err;
    EXPECT_FALSE(std::ifstream(dir + "obj_cli_never.obj").good());
}

}  // namespace

namespace {

using qxtest::contains;
using qxtest::inQuotes;

// The elements each `l` and `p` line of an OBJ text names, in order: per
// index the point's `v` text and the `vt` text (negative indices counted
// back from the lines before, as a reader counts them).
std::vector<std::string> namedByLines(const std::string& text) {
    std::vector<std::string> points, textures, named;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, rest;
        words >> keyword;
        std::getline(words, rest);
        if (keyword == "v") points.push_back(rest);
        if (keyword == "vt") textures.push_back(rest);
        if (keyword != "l" && keyword != "p") continue;
        std::string names = keyword;
        std::istringstream tokens(rest);
        for (std::string token; tokens >> token;) {
            size_t slash = token.find('/');
            long v = std::stol(token.substr(0, slash));
            names += " [" + points.at(size_t(v > 0 ? v - 1 : long(points.size()) + v)) + "]";
            if (slash != std::string::npos) {
                long t = std::stol(token.substr(slash + 1));
                names += "/[" + textures.at(size_t(t > 0 ? t - 1 : long(textures.size()) + t)) + "]";
            }
        }
        named.push_back(names);
    }
    return named;
}

TEST(ObjKeptValues, SpareValuesAndWhatKeptLinesNameSurviveARunThroughTheProgram) {
    qxtest::ScratchFolder scratch;
    // Two spare normals (a point cloud's), a spare coordinate, two used by
    // `l` lines only, negative indices before and after a point added late.
    const std::string in = "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
                           "vt 0.5 0.5\nvt 0.125 0.25\nvt 0.75 0.75\nvt 0.375 0\n"
                           "vn 0 0 1\nvn 1 0 0\nvn 0 1 0\n"
                           "l -3/3 -2/2\n"
                           "f 1/1 2/1 3/1\n"
                           "v 5 5 5\np -1 -4\nl 1/2 4/3\n";
    qxtest::writeFileBytes(scratch.file("in.obj"), in);
    qxtest::ShadeloomRun run = qxtest::runShadeloom(
        "run QX_UpdateVNorms " + inQuotes(scratch.file("in.obj")) + " -o " + inQuotes(scratch.file("out.obj")), "kept_");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string out = fileText(scratch.file("out.obj"));
    EXPECT_EQ(namedByLines(out), namedByLines(in)) << out;
    for (const char* value : {"vt 0.375 0", "vn 1 0 0", "vn 0 1 0", "vt 0.125 0.25", "vt 0.75 0.75"})
        EXPECT_EQ(linesStartingWith(out, value).size(), 1u) << value << " lost:\n" << out;
    // In the written layout nothing moves again: a second run writes the same bytes.
    run = qxtest::runShadeloom(
        "run QX_UpdateVNorms " + inQuotes(scratch.file("out.obj")) + " -o " + inQuotes(scratch.file("again.obj")), "kept_");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fileText(scratch.file("again.obj")), out);
}

// A spare coordinate equal to one an `l` line names shares its number in
// the saved file; read again it is the line's, no longer spare, and the
// next save must number everything as the first did.
TEST(ObjKeptValues, ASpareCoordinateEqualToALinesSavesTheSameBytesWhenReadAgain) {
    const std::string in = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 0\nl 1/3 2\n";
    std::string error;
    std::optional<modeler::Object> first = modeler::parseObj(in, "in.obj", {}, &error);
    ASSERT_TRUE(first) << error;
    const std::string saved = modeler::objText(*first, {});
    std::optional<modeler::Object> second = modeler::parseObj(saved, "saved.obj", {}, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(modeler::objText(*second, {}), saved);
    EXPECT_EQ(linesStartingWith(saved, "l "), std::vector<std::string>{"l 1/1 2"}) << saved;
}

// An edit that adds or removes points leaves what was kept per point
// without its place: it is left out, and the writer says so.
TEST(ObjKeptValues, WhatLostItsPlaceIsLeftOutWithANote) {
    Object object = parsed("v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 1 1 0 0 0 1\nv 2 2 2\np 4\nf 1 2 3\n# note\n");
    object.layers[0].points.pop_back();
    object.layers[0].polygons.setPoints(0, std::vector<uint32_t>{0, 1, 2});
    std::vector<modeler::FileNote> notes;
    ObjectFileOptions options;
    options.notes = &notes;
    const std::string written = modeler::objText(object, options);
    EXPECT_TRUE(linesStartingWith(written, "p ").empty()) << written;
    EXPECT_EQ(linesStartingWith(written, "v 0 0 0"), (std::vector<std::string>{"v 0 0 0"})) << written;
    EXPECT_EQ(linesStartingWith(written, "# note").size(), 1u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].warning);
    EXPECT_NE(notes[0].text.find("3 points where its OBJ file had 4, so 1 kept lines naming points"), std::string::npos)
        << notes[0].text;
    EXPECT_TRUE(parsed(written).layers[0].polygons.size() == 1);
}

// A strip of quads, each its own smoothing group number from `first` on,
// bent so that the normals show which quads blend.
std::string numberedStrip(int quads, long first) {
    std::string text;
    for (int i = 0; i <= quads; ++i)
        text += "v " + std::to_string(i) + " 0 " + std::to_string((i % 3) * 0.25) + "\nv " + std::to_string(i) + " 1 " +
                std::to_string((i % 3) * 0.25) + "\n";
    for (int i = 0; i < quads; ++i) {
        int a = 2 * i + 1;
        text += "s " + std::to_string(first + i) + "\nf " + std::to_string(a) + " " + std::to_string(a + 2) + " " +
                std::to_string(a + 3) + " " + std::to_string(a + 1) + "\n";
    }
    return text;
}

TEST(ObjSmoothingGroups, NumbersOfAnyValueKeepTouchingNumbersApartThroughTheProgram) {
    qxtest::ScratchFolder scratch;
    auto update = [&](const std::string& name, const std::string& text, qxtest::ShadeloomRun* run) {
        qxtest::writeFileBytes(scratch.file(name + ".obj"), text);
        *run = qxtest::runShadeloom("run QX_UpdateVNorms --smoothing-angle 180 " + inQuotes(scratch.file(name + ".obj")) +
                                        " -o " + inQuotes(scratch.file(name + "_out.obj")),
                                    "groups_");
        return fileText(scratch.file(name + "_out.obj"));
    };
    // Numbers 1 to 30 are groups as they are; 1001 to 1030 need a group each
    // only where they touch: the normals are the same either way.
    qxtest::ShadeloomRun plain, numbered;
    const std::string asThey = update("plain", numberedStrip(30, 1), &plain);
    const std::string coloured = update("numbered", numberedStrip(30, 1001), &numbered);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(numbered.exitCode, 0) << numbered.err;
    EXPECT_TRUE(contains(numbered.err, "info: " + scratch.file("numbered.obj") +
                                           ": 30 smoothing group numbers became 2 groups"))
        << numbered.err;
    EXPECT_FALSE(contains(plain.err, "became")) << plain.err;
    EXPECT_EQ(linesStartingWith(coloured, "vn "), linesStartingWith(asThey, "vn "));
    EXPECT_EQ(linesStartingWith(coloured, "f "), linesStartingWith(asThey, "f "));
    // No two quads blend: each face's corners all have its face normal.
    for (const std::string& face : linesStartingWith(asThey, "f ")) {
        std::istringstream corners(face.substr(2));
        std::set<std::string> normals;
        for (std::string corner; corners >> corner;) normals.insert(corner.substr(corner.rfind('/')));
        EXPECT_EQ(normals.size(), 1u) << face;
    }
    // The file's own `s` lines are written back as they were.
    EXPECT_EQ(linesStartingWith(coloured, "s "), linesStartingWith(numberedStrip(30, 1001), "s "));

    // 33 numbers meeting at one point cannot be kept apart by 32 groups; 32 can.
    auto fan = [](int count) {
        std::string text = "v 0 0 0\n";
        for (int i = 0; i < count; ++i) {
            double angle = 2 * 3.14159265358979 * i / count;
            text += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
        }
        for (int i = 0; i < count; ++i)
            text += "s " + std::to_string(50 + i) + "\nf 1 " + std::to_string(i + 2) + " " +
                    std::to_string((i + 1) % count + 2) + "\n";
        return text;
    };
    qxtest::ShadeloomRun kept;
    update("fan32", fan(32), &kept);
    EXPECT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_TRUE(contains(kept.err, "32 smoothing group numbers became 32 groups")) << kept.err;
    qxtest::ShadeloomRun refused;
    update("fan", fan(33), &refused);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(contains(refused.err, "33 smoothing group numbers meet at point 1, which 32 groups cannot keep apart"))
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("fan_out.obj")));
}

}  // namespace
