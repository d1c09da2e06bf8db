// "QX Clear VNorms From Verts" and "QX Clear VNorms On Surfs" end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using modeler::Object;
using modeler::SelectionMode;
using qxtest::ObjectBuilder;
using qxtest::RunResult;

// Layer indices in the order gridWithNormals adds the layers; the two must change together.
constexpr uint32_t kForeground = 0;
constexpr uint32_t kBackground = 1;

// Gives every corner and every point of every polygon a value in the map.
void fillMap(Object& object, const std::string& name) {
    // A corner value is stored per layer, point and polygon, a point value per layer and point. A
    // point shared by several quads thus gets one corner value for each of them but a single point
    // value, written repeatedly with the same numbers. The two kinds hold different vectors, so
    // one cannot pass for the other in a comparison.
    modeler::VertexMap map;
    map.type = kTypeNORM;
    map.name = name;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const modeler::Layer& layer = object.layers[l];
        for (uint32_t poly = 0; poly < layer.polygons.size(); ++poly)
            for (uint32_t point : layer.polygons[poly].points) {
                map.cornerValues[{l, point, poly}] = {0.f, 0.f, 1.f};
                map.pointValues[{l, point}] = {0.f, 1.f, 0.f};
            }
    }
    object.vertexMaps.push_back(map);
}

// Ten foreground quads (a 5 by 2 grid) and a background grid, with values of
// "QX_VNormals" and of another map everywhere.
Object gridWithNormals(SelectionMode mode, const std::set<uint32_t>& selected) {
    ObjectBuilder b;
    b.selectionMode(mode);
    // The surface names the map too, which lets the test see that clearing values leaves this
    // reference alone.
    b.surface("Skin", 60, "QX_VNormals");
    b.layer("fg");
    b.grid(5, 2, "Skin");
    for (uint32_t poly : selected) b.currentLayer().polygons.setSelected(poly, true);
    b.background("bg");
    // The background polygons are all selected, so a command that followed the selection into
    // other layers would be caught.
    b.grid(2, 1, "Skin").selectAll();
    Object object = b.build();
    fillMap(object, "QX_VNormals");
    fillMap(object, "Other");
    return object;
}

struct ClearedSet {
    std::set<uint32_t> polygons;  // foreground polygons whose corners lost their values
    std::set<uint32_t> points;    // foreground points that lost their point values
};

// Takes a missing value as a cleared one, which holds only because fillMap gave a value to every
// corner and to every point used by a polygon. In a grid that covers all points.
ClearedSet clearedOf(const Object& before, const Object& after) {
    ClearedSet cleared;
    const modeler::Layer& layer = before.layers[kForeground];
    for (uint32_t poly = 0; poly < layer.polygons.size(); ++poly) {
        size_t missing = 0;
        for (uint32_t point : layer.polygons[poly].points)
            if (!qxtest::cornerValue(after, "QX_VNormals", kForeground, point, poly)) ++missing;
        // A polygon must lose all its corner values or none; a partial loss fails here and is
        // still listed as cleared.
        EXPECT_TRUE(missing == 0 || missing == layer.polygons[poly].points.size())
            << "polygon " << poly << " lost only some of its corner values";
        if (missing) cleared.polygons.insert(poly);
    }
    for (uint32_t point = 0; point < layer.points.size(); ++point)
        if (!qxtest::pointValue(after, "QX_VNormals", kForeground, point)) cleared.points.insert(point);
    return cleared;
}

// A set, so a point shared by two of the polygons is listed once.
std::set<uint32_t> pointsOf(const Object& object, const std::set<uint32_t>& polygons) {
    std::set<uint32_t> points;
    for (uint32_t poly : polygons)
        for (uint32_t point : object.layers[kForeground].polygons[poly].points) points.insert(point);
    return points;
}

// Checks that each value of the map in one layer is still there and unchanged. It goes through the
// values of `before`, so values added in `after` would go unnoticed. The ASSERTs leave just this
// helper, and the calling test carries on.
void expectUntouched(const Object& before, const Object& after, const std::string& mapName, uint32_t layerIndex) {
    const modeler::VertexMap* a = before.findVertexMap(kTypeNORM, mapName);
    const modeler::VertexMap* b = after.findVertexMap(kTypeNORM, mapName);
    ASSERT_TRUE(a && b);
    for (const auto& [corner, value] : a->cornerValues) {
        if (corner.layer != layerIndex) continue;
        auto it = b->cornerValues.find(corner);
        ASSERT_NE(it, b->cornerValues.end()) << mapName << " corner " << corner.point << "/" << corner.polygon;
        EXPECT_EQ(it->second, value);
    }
    for (const auto& [point, value] : a->pointValues) {
        if (point.layer != layerIndex) continue;
        auto it = b->pointValues.find(point);
        ASSERT_NE(it, b->pointValues.end()) << mapName << " point " << point.point;
        EXPECT_EQ(it->second, value);
    }
}

