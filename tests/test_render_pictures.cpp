// Shaded pictures: flat faces are one colour, smooth normals hide the facets
// that face normals show, the two halves of a side-by-side picture differ
// only where the normal map does, concave faces are filled correctly, and
// objects without faces give a reason and no picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/lw_types.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/triangulate.h"
#include "modeler/pictures/render.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"


namespace {

using modeler::Object;
using modeler::Raster;
using modeler::RenderOptions;
using modeler::RenderView;

constexpr double kPi = 3.14159265358979323846;

Raster rendered(const Object& object, RenderOptions options) {
    Raster picture;
    std::string error;
    EXPECT_TRUE(modeler::renderObject(object, options, &picture, &error)) << error;
    return picture;
}

RenderOptions view(RenderView v, int32_t width = 160, int32_t height = 120, bool sideBySide = false) {
    RenderOptions options;
    options.view = v;
    options.width = width;
    options.height = height;
    options.sideBySide = sideBySide;
    return options;
}

uint32_t pixel(const Raster& r, int32_t x, int32_t y) { return r.pixels[size_t(y) * size_t(r.width) + size_t(x)]; }

int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

int brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

// One half of a side-by-side picture, without the label strip.
Raster half(const Raster& picture, int which) {
    Raster part;
    part.width = picture.width / 2;
    part.height = picture.height - modeler::kRenderLabelHeight;
    for (int32_t y = 0; y < part.height; ++y)
        for (int32_t x = 0; x < part.width; ++x)
            part.pixels.push_back(pixel(picture, which * part.width + x, y + modeler::kRenderLabelHeight));
    return part;
}

// A UV sphere of radius 1 whose "QX_VNormals" point values are the exact
// sphere normals (its positions), worked out here rather than by the plug-in.
Object sphereWithTrueNormals(int rings, int segments) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 89.5);
    uint32_t south = b.point(0, -1, 0);
    std::vector<uint32_t> ring;
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            double phi = -kPi / 2 + kPi * r / rings, theta = 2 * kPi * s / segments;
            ring.push_back(b.point(std::cos(phi) * std::cos(theta), std::sin(phi), -std::cos(phi) * std::sin(theta)));
        }
    uint32_t north = b.point(0, 1, 0);
    auto at = [&](int r, int s) { return ring[size_t((r - 1) * segments + (s % segments))]; };
    for (int s = 0; s < segments; ++s) b.polygon({south, at(1, s + 1), at(1, s)});
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) b.polygon({at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
    for (int s = 0; s < segments; ++s) b.polygon({north, at(rings - 1, s), at(rings - 1, s + 1)});
    Object object = b.build();
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = "QX_VNormals";
    const modeler::Layer& layer = object.layers[0];
    for (uint32_t p = 0; p < layer.points.size(); ++p) {
        const modeler::Vec3& v = layer.points[p].position;
        map.pointValues[modeler::PointRef{0, p}] = {float(v.x), float(v.y), float(v.z)};
    }
    object.vertexMaps.push_back(map);
    return object;
}

// The largest step between neighbouring pixels that both lie well inside the
// silhouette, and how many steps exceed `limit`. Near the silhouette a
// sphere's normal turns fast from pixel to pixel, smooth or not, so pixels
// closer than kRim to the background are left out.
struct Steps {
    int largest = 0;
    int over = 0;
};

constexpr int kRim = 6;

Steps neighbourSteps(const Raster& r, int limit) {
    auto inside = [&](int32_t x, int32_t y) {
        for (int dy = -kRim; dy <= kRim; ++dy)
            for (int dx = -kRim; dx <= kRim; ++dx)
                if (pixel(r, x + dx, y + dy) == modeler::kRenderBackground) return false;
        return true;
    };
    Steps steps;
    for (int32_t y = kRim; y + kRim + 1 < r.height; ++y)
        for (int32_t x = kRim; x + kRim + 1 < r.width; ++x) {
            if (!inside(x, y)) continue;
            for (auto [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                if (!inside(nx, ny)) continue;
                int d = channelDifference(pixel(r, x, y), pixel(r, nx, ny));
                steps.largest = std::max(steps.largest, d);
                steps.over += d > limit ? 1 : 0;
            }
        }
    return steps;
}

TEST(RenderShading, AFlatShadedCubeHasOneColourPerVisibleFace) {
    Object cube = qxtest::ObjectBuilder().surface("Default", 89.5).cube(2).build();
    for (RenderView v : {RenderView::Isometric, RenderView::Front, RenderView::Top}) {
        SCOPED_TRACE(modeler::renderViewName(v));
        Raster picture = rendered(cube, view(v));
        std::set<uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
        colours.erase(modeler::kRenderBackground);
        // Three faces seen at an angle, one face seen straight on.
        EXPECT_EQ(colours.size(), v == RenderView::Isometric ? 3u : 1u);
    }
}

TEST(RenderShading, SmoothNormalsHideTheFacetsThatFaceNormalsShow) {
    Object sphere = sphereWithTrueNormals(12, 24);
    Raster picture = rendered(sphere, view(RenderView::Isometric, 240, 240, true));
    // Across the smooth side the shading changes by a few levels per pixel at
    // most (the most in the highlight); facet edges jump by several times that.
    const int limit = 8;
    Steps faceted = neighbourSteps(half(picture, 0), limit);
    Steps smooth = neighbourSteps(half(picture, 1), limit);
    EXPECT_LE(smooth.largest, limit);
    EXPECT_GT(faceted.largest, 3 * limit);
    EXPECT_GT(faceted.over, 200);  // the facet edges, not a stray pixel or two
}

TEST(RenderShading, SideBySideHalvesDifferExactlyWhereTheMapDiffersFromTheFaceNormals) {
    // A cube whose map holds the exact face normals at every corner except
    // the top face's, which lean over.
    Object cube = qxtest::ObjectBuilder().surface("Default", 89.5).cube(2).build();
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = "QX_VNormals";
    const modeler::Layer& layer = cube.layers[0];
    const uint32_t top = 3;  // +y, as the builder makes it
    for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
        modeler::Vec3 n;
        ASSERT_TRUE(modeler::newellNormal(layer, layer.polygons[p], &n));
        modeler::Float3 value = p == top ? modeler::Float3{0.6f, 0.8f, 0} : modeler::Float3{float(n.x), float(n.y), float(n.z)};
        for (uint32_t point : layer.polygons[p].points) map.cornerValues[modeler::CornerRef{0, point, p}] = value;
    }
    cube.vertexMaps.push_back(map);

    // Where the top face lands: among the three faces seen from (1, 1, 1),
    // drawn with it and background without it. (Leaving the hidden faces out
    // keeps the framing, since every point stays in use.)
    Object seenFaces = cube;
    for (uint32_t hidden : {0u, 2u, 4u}) seenFaces.layers[0].polygons.setType(hidden, kTypeCURV);
    Object withoutTop = seenFaces;
    withoutTop.layers[0].polygons.setType(top, kTypeCURV);
    Raster whole = rendered(seenFaces, view(RenderView::Isometric));
    Raster rest = rendered(withoutTop, view(RenderView::Isometric));
    // Pixels on the top face's edges are covered by a side face too; which of
    // the two shows there is a matter of rounding, so they may go either way.
    Object topOnly = seenFaces;
    for (uint32_t other : {1u, 5u}) topOnly.layers[0].polygons.setType(other, kTypeCURV);
    Raster topCover = rendered(topOnly, view(RenderView::Isometric));

    Raster picture = rendered(cube, view(RenderView::Isometric, 160, 120, true));
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 120 + modeler::kRenderLabelHeight);
    Raster left = half(picture, 0), right = half(picture, 1);
    size_t differing = 0;
    for (size_t i = 0; i < left.pixels.size(); ++i) {
        bool topFace = topCover.pixels[i] != modeler::kRenderBackground;
        bool sideFace = rest.pixels[i] != modeler::kRenderBackground;
        ASSERT_EQ(whole.pixels[i] != modeler::kRenderBackground, topFace || sideFace);
        if (topFace && sideFace) continue;
        ASSERT_EQ(left.pixels[i] != right.pixels[i], topFace) << "pixel " << i % 160 << ", " << i / 160;
        differing += topFace ? 1 : 0;
    }
    EXPECT_GT(differing, 1000u);
    // The labels tell the halves apart.
    EXPECT_NE(picture.pixels[size_t(5) * 320 + 12], modeler::kRenderBackground);
}

TEST(RenderShading, BackFacesAreDarker) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 89.5);
    b.polygon({b.point(0, 0, 0), b.point(1, 0, 0), b.point(1, 1, 0), b.point(0, 1, 0)});  // faces +z
    Object quad = b.build();
    uint32_t front = pixel(rendered(quad, view(RenderView::Front)), 80, 60);
    uint32_t back = pixel(rendered(quad, view(RenderView::Back)), 80, 60);
    EXPECT_NE(front, modeler::kRenderBackground);
    EXPECT_NE(back, modeler::kRenderBackground);
    EXPECT_LT(brightness(back) * 3, brightness(front) * 2);
}

// Where a small box beside a big one shows up in each view: the centre of
// the pixels it changes, relative to the picture's centre (x right, y up).
TEST(RenderViews, LookAlongTheirAxesWithYUp) {
    struct Case {
        RenderView view;
        modeler::Vec3 side;  // where the small box sits
        int right;           // +1: right of the centre, -1: left, 0: neither
        int up;
    };
    const Case cases[] = {
        {RenderView::Front, {1, 0, 0}, 1, 0},  {RenderView::Back, {1, 0, 0}, -1, 0},
        {RenderView::Top, {1, 0, 0}, 1, 0},    {RenderView::Bottom, {1, 0, 0}, 1, 0},
        {RenderView::Front, {0, 1, 0}, 0, 1},  {RenderView::Left, {0, 1, 0}, 0, 1},
        {RenderView::Left, {0, 0, 1}, 1, 0},   {RenderView::Right, {0, 0, 1}, -1, 0},
        {RenderView::Top, {0, 0, 1}, 0, -1},   {RenderView::Bottom, {0, 0, 1}, 0, 1},
        {RenderView::Isometric, {0, 1, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(modeler::renderViewName(c.view)) + " with the box at " + std::to_string(c.side.x) +
                     ", " + std::to_string(c.side.y) + ", " + std::to_string(c.side.z));
        qxtest::ObjectBuilder b;
        b.surface("Default", 89.5).cube(2);
        Object without = b.build();
        qxtest::ObjectBuilder small;
        small.cube(0.5);
        for (modeler::Point& p : small.currentLayer().points) {
            p.position.x += 1.6 * c.side.x, p.position.y += 1.6 * c.side.y, p.position.z += 1.6 * c.side.z;
        }
        modeler::Layer& layer = without.layers[0];
        uint32_t first = uint32_t(layer.points.size());
        for (const modeler::Point& p : small.currentLayer().points) layer.points.push_back(p);
        for (const modeler::Polygon& polygon : small.currentLayer().polygons) {
            modeler::NewPolygon moved{polygon.type, {polygon.points.begin(), polygon.points.end()}, "Default",
                                      polygon.selected, polygon.tags.copy(), polygon.flags};
            for (uint32_t& point : moved.points) point += first;
            layer.polygons.add(moved);
        }
        Object with = without;
        // Left out as curves, the small box still counts for the framing.
        for (size_t p = 6; p < 12; ++p) without.layers[0].polygons.setType(p, kTypeCURV);
        Raster a = rendered(with, view(c.view, 200, 200)), b2 = rendered(without, view(c.view, 200, 200));
        double sumX = 0, sumY = 0, count = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (pixel(a, x, y) != pixel(b2, x, y)) sumX += x + 0.5 - 100, sumY += 100 - (y + 0.5), ++count;
        ASSERT_GT(count, 50);
        auto sign = [](double v) { return v > 10 ? 1 : v < -10 ? -1 : 0; };
        EXPECT_EQ(sign(sumX / count), c.right) << sumX / count;
        EXPECT_EQ(sign(sumY / count), c.up) << sumY / count;
    }
}

// Shoelace area of corners in the z = 0 plane.
double area(const std::vector<modeler::Vec3>& p, const std::array<uint32_t, 3>& t) {
    const modeler::Vec3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

TEST(RenderTriangulation, ConcaveFacesAreCoveredExactlyOnce) {
    struct Case {
        const char* name;
        std::vector<modeler::Vec3> corners;  // counter-clockwise in z = 0
        double area;
    };
    const std::vector<Case> cases = {
        {"L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 3},
        {"U", {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 5},
        {"arrow", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {0.5, 1, 0}}, 1.5},
        {"comb", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {3, 2, 0}, {3, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {1, 1, 0}, {0, 1, 0}}, 6},
        {"square with a repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1},
    };
    for (const Case& c : cases) {
        for (bool flipped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flipped ? ", seen from below" : ""));
            // Turned over (clockwise, normal -z) the same cut must still work.
            std::vector<modeler::Vec3> corners = c.corners;
            if (flipped) std::reverse(corners.begin(), corners.end());
            std::vector<std::array<uint32_t, 3>> triangles;
            modeler::triangulatePolygon(corners, {0, 0, flipped ? -1.0 : 1.0}, &triangles);
            ASSERT_EQ(triangles.size(), corners.size() - 2);
            double total = 0;
            for (const auto& t : triangles) {
                double a = flipped ? -area(corners, t) : area(corners, t);
                EXPECT_GE(a, 0);  // turning as the polygon does: nothing folded over
                total += a;
            }
            EXPECT_NEAR(total, c.area, 1e-12);
        }
    }
}

TEST(RenderTriangulation, TheNotchOfAnLIsLeftEmpty) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 89.5);
    std::vector<uint32_t> corners;
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}) corners.push_back(b.point(x, y, 0));
    b.polygon(corners);
    Raster picture = rendered(b.build(), view(RenderView::Front, 100, 100));
    // The L spans the picture less its 6-pixel margins: 88 pixels for 2 units.
    EXPECT_EQ(pixel(picture, 75, 25), modeler::kRenderBackground);  // the notch, at (1.5, 1.5)
    EXPECT_NE(pixel(picture, 25, 25), modeler::kRenderBackground);  // (0.5, 1.5)
    EXPECT_NE(pixel(picture, 75, 75), modeler::kRenderBackground);  // (1.5, 0.5)
}