TEST(ClearVertexNormals, ClearsTheWorkingPolygonsOnly) {
    const struct {
        const char* name;
        SelectionMode mode;
        std::set<uint32_t> selected;
        // The expected polygons. A selection narrows the work in polygon mode alone; the other
        // three rows expect all ten quads, whether nothing is selected or the mode is a different
        // one.
        std::set<uint32_t> cleared;
    } cases[] = {
        {"two of ten selected in polygon mode", SelectionMode::Polygons, {3, 7}, {3, 7}},
        {"nothing selected in polygon mode", SelectionMode::Polygons, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"point mode ignores a polygon selection", SelectionMode::Points, {3, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"volume mode", SelectionMode::Volume, {1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object before = gridWithNormals(c.mode, c.selected);
        // runServer takes the object by value, so `before` stays as it was for the comparisons
        // below.
        RunResult run = qxtest::runServer("QX_ClearVNorms", before);
        EXPECT_TRUE(run.messages.empty());
        // The whole command is one undo step, however many polygons it clears.
        EXPECT_EQ(run.undoSteps.size(), 1u);

        ClearedSet cleared = clearedOf(before, run.object);
        EXPECT_EQ(cleared.polygons, c.cleared);
        // A selected polygon's points lose their point values, which also
        // reach the unselected polygons around them.
        EXPECT_EQ(cleared.points, pointsOf(before, c.cleared));

        expectUntouched(before, run.object, "QX_VNormals", kBackground);
        expectUntouched(before, run.object, "Other", kForeground);
        expectUntouched(before, run.object, "Other", kBackground);
        // Selection and surfaces are not this command's business.
        EXPECT_EQ(run.object.findSurface("Skin")->normalMap, std::optional<std::string>("QX_VNormals"));
    }
}

TEST(ClearVertexNormals, WithoutTheMapDropsTheEmptyEditSilently) {
    ObjectBuilder b;
    b.grid(2, 2);
    Object object = b.build();
    fillMap(object, "qx_vnormals");  // another map, by case
    RunResult run = qxtest::runServer("QX_ClearVNorms", object);
    EXPECT_TRUE(run.messages.empty());
    // An edit that changed nothing must not leave a step in the undo history.
    EXPECT_TRUE(run.undoSteps.empty());
    // Looking for the map must not create it, and the lower-case map does not count as a match.
    EXPECT_EQ(run.object.findVertexMap(kTypeNORM, "QX_VNormals"), nullptr);
    expectUntouched(object, run.object, "qx_vnormals", kForeground);
}

TEST(ClearVertexNormals, ClearsEveryCornerOfALargePolygon) {
    // The update caps the corners it writes; clearing has no cap.
    ObjectBuilder b;
    // The step of 0.0314159 is about pi / 100, so 200 points go round the circle once without
    // repeating one, and the polygon has 200 distinct corners.
    std::vector<uint32_t> ring;
    for (int k = 0; k < 200; ++k) ring.push_back(b.point(std::cos(k * 0.0314159), std::sin(k * 0.0314159), 0));
    b.polygon(ring);
    Object object = b.build();
    fillMap(object, "QX_VNormals");
    RunResult run = qxtest::runServer("QX_ClearVNorms", object);
    const modeler::VertexMap* map = run.object.findVertexMap(kTypeNORM, "QX_VNormals");
    // The map itself stays in the object; clearing takes its values and not the map.
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->cornerValues.empty());
    EXPECT_TRUE(map->pointValues.empty());
}

// Surfaces whose map names come close to the wanted one: longer, shorter, in another case,
// unrelated and absent. The exact name occurs at both ends of the list, so a command that stopped
// at the first match would miss "AlsoExact".
Object surfacesNaming() {
    ObjectBuilder b;
    b.surface("Exact", 60, "QX_VNormals");
    b.surface("Longer", 60, "QX_VNormals2");
    b.surface("Shorter", 60, "QX_VNormal");
    b.surface("Case", 60, "qx_vnormals");
    b.surface("Other", 60, "Normals");
    b.surface("None", 60);
    b.surface("AlsoExact", 30, "QX_VNormals");
    b.cube(1.0, "Exact");
    return b.build();
}

// Keeps the order of the surfaces, so the result can be compared by position.
std::vector<std::optional<std::string>> normalMapsOf(const Object& object) {
    std::vector<std::optional<std::string>> maps;
    for (const modeler::Surface& surface : object.surfaces) maps.push_back(surface.normalMap);
    return maps;
}

TEST(ClearSurfaceNormals, TakesTheExactNameFromEverySurfaceThatHasIt) {
    // In the order of surfacesNaming. The first and last entries were cleared by the command; the
    // second to last, "None", had no map to begin with.
    const std::vector<std::optional<std::string>> expected = {
        std::nullopt, "QX_VNormals2", "QX_VNormal", "qx_vnormals", "Normals", std::nullopt, std::nullopt};
    RunResult first = qxtest::runServer("QX_ClearSurfVNorms", surfacesNaming());
    EXPECT_EQ(first.result, 0);
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(normalMapsOf(first.object), expected);
    // No mesh edit: the geometry and the undo history stay as they were.
    EXPECT_TRUE(first.undoSteps.empty());

    // A second run finds nothing more to clear.
    RunResult second = qxtest::runServer("QX_ClearSurfVNorms", first.object);
    EXPECT_TRUE(second.messages.empty());
    EXPECT_EQ(normalMapsOf(second.object), expected);
}

TEST(ClearSurfaceNormals, WorksWithoutAnyGeometry) {
    // It lists surfaces, not polygons: no foreground check.
    Object object = surfacesNaming();
    // Drops the cube with its layer while the surfaces stay, since the object keeps them in a list
    // of their own.
    object.layers.clear();
    RunResult run = qxtest::runServer("QX_ClearSurfVNorms", object);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(run.object.findSurface("Exact")->normalMap, std::nullopt);
    EXPECT_EQ(run.object.findSurface("Longer")->normalMap, std::optional<std::string>("QX_VNormals2"));
}

}  // namespace