TEST(RenderInput, ObjectsWithoutFacesGiveAReasonAndNoPicture) {
    qxtest::ObjectBuilder onlyBackground;
    onlyBackground.surface("Default", 89.5).background();
    onlyBackground.cube();
    qxtest::ObjectBuilder onlyCurve;
    onlyCurve.surface("Default", 89.5);
    onlyCurve.polygon({onlyCurve.point(0, 0, 0), onlyCurve.point(1, 0, 0), onlyCurve.point(1, 1, 0)}, "", "", false,
                      kTypeCURV);
    struct Case {
        const char* name;
        Object object;
        const char* says;
    };
    const Case cases[] = {
        {"empty object", Object{}, "no polygons in its foreground layers"},
        {"polygons in the background only", onlyBackground.build(), "no polygons in its foreground layers"},
        {"a curve only", onlyCurve.build(), "none of the 1 polygons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raster picture;
        picture.width = 3;
        std::string error;
        EXPECT_FALSE(modeler::renderObject(c.object, view(RenderView::Isometric), &picture, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(picture.width, 0);
        EXPECT_TRUE(picture.pixels.empty());
    }
}

// --- The command line ------------------------------------------------------

using CliRun = qxtest::ShadeloomRun;
using qxtest::fileText;

using qxtest::tempPath;

using qxtest::shadeloom;

std::string writeText(const std::string& name, const std::string& text) {
    std::string path = tempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

const std::string kTwoQuadsObj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0.6\nv 2 1 0.6\ns 1\nf 1 2 3 4\nf 2 5 6 3\n";

TEST(RenderCommand, WritesTheSameBytesEveryTime) {
    std::string input = writeText("quads.obj", kTwoQuadsObj);
    std::string first = tempPath("first.png"), second = tempPath("second.png");
    std::remove(first.c_str());
    CliRun a = shadeloom("render \"" + input + "\" -o \"" + first + "\" --side-by-side --size 90x70 --view front");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    CliRun b = shadeloom("render \"" + input + "\" -o \"" + second + "\" --side-by-side --size 90x70 --view front");
    ASSERT_EQ(b.exitCode, 0) << b.err;
    std::string bytes = fileText(first);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(bytes, fileText(second));
}

TEST(RenderCommand, RunRendersTheObjectTheCommandLeft) {
    std::string input = writeText("quads_run.obj", kTwoQuadsObj);
    std::string before = tempPath("before.png"), after = tempPath("after.png");
    CliRun a = shadeloom("render \"" + input + "\" -o \"" + before + "\" --size 80x60");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    CliRun b = shadeloom("run QX_UpdateVNorms \"" + input + "\" --render \"" + after + "\" --render-size 80x60");
    ASSERT_EQ(b.exitCode, 0) << b.err;
    std::string afterBytes = fileText(after);
    EXPECT_FALSE(afterBytes.empty());
    EXPECT_NE(afterBytes, fileText(before));  // the two quads now shade smoothly into each other
}

TEST(RenderNormalMap, PrefersQxVNormalsThenTheFirstNormalMap) {
    // Maps hold a value unless named in `empty`, as a cleared map is.
    auto withMaps = [](std::vector<std::pair<uint32_t, std::string>> maps, std::string empty = "") {
        Object object;
        for (auto& [type, name] : maps) {
            modeler::VertexMap& map = object.vertexMaps.emplace_back();
            map.type = type;
            map.name = name;
            if (name != empty) map.pointValues[{0, 0}] = {0, 0, 1};
        }
        return object;
    };
    const uint32_t txuv = makeTypeId('T', 'X', 'U', 'V');
    struct Case {
        Object object;
        std::string requested;
        const char* chosen;  // null: face normals
    };
    const Case cases[] = {
        {withMaps({{kTypeNORM, "OBJ Normals"}, {kTypeNORM, "QX_VNormals"}}), "", "QX_VNormals"},
        {withMaps({{txuv, "OBJ Texture"}, {kTypeNORM, "OBJ Normals"}, {kTypeNORM, "Other"}}), "", "OBJ Normals"},
        {withMaps({{txuv, "UV"}}), "", nullptr},
        {withMaps({{kTypeNORM, "OBJ Normals"}, {kTypeNORM, "QX_VNormals"}}, "QX_VNormals"), "", "OBJ Normals"},
        {withMaps({{kTypeNORM, "QX_VNormals"}}, "QX_VNormals"), "", nullptr},
        {withMaps({{kTypeNORM, "QX_VNormals"}}, "QX_VNormals"), "QX_VNormals", "QX_VNormals"},
        {withMaps({{kTypeNORM, "OBJ Normals"}, {kTypeNORM, "QX_VNormals"}}), "OBJ Normals", "OBJ Normals"},
    };
    for (const Case& c : cases) {
        const modeler::VertexMap* map = nullptr;
        std::string error;
        ASSERT_TRUE(modeler::renderNormalMap(c.object, c.requested, &map, &error)) << error;
        EXPECT_EQ(map ? map->name : "(none)", c.chosen ? c.chosen : "(none)");
        EXPECT_EQ(modeler::renderNormalsLabel(map), c.chosen ? std::string("normal map ") + c.chosen : "face normals");
    }
    const modeler::VertexMap* map = nullptr;
    std::string error;
    EXPECT_FALSE(modeler::renderNormalMap(cases[1].object, "OBJ Texture", &map, &error));
    EXPECT_EQ(error, "the object has no normal map \"OBJ Texture\" (it has \"OBJ Normals\", \"Other\")");
}

// A user who saves OBJ and draws that file sees what the update made: its
// normals come back as "OBJ Normals", and the picture is the one of the
// object the update left.
TEST(RenderCommand, AWrittenObjShadesWithTheNormalsItWasSavedWith) {
    qxtest::ScratchFolder scratchFolder;
    const std::string& folder = scratchFolder.path;
    std::string input = (std::filesystem::path(__FILE__).parent_path().parent_path() / "examples/cylinder.json").string();
    std::string json = folder + "/cylinder.json", obj = folder + "/cylinder.obj";
    for (const std::string& out : {json, obj})
        ASSERT_EQ(shadeloom("run QX_UpdateVNorms \"" + input + "\" -o \"" + out + "\"").exitCode, 0);
    ASSERT_EQ(fileText(obj).find("QX_VNormals"), std::string::npos);
    std::string fromJson = folder + "/json.png", fromObj = folder + "/obj.png", flat = folder + "/flat.png";
    CliRun a = shadeloom("render \"" + json + "\" -o \"" + fromJson + "\" --size 120x90");
    CliRun b = shadeloom("render \"" + obj + "\" -o \"" + fromObj + "\" --size 120x90");
    CliRun c = shadeloom("render \"" + input + "\" -o \"" + flat + "\" --size 120x90");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    ASSERT_EQ(c.exitCode, 0) << c.err;
    EXPECT_NE(a.out.find("shaded with normal map \"QX_VNormals\""), std::string::npos) << a.out;
    EXPECT_NE(b.out.find("shaded with normal map \"OBJ Normals\""), std::string::npos) << b.out;
    EXPECT_NE(c.out.find("shaded with face normals"), std::string::npos) << c.out;
    EXPECT_EQ(fileText(fromObj), fileText(fromJson));
    EXPECT_NE(fileText(fromObj), fileText(flat));
    // run draws with the same words, and a map it lacks is named.
    CliRun d = shadeloom("run QX_UpdateVNorms \"" + input + "\" --render \"" + fromObj +
                         "\" --render-size 120x90 --render-map QX_VNormals");
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(fileText(fromObj), fileText(fromJson));
}

TEST(RenderCommand, UnusableInputsGiveAReasonAndNoFile) {
    std::string empty = writeText("empty.json", "{}");
    std::string quads = writeText("quads_bad.obj", kTwoQuadsObj);
    struct Case {
        std::string arguments;
        const char* says;
    };
    std::string picture = tempPath("never.png");
    const Case cases[] = {
        {"render \"" + empty + "\" -o \"" + picture + "\"", "no polygons in its foreground layers"},
        {"render \"" + quads + "\" -o \"" + picture + "\" --view sideways", "unknown view \"sideways\""},
        {"render \"" + quads + "\" -o \"" + picture + "\" --size 0x10", "WIDTHxHEIGHT"},
        {"render \"" + quads + "\" -o \"" + picture + "\" --size 5000x10 --side-by-side", "largest side"},
        {"render \"" + quads + "\" -o \"" + picture + "\" --map \"QX_VNormals\"",
         "no normal map \"QX_VNormals\" (it has none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::remove(picture.c_str());
        CliRun run = shadeloom(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream(picture).good());
    }
}

}  // namespace
