// The stand-in host's mesh edit, driven directly (no plug-in): transactions,
// undo, scan order, polyNormal, unknown handles, host faults and fault injection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/lw_globals.h"
#include "host/lw_meshedit.h"
#include "support/test_support.h"

namespace {

using modeler::Float3;
using modeler::HostOptions;
using modeler::Modeler;
using modeler::Object;
using qxtest::ObjectBuilder;

// Each test builds an object, gives it to a host and acts as the plug-in inside an activation: it
// opens a mesh edit, scans for handles, makes calls through the edit's function table and closes
// it with done. The outcome is then read from the host, as its object, undo steps, messages or
// recorded faults. Handles come only from a scan or a surface query, and changes reach the object
// only once done keeps them, so checks made before and after done differ. Further tests break the
// rules on purpose or make host calls fail.
constexpr const char* kMap = "QX_VNormals";

// Two quads sharing an edge in a foreground layer, one triangle in a background layer.
Object twoQuadsAndABackground() {
    // The grid gives layer 0 six points and two quads. Together that is 12 point and polygon
    // pairs, a number later tests count on.
    ObjectBuilder b;
    b.surface("Default", 60).layer("fg").grid(2, 1);
    b.background("bg");
    uint32_t p = b.point(0, 0, 5), q = b.point(1, 0, 5), r = b.point(0, 1, 5);
    b.polygon({p, q, r});
    return b.build();
}

// Runs `body` inside an activation with a mesh edit opened with `selection`.
template <class Body>
void withEdit(Modeler& host, int32_t selection, Body body) {
    // The body has to call done itself, since an edit still open when the activation returns is
    // recorded as a fault. A fatal assertion in a body returns from it early and so skips its done
    // as well.
    host.activateWith([&](int32_t, GlobalFunc, LWModCommand* command) {
        MeshEditOp* op = command->editBegin(0, 0, selection);
        EXPECT_NE(op, nullptr);
        if (op) body(op);
        return 0;
    });
}

// Filled in scan order. With one foreground layer, entry k of a foreground scan is therefore the
// element with index k in that layer, which lets tests pair a handle with an index into the
// object.
struct Handles {
    std::vector<PointId> points;
    std::vector<PolygonId> polygons;
};

// Returning 0 lets the scan go on; another value would end it and become the scan's result.
int32_t collectPoint(void* data, const PointInfo* info) {
    static_cast<Handles*>(data)->points.push_back(info->pointId);
    return 0;
}

int32_t collectPolygon(void* data, const PolygonInfo* info) {
    static_cast<Handles*>(data)->polygons.push_back(info->polygonId);
    return 0;
}

// Both scans append to one Handles, points first. The default leaves background layers out, so a
// test that wants the background triangle passes its own layer choice.
Handles scan(MeshEditOp* op, int32_t layers = kLayersForeground) {
    Handles handles;
    EXPECT_EQ(op->pointScan(op->state, collectPoint, &handles, layers), 0);
    EXPECT_EQ(op->polyScan(op->state, collectPolygon, &handles, layers), 0);
    return handles;
}

const float kUp[3] = {0, 0, 1};

// One of each change an edit can make: a tag, a corner value, a point value, a selection.
void changeEverything(MeshEditOp* op) {
    // The four calls touch four different places, so a kept edit counts four changes. The edit
    // must be opened with a selection that allows polSelect, or the last call is refused.
    Handles h = scan(op);
    EXPECT_EQ(op->polTag(op->state, h.polygons[0], kTypeSmGr, "0:1"), kEditOk);
    EXPECT_EQ(op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, kUp), kEditOk);
    EXPECT_EQ(op->pntVMap(op->state, h.points[1], kTypeNORM, kMap, 3, kUp), kEditOk);
    EXPECT_EQ(op->polSelect(op->state, h.polygons[1], 1), kEditOk);
}

// Looks just where changeEverything writes: the tag of polygon 0, the selection of polygon 1 and
// the map. It holds for an object fresh from twoQuadsAndABackground, which has none of these.
void expectUnchanged(const Object& object) {
    EXPECT_TRUE(object.layers[0].polygons[0].tags.empty());
    EXPECT_FALSE(object.layers[0].polygons[1].selected);
    EXPECT_EQ(object.findVertexMap(kTypeNORM, kMap), nullptr);
}

TEST(MeshEditTransaction, KeptChangesJoinTheObjectDroppedOnesDoNot) {
    for (int32_t code : {kEditKeep, kEditDrop}) {
        SCOPED_TRACE(code);
        Modeler host(twoQuadsAndABackground());
        // Opened with 0x8001 because changeEverything selects a polygon; in an edit opened with 1
        // the host refuses that call and records a fault.
        withEdit(host, 0x8001, [&](MeshEditOp* op) {
            changeEverything(op);
            expectUnchanged(host.object());  // nothing reaches the object before done
            op->done(op->state, code, 0);
        });
        EXPECT_TRUE(qxtest::hostIsClean(host));
        const Object& object = host.object();
        if (code == kEditDrop) {
            expectUnchanged(object);
            // A dropped edit leaves no step at all, unlike a kept edit that changed nothing, which
            // leaves a step with a count of 0.
            EXPECT_TRUE(host.undoSteps().empty());
            continue;
        }
        EXPECT_EQ(object.layers[0].polygons[0].tags.at(kTypeSmGr), "0:1");
        EXPECT_TRUE(object.layers[0].polygons[1].selected);
        // The numbers are layer, point and polygon, in that order: the point comes before the
        // polygon, as in the pntVPMap call that wrote the value.
        const Float3* corner = qxtest::cornerValue(object, kMap, 0, 0, 0);
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(*corner, (Float3{0, 0, 1}));
        ASSERT_NE(qxtest::pointValue(object, kMap, 0, 1), nullptr);
        ASSERT_EQ(host.undoSteps().size(), 1u);
        EXPECT_EQ(host.undoSteps()[0].changeCount, 4u);
    }
}

TEST(MeshEditTransaction, ReadsDuringTheEditSeeTheObjectAsItBegan) {
    ObjectBuilder b;
    b.surface("Default", 60).grid(1, 1);
    // The object starts with a tag of its own, so a read in the edit can tell the old text \"1\"
    // from the pending \"2\".
    b.object().layers[0].polygons.setTag(0, kTypeSmGr, "1");
    Modeler host(b.build());
    withEdit(host, 1, [&](MeshEditOp* op) {
        Handles h = scan(op);
        op->polTag(op->state, h.polygons[0], kTypeSmGr, "2");
        EXPECT_STREQ(op->polyTag(op->state, h.polygons[0], kTypeSmGr), "1");
        op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, kUp);
        // The map this edit creates is known to the edit, though not yet to the object.
        EXPECT_NE(op->pointVSet(op->state, nullptr, kTypeNORM, kMap), nullptr);
        // This name was not written in the edit, so the answer above comes from the pending change
        // and not from accepting whatever name is asked for.
        EXPECT_EQ(op->pointVSet(op->state, nullptr, kTypeNORM, "Other"), nullptr);
        op->done(op->state, kEditKeep, 0);
    });
    EXPECT_EQ(host.object().layers[0].polygons[0].tags.at(kTypeSmGr), "2");
}

TEST(MeshEditTransaction, RemovingValuesOfAMissingMapCreatesNoMap) {
    Modeler host(twoQuadsAndABackground());
    withEdit(host, 1, [&](MeshEditOp* op) {
        Handles h = scan(op);
        // A null value asks for removal. With no map there is nothing to remove, yet the call
        // succeeds, and it must not make an empty map as a side effect.
        EXPECT_EQ(op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, nullptr), kEditOk);
        EXPECT_EQ(op->pntVMap(op->state, h.points[0], kTypeNORM, kMap, 3, nullptr), kEditOk);
        op->done(op->state, kEditKeep, 0);
    });
    EXPECT_EQ(host.object().findVertexMap(kTypeNORM, kMap), nullptr);
    EXPECT_TRUE(qxtest::hostIsClean(host));
}

// Every (point, polygon) pair of the layer gets a value, more pairs than the
// layer has corners, first into a map the edit makes, then into that map
// again; the last write to a pair wins and each step undoes on its own.
TEST(MeshEditTransaction, ValuesFollowCallOrderInNewAndExistingMaps) {
    // Takes the z to write and a callable for further calls in the same edit. Each value holds its
    // point, its polygon and z, so a value read back tells which pair and which edit wrote it.
    Modeler host(twoQuadsAndABackground());
    auto writeEveryPair = [&](float z, auto more) {
        withEdit(host, 1, [&](MeshEditOp* op) {
            Handles h = scan(op);
            // Six points by two quads make 12 pairs, while the quads have 8 corners. Four of the
            // pairs thus name a point the polygon does not have, and they must be stored as well.
            for (uint32_t q = 0; q < h.polygons.size(); ++q)
                for (uint32_t p = 0; p < h.points.size(); ++p) {
                    const float value[3] = {float(p), float(q), z};
                    ASSERT_EQ(op->pntVPMap(op->state, h.points[p], h.polygons[q], kTypeNORM, kMap, 3, value), kEditOk);
                }
            // Runs after the full pass and before done, so its calls come later in the same edit
            // and must win over the pass.
            more(op, h);
            op->done(op->state, kEditKeep, 0);
        });
        ASSERT_TRUE(qxtest::hostIsClean(host));
    };
    const float seven[3] = {7, 7, 7};
    writeEveryPair(1, [&](MeshEditOp* op, const Handles& h) {
        op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, seven);
        // Takes away a value that so far exists only in this edit, which must leave the pair
        // without a value and not with the (1, 1, 1) written in the pass.
        op->pntVPMap(op->state, h.points[1], h.polygons[1], kTypeNORM, kMap, 3, nullptr);
        for (PointId point : h.points) op->pntVMap(op->state, point, kTypeNORM, kMap, 3, seven);
        op->pntVMap(op->state, h.points[0], kTypeNORM, kMap, 3, nullptr);
    });
    auto expectFirstEdit = [&] {
        const modeler::VertexMap* map = host.object().findVertexMap(kTypeNORM, kMap);
        ASSERT_NE(map, nullptr);
        // The 12 pairs less the removed one give 11, and the six point values less the one of
        // point 0 give 5. The pair set twice is still one value.
        EXPECT_EQ(map->cornerValues.size(), 11u);
        EXPECT_EQ(map->pointValues.size(), 5u);
        // The pass wrote (0, 0, 1) here, so sevens show that the later call won.
        EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 0, 0), (Float3{7, 7, 7}));
        EXPECT_EQ(qxtest::cornerValue(host.object(), kMap, 0, 1, 1), nullptr);
        // Point 5 with polygon 1 was written only by the pass and keeps its value: point 5,
        // polygon 1, z 1.
        EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 5, 1), (Float3{5, 1, 1}));
        EXPECT_EQ(qxtest::pointValue(host.object(), kMap, 0, 0), nullptr);
        ASSERT_NE(qxtest::pointValue(host.object(), kMap, 0, 5), nullptr);
    };
    expectFirstEdit();
    // 12 pairs set, one set again, one removed; 6 points set, one removed.
    EXPECT_EQ(host.undoSteps().back().changeCount, 21u);

    // With z now 2 each pair differs from what the map holds, and the pair removed before gets a
    // value again, so the map goes from 11 corner values to 12.
    writeEveryPair(2, [&](MeshEditOp* op, const Handles& h) {
        op->pntVMap(op->state, h.points[5], kTypeNORM, kMap, 3, nullptr);
    });
    const modeler::VertexMap* map = host.object().findVertexMap(kTypeNORM, kMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cornerValues.size(), 12u);
    EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 0, 0), (Float3{0, 0, 2}));
    EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 1, 1), (Float3{1, 1, 2}));
    EXPECT_EQ(qxtest::pointValue(host.object(), kMap, 0, 5), nullptr);
    EXPECT_EQ(host.undoSteps().back().changeCount, 13u);  // every pair changed, one point removed

    // Takes back only the second edit: the sevens return, the pair of point 1 and polygon 1 is
    // gone again, and point 5 has its value back. The next undo removes the map itself, since the
    // first edit made it.
    ASSERT_TRUE(host.undo());
    expectFirstEdit();
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(host.object().findVertexMap(kTypeNORM, kMap), nullptr);
}

// Into a map the object has, the calls that would change nothing before
// the first that changes it are left out, and from that one on every call
// counts in call order: a value changed and set back ends as it began, and
// each step undoes to what was there. An edit of calls that change nothing
// (an update run again) leaves an empty step.
TEST(MeshEditTransaction, CallsThatChangeNothingKeepTheCallOrder) {
    Modeler host(twoQuadsAndABackground());
    const float one[3] = {1, 1, 1}, seven[3] = {7, 7, 7};
    // Hands the body two callables, corner(point, polygon, value) and point(index, value), so the
    // call sequences below read as plain lists. A null value removes.
    auto edit = [&](auto body) {
        withEdit(host, 1, [&](MeshEditOp* op) {
            Handles h = scan(op);
            auto corner = [&](uint32_t point, uint32_t polygon, const float* value) {
                EXPECT_EQ(op->pntVPMap(op->state, h.points[point], h.polygons[polygon], kTypeNORM, kMap, 3, value),
                          kEditOk);
            };
            auto point = [&](uint32_t index, const float* value) {
                EXPECT_EQ(op->pntVMap(op->state, h.points[index], kTypeNORM, kMap, 3, value), kEditOk);
            };
            body(corner, point);
            op->done(op->state, kEditKeep, 0);
        });
        ASSERT_TRUE(qxtest::hostIsClean(host));
    };
    // The state after the first edit. The two later edits must both end in it too, so the same
    // check serves after each of them and after they are undone.
    auto expectFirstEdit = [&] {
        EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 0, 0), (Float3{1, 1, 1}));
        EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 1, 0), (Float3{1, 1, 1}));
        EXPECT_EQ(qxtest::cornerValue(host.object(), kMap, 0, 2, 0), nullptr);
        EXPECT_EQ(*qxtest::pointValue(host.object(), kMap, 0, 0), (Float3{1, 1, 1}));
        EXPECT_EQ(qxtest::pointValue(host.object(), kMap, 0, 1), nullptr);
    };
    edit([&](auto corner, auto point) {
        corner(0, 0, one);
        corner(1, 0, one);
        point(0, one);
    });
    expectFirstEdit();
    edit([&](auto corner, auto point) {
        corner(1, 0, one);      // as it is
        corner(2, 0, nullptr);  // removes a value that is not there
        point(1, nullptr);
        point(0, one);
        corner(0, 0, seven);    // the first change
        corner(0, 0, one);      // back as it was
        corner(1, 0, seven);
        corner(1, 0, one);      // as it was, after a change
        point(0, one);
    });
    expectFirstEdit();
    // Of the calls from the first change on, four altered the value of the moment: two corners
    // went to seven and back to one. The closing point call wrote what was there and adds nothing.
    EXPECT_EQ(host.undoSteps().back().changeCount, 4u);
    edit([&](auto corner, auto point) {
        corner(0, 0, one);
        corner(2, 0, nullptr);
        point(0, one);
    });
    expectFirstEdit();
    // The step exists although it is empty, which is why three undos are needed below to get back
    // to an object without the map.
    EXPECT_EQ(host.undoSteps().back().changeCount, 0u);

    // The first undo takes off the empty step, the second the edit that went to seven and back.
    // Neither may change what can be read, so the first edit's values must still stand.
    ASSERT_TRUE(host.undo());
    ASSERT_TRUE(host.undo());
    expectFirstEdit();
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(host.object().findVertexMap(kTypeNORM, kMap), nullptr);
}

// A plug-in that writes its map names into one buffer reaches the map the
// text names, whatever the last call through that buffer named: names of one
// length differing only at the end, short ones, one the start of the other.
TEST(MeshEditTransaction, AMapIsNamedByTheTextNotThePointer) {
    const std::pair<const char*, const char*> names[] = {
        {"QX_VNormalsA", "QX_VNormalsB"}, {"Ab", "Ac"}, {"Normals", "NormalsToo"}, {"NormalsToo", "Normals"}};
    for (const auto& [first, second] : names) {
        SCOPED_TRACE(std::string(first) + " then " + second);
        Modeler host(twoQuadsAndABackground());
        withEdit(host, 1, [&](MeshEditOp* op) {
            Handles h = scan(op);
            // One buffer serves every call, so the pointer stays the same while the text changes.
            // A host that told maps apart by the address would put all four values into one map.
            char name[32];
            auto write = [&](const char* text, uint32_t point, float z) {
                std::strcpy(name, text);
                const float value[3] = {0, 0, z};
                EXPECT_EQ(op->pntVPMap(op->state, h.points[point], h.polygons[0], kTypeNORM, name, 3, value), kEditOk);
            };
            // Goes to the second name, back to the first, then repeats it, so both a change of
            // name and an unchanged name are met. Points and z differ per call, which lets a value
            // in the wrong map be traced to its write.
            write(first, 0, 1);
            write(second, 1, 2);
            write(first, 3, 3);
            write(first, 4, 4);
            op->done(op->state, kEditKeep, 0);
        });
        ASSERT_TRUE(qxtest::hostIsClean(host));
        const Object& object = host.object();
        ASSERT_EQ(object.vertexMaps.size(), 2u);
        // Three of the four writes named the first map and one the second. Finding the counts the
        // other way round, or 4 and none, would mean a name was matched by its pointer or by part
        // of its text.
        EXPECT_EQ(object.findVertexMap(kTypeNORM, first)->cornerValues.size(), 3u);
        EXPECT_EQ(object.findVertexMap(kTypeNORM, second)->cornerValues.size(), 1u);
        EXPECT_EQ(*qxtest::cornerValue(object, first, 0, 0, 0), (Float3{0, 0, 1}));
        EXPECT_EQ(*qxtest::cornerValue(object, second, 0, 1, 0), (Float3{0, 0, 2}));
        EXPECT_EQ(*qxtest::cornerValue(object, first, 0, 4, 0), (Float3{0, 0, 4}));
    }
}

TEST(UndoHistory, UndoRevertsTheLastStepAndGroupsMergeTheirEdits) {
    ObjectBuilder b;
    b.surface("Default", 60).grid(2, 1);
    // Polygon 1 starts with a tag, so undoing its removal has to bring back a text, while undoing
    // the first tag of polygon 0 has to leave none.
    b.object().layers[0].polygons.setTag(1, kTypeSmGr, "old");
    Modeler host(b.build());
    // Returns an activation body to be run later. The polygon and text are captured by value
    // because the parameters are gone once tagEdit returns; the rest outlives the body and is
    // captured by reference.
    auto tagEdit = [&](uint32_t polygon, const char* text) {
        return [&, polygon, text](int32_t, GlobalFunc, LWModCommand* command) {
            MeshEditOp* op = command->editBegin(0, 0, 1);
            Handles h = scan(op);
            op->polTag(op->state, h.polygons[polygon], kTypeSmGr, text);
            // Each run writes the same corner value: the first makes the map, and the later ones
            // change nothing, which keeps them out of the group's count.
            op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, kUp);
            op->done(op->state, kEditKeep, 0);
            return 0;
        };
    };
    host.activateWith(tagEdit(0, "a"), "first");
    host.activateWith(
        [&](int32_t v, GlobalFunc g, LWModCommand* command) {
            // The edits in the group open and close one after the other, since a second edit may
            // not be opened while one is open. The null text in the second removes the tag of
            // polygon 1.
            command->undoGroupBegin();
            tagEdit(0, "b")(v, g, command);
            tagEdit(1, nullptr)(v, g, command);
            command->undoGroupEnd();
            return 0;
        },
        "grouped");
    ASSERT_TRUE(qxtest::hostIsClean(host));
    ASSERT_EQ(host.undoSteps().size(), 2u);
    EXPECT_EQ(host.undoSteps()[1].label, "grouped");
    EXPECT_EQ(host.undoSteps()[1].changeCount, 2u);  // the repeated corner value changed nothing

    // Bound once and read again after each undo and the later edit, so it relies on the host
    // changing its object in place.
    const auto& polygons = host.object().layers[0].polygons;
    EXPECT_EQ(polygons[0].tags.at(kTypeSmGr), "b");
    EXPECT_FALSE(polygons[1].tags.count(kTypeSmGr));
    ASSERT_TRUE(host.undo());  // the whole group
    EXPECT_EQ(polygons[0].tags.at(kTypeSmGr), "a");
    EXPECT_EQ(polygons[1].tags.at(kTypeSmGr), "old");
    // The group wrote to the map too, but the first edit made it, so undoing the group must leave
    // it there.
    EXPECT_NE(host.object().findVertexMap(kTypeNORM, kMap), nullptr);
    ASSERT_TRUE(host.undo());  // the first edit, which also made the map
    EXPECT_FALSE(polygons[0].tags.count(kTypeSmGr));
    EXPECT_EQ(host.object().findVertexMap(kTypeNORM, kMap), nullptr);
    // Both steps are used up, and undo reports that with false.
    EXPECT_FALSE(host.undo());

    // One edit that changes the same tag and value twice: the last write
    // stays, and undo brings back what was there before the first.
    host.activateWith([&](int32_t, GlobalFunc, LWModCommand* command) {
        MeshEditOp* op = command->editBegin(0, 0, 1);
        Handles h = scan(op);
        const float down[3] = {0, 0, -1};
        op->polTag(op->state, h.polygons[1], kTypeSmGr, "x");
        op->polTag(op->state, h.polygons[1], kTypeSmGr, "y");
        op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, kUp);
        op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, down);
        op->done(op->state, kEditKeep, 0);
        return 0;
    });
    EXPECT_EQ(polygons[1].tags.at(kTypeSmGr), "y");
    EXPECT_EQ(*qxtest::cornerValue(host.object(), kMap, 0, 0, 0), (Float3{0, 0, -1}));
    // Undo must go back past both writes of the edit. Stopping at the value before the last write
    // would leave \"x\" and the upward normal.
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(polygons[1].tags.at(kTypeSmGr), "old");
    EXPECT_EQ(host.object().findVertexMap(kTypeNORM, kMap), nullptr);
}

// Keeps what the test needs from a visit. The points are built with different x values, so x alone
// tells which point was visited.
struct Visit {
    uint32_t layer;
    double x;
};

int32_t recordPointVisit(void* data, const PointInfo* info) {
    static_cast<std::vector<Visit>*>(data)->push_back({info->layer, info->position[0]});
    return 0;
}

TEST(Scans, VisitLayersInOrderAndElementsInCreationOrder) {
    // The background layer lies between two foreground layers, so a scan of both kinds shows
    // whether layer order or kind of layer decides.
    ObjectBuilder b;
    b.surface("Default", 60);
    b.layer("fg1");
    b.point(1, 0, 0), b.point(2, 0, 0);
    b.background("bg");
    b.point(3, 0, 0);
    b.layer("fg2");
    b.point(4, 0, 0), b.point(5, 0, 0);
    Modeler host(b.build());
    withEdit(host, 1, [&](MeshEditOp* op) {
        struct Case {
            int32_t layers;
            std::vector<double> xs;
        };
        // A foreground scan passes over the middle layer, the choice 2 visits only it, and 3
        // visits all five points in layer order rather than foreground first.
        for (const Case& c : {Case{kLayersForeground, {1, 2, 4, 5}}, Case{2, {3}}, Case{3, {1, 2, 3, 4, 5}}}) {
            std::vector<Visit> visits;
            EXPECT_EQ(op->pointScan(op->state, recordPointVisit, &visits, c.layers), 0);
            std::vector<double> xs;
            for (const Visit& v : visits) xs.push_back(v.x);
            EXPECT_EQ(xs, c.xs) << "layers " << c.layers;
            EXPECT_EQ(op->pointCount(op->state, c.layers, kCountAll), int32_t(c.xs.size()));
        }
        std::vector<Visit> visits;
        op->pointScan(op->state, recordPointVisit, &visits, kLayersForeground);
        EXPECT_EQ(visits.front().layer, 1u);  // layers are numbered from 1
        // The last foreground layer is number 3 even though the scan skipped layer 2: the numbers
        // are places in the object and not counts of the layers visited.
        EXPECT_EQ(visits.back().layer, 3u);
        op->done(op->state, kEditDrop, 0);
    });
}

TEST(Scans, PolygonInfoDeliversPointsSurfaceTypeAndSelection) {
    ObjectBuilder b;
    b.surface("Skin", 60);
    uint32_t p = b.point(0, 0, 0), q = b.point(1, 0, 0), r = b.point(0, 1, 0);
    // Built selected and with a type of its own, so that the info, the flag and the count of
    // selected polygons have something to report.
    b.polygon({p, q, r}, "Skin", "", true, kTypePTCH);
    Modeler host(b.build());
    withEdit(host, 1, [&](MeshEditOp* op) {
        Handles h = scan(op);
        const PolygonInfo* info = op->polyInfo(op->state, h.polygons[0]);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->polygonId, h.polygons[0]);
        EXPECT_EQ(info->flags & kElementSelected, kElementSelected);
        EXPECT_EQ(info->type, kTypePTCH);
        EXPECT_STREQ(info->surface, "Skin");
        ASSERT_EQ(info->pointCount, 3);
        // The polygon's points are the very handles the point scan delivered, in the polygon's own
        // order, so a plug-in can match the two by comparing handles.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(info->points[i], h.points[i]);
        EXPECT_EQ(op->polyCount(op->state, kLayersForeground, kCountSelected), 1);
        const PointInfo* point = op->pointInfo(op->state, h.points[1]);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->position[0], 1.0);
        op->done(op->state, kEditDrop, 0);
    });
}

// Counts its calls through the data pointer and returns 42 on the third, a value the scan must
// pass on unchanged.
int32_t stopAtThird(void* data, const PointInfo*) {
    return ++*static_cast<int*>(data) == 3 ? 42 : 0;
}

TEST(Scans, StopWithTheCallbacksResultOrTheInjectedError) {
    Object grid = ObjectBuilder().grid(3, 3).build();  // 16 points
    Modeler host(grid);
    withEdit(host, 1, [&](MeshEditOp* op) {
        int calls = 0;
        EXPECT_EQ(op->pointScan(op->state, stopAtThird, &calls, kLayersForeground), 42);
        // Exactly 3 of the 16 points were delivered, so no callback followed the one that asked to
        // stop.
        EXPECT_EQ(calls, 3);
        op->done(op->state, kEditDrop, 0);
    });
    HostOptions options;
    options.faults.pointScanError = kEditUserAbort;
    // The error comes after five callbacks, so the plug-in is left with part of the points, as the
    // count of 5 below shows. Only the point scan is set to fail, and the polygon scan in the same
    // edit still completes.
    options.faults.scanErrorAfter = 5;
    Modeler failing(grid, options);
    withEdit(failing, 1, [&](MeshEditOp* op) {
        Handles handles;
        EXPECT_EQ(op->pointScan(op->state, collectPoint, &handles, kLayersForeground), kEditUserAbort);
        EXPECT_EQ(handles.points.size(), 5u);
        EXPECT_EQ(op->polyScan(op->state, collectPolygon, &handles, kLayersForeground), 0);
        op->done(op->state, kEditDrop, 0);
    });
    // Faults can be changed between activations of one host. Clearing them first matters: the
    // point scan error would otherwise stay set and fail the scan below.
    failing.options().faults = {};
    failing.options().faults.polyScanError = 9;
    failing.options().faults.scanErrorAfter = 0;
    withEdit(failing, 1, [&](MeshEditOp* op) {
        Handles handles;
        EXPECT_EQ(op->polyScan(op->state, collectPolygon, &handles, kLayersForeground), 9);
        // With 0 callbacks before the error, the scan fails without delivering a polygon.
        EXPECT_TRUE(handles.polygons.empty());
        EXPECT_EQ(op->pointScan(op->state, collectPoint, &handles, kLayersForeground), 0);
        op->done(op->state, kEditDrop, 0);
    });
}

TEST(PolyNormal, IsTheNormalisedNewellVectorOrNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The flag is the result polyNormal must return; the normal is compared only where the flag is
    // true, so cases without one leave it empty.
    struct Case {
        const char* name;
        std::vector<modeler::Vec3> points;
        bool has;
        modeler::Vec3 normal;
    };
    // For the triangle the vector is (2, 0, 0) x (0, 2, 0) = (0, 0, 4), which scales to (0, 0, 1).
    // The tilted square gives (0, -1, 1) before scaling. The tiny triangle gives a length of only
    // 1e-14, not zero but still answered with none, and 1e200 squared overflows a double.
    const std::vector<Case> cases = {
        {"triangle, counter-clockwise", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, true, {0, 0, 1}},
        {"quad, clockwise", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, true, {0, 0, -1}},
        // Concave L: a cross product at the reflex corner would point the wrong way.
        {"concave L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, true, {0, 0, 1}},
        {"tilted square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}}, true, {0, -std::sqrt(0.5), std::sqrt(0.5)}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, false, {}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, {}},
        {"tiny", {{0, 0, 0}, {1e-7, 0, 0}, {0, 1e-7, 0}}, false, {}},
        {"not finite", {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, false, {}},
        {"too large to square", {{0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectBuilder b;
        std::vector<uint32_t> indices;
        for (const modeler::Vec3& p : c.points) indices.push_back(b.point(p.x, p.y, p.z));
        b.polygon(indices);
        Modeler host(b.build());
        withEdit(host, 1, [&](MeshEditOp* op) {
            Handles h = scan(op);
            // Filled with sevens, so a call that returns 1 without writing the vector fails the
            // comparison.
            double n[3] = {7, 7, 7};
            ASSERT_EQ(op->polyNormal(op->state, h.polygons[0], n), c.has ? 1 : 0);
            if (c.has) {
                // The tolerance is a few rounding steps of a double near 1. A normal worked out in
                // float would be off by far more in the tilted case.
                EXPECT_NEAR(n[0], c.normal.x, 1e-15);
                EXPECT_NEAR(n[1], c.normal.y, 1e-15);
                EXPECT_NEAR(n[2], c.normal.z, 1e-15);
            }
            op->done(op->state, kEditDrop, 0);
        });
    }
}

TEST(UnknownHandles, AreAnsweredWithNothingAndChangeNothing) {
    Modeler host(twoQuadsAndABackground());
    // Opened so that selection changes are allowed; the refused polSelect below is then due to the
    // handle and not to the kind of edit.
    withEdit(host, 0x8001, [&](MeshEditOp* op) {
        Handles h = scan(op);
        uint64_t point = reinterpret_cast<uint64_t>(h.points[0]);
        uint64_t polygon = reinterpret_cast<uint64_t>(h.polygons[0]);
        // Besides plain nonsense, the list has values right beside real handles. They must be
        // refused and not rounded to the nearest element.
        for (uint64_t bad : {uint64_t(0), uint64_t(1), uint64_t(0xDEADBEEF), point + 8, point - 64, polygon + 1,
                             ~uint64_t(0)}) {
            SCOPED_TRACE(bad);
            auto* badPoint = reinterpret_cast<PointId>(bad);
            auto* badPolygon = reinterpret_cast<PolygonId>(bad);
            double n[3];
            EXPECT_EQ(op->pointInfo(op->state, badPoint), nullptr);
            EXPECT_EQ(op->polyInfo(op->state, badPolygon), nullptr);
            EXPECT_EQ(op->polyNormal(op->state, badPolygon, n), 0);
            EXPECT_EQ(op->polyTag(op->state, badPolygon, kTypeSmGr), nullptr);
            EXPECT_NE(op->polTag(op->state, badPolygon, kTypeSmGr, "1"), kEditOk);
            EXPECT_NE(op->polSelect(op->state, badPolygon, 1), kEditOk);
            EXPECT_NE(op->pntVPMap(op->state, badPoint, h.polygons[0], kTypeNORM, kMap, 3, kUp), kEditOk);
            EXPECT_NE(op->pntVMap(op->state, badPoint, kTypeNORM, kMap, 3, kUp), kEditOk);
        }
        // A point of the background layer with a polygon of the foreground.
        Handles background = scan(op, 2);
        // Both handles are valid on their own. The call is refused because a corner value belongs
        // to one layer, which the point and the polygon must share.
        EXPECT_NE(op->pntVPMap(op->state, background.points[0], h.polygons[0], kTypeNORM, kMap, 3, kUp), kEditOk);
        // Point handles are not polygon handles.
        EXPECT_EQ(op->polyInfo(op->state, reinterpret_cast<PolygonId>(h.points[0])), nullptr);
        // Kept and not dropped, so a change that slipped through a refused call would show in the
        // object.
        op->done(op->state, kEditKeep, 0);
    });
    EXPECT_TRUE(qxtest::hostIsClean(host));
    expectUnchanged(host.object());
}

TEST(HostFaults, AreRecordedForMisuseOfTheEditAndUndoGroup) {
    // The last member is a piece of the expected fault text. It is searched for within the
    // message, so the wording around it may change.
    struct Case {
        const char* name;
        std::function<void(LWModCommand*)> misuse;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"call through a closed edit",
         [](LWModCommand* c) {
             MeshEditOp* op = c->editBegin(0, 0, 1);
             op->done(op->state, kEditKeep, 0);
             // The layer has two polygons, so 0 is the answer of a closed edit and not a real
             // count.
             EXPECT_EQ(op->polyCount(op->state, kLayersForeground, kCountAll), 0);
         },
         "polyCount called through a closed mesh edit"},
        {"second open edit",
         [](LWModCommand* c) {
             MeshEditOp* op = c->editBegin(0, 0, 1);
             // The refused second begin must leave the first edit usable, and its done then closes
             // it without a further fault.
             EXPECT_EQ(c->editBegin(0, 0, 1), nullptr);
             op->done(op->state, kEditDrop, 0);
         },
         "editBegin while a mesh edit is open"},
        {"edit left open", [](LWModCommand* c) { c->editBegin(0, 0, 1); }, "returned with its mesh edit still open"},
        {"undo group left open", [](LWModCommand* c) { c->undoGroupBegin(); }, "undo group still open"},
        {"undo group never opened", [](LWModCommand* c) { c->undoGroupEnd(); }, "without an open undo group"},
        {"selection change in a tag edit",
         [](LWModCommand* c) {
             MeshEditOp* op = c->editBegin(0, 0, 1);
             Handles h = scan(op);
             // The edit was opened with 1, which does not allow selection changes. The call is
             // refused and also recorded, while the edit itself can still be closed as usual.
             EXPECT_NE(op->polSelect(op->state, h.polygons[0], 1), kEditOk);
             op->done(op->state, kEditKeep, 0);
         },
         "polSelect in a mesh edit opened without"},
        {"unknown done code",
         [](LWModCommand* c) {
             MeshEditOp* op = c->editBegin(0, 0, 1);
             op->done(op->state, 2, 0);
         },
         "done called with code 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Modeler host(twoQuadsAndABackground());
        host.activateWith([&](int32_t, GlobalFunc, LWModCommand* command) {
            c.misuse(command);
            return 0;
        });
        // One misuse makes exactly one fault. The assertion is fatal because the next line reads
        // the first entry.
        ASSERT_EQ(host.hostFaults().size(), 1u);
        EXPECT_NE(host.hostFaults()[0].find(c.fault), std::string::npos) << host.hostFaults()[0];
        // Holds for the case that never calls done as well: once the activation is over, the host
        // no longer has an edit open.
        EXPECT_FALSE(host.editOpen());
    }
}

TEST(HostFaults, AnObjectWithAPolygonPastItsPointsIsNotActivated) {
    Object object = twoQuadsAndABackground();
    // The span looks into the polygon table, so its points are copied into a vector before one is
    // altered and the list is written back.
    std::span<const uint32_t> was = object.layers[1].polygons[0].points;
    std::vector<uint32_t> points(was.begin(), was.end());
    points[2] = 3;  // the background layer has 3 points
    object.layers[1].polygons.setPoints(0, points);
    Modeler host(object);
    bool ran = false;
    // The result is -1 in place of the body's 0, and the flag shows that the body was never
    // entered.
    EXPECT_EQ(host.activateWith([&](int32_t, GlobalFunc, LWModCommand*) {
        ran = true;
        return 0;
    }),
              -1);
    EXPECT_FALSE(ran);
    ASSERT_EQ(host.hostFaults().size(), 1u);
    // The fault text counts layers from 0, unlike the layer numbers a scan delivers, which start
    // at 1.
    EXPECT_NE(host.hostFaults()[0].find("layers[1].polygons[0] names point 3"), std::string::npos);
}

TEST(FaultInjection, MakesEachHostCallFail) {
    Modeler host(twoQuadsAndABackground());
    host.options().faults.editBeginFails = true;
    host.activateWith([&](int32_t, GlobalFunc, LWModCommand* command) {
        EXPECT_EQ(command->editBegin(0, 0, 1), nullptr);
        return 0;
    });
    // Cleared first, because a failing editBegin would keep the calls below from being reached.
    host.options().faults = {};
    host.options().faults.pntVPMapFails = true;
    host.options().faults.pntVMapFails = true;
    host.options().faults.polTagFails = true;
    host.options().faults.polSelectFails = true;
    withEdit(host, 0x8001, [&](MeshEditOp* op) {
        Handles h = scan(op);
        EXPECT_NE(op->polTag(op->state, h.polygons[0], kTypeSmGr, "1"), kEditOk);
        EXPECT_NE(op->polSelect(op->state, h.polygons[0], 1), kEditOk);
        EXPECT_NE(op->pntVPMap(op->state, h.points[0], h.polygons[0], kTypeNORM, kMap, 3, kUp), kEditOk);
        EXPECT_NE(op->pntVMap(op->state, h.points[0], kTypeNORM, kMap, 3, kUp), kEditOk);
        // The edit is kept after four failed calls, so the object shows whether a call that
        // reported failure had still recorded its change.
        op->done(op->state, kEditKeep, 0);
    });
    // An injected failure is not the plug-in's misuse and must leave no host fault.
    EXPECT_TRUE(qxtest::hostIsClean(host));
    expectUnchanged(host.object());
}

TEST(Globals, AnswerByNameAndEachCanBeRemoved) {
    ObjectBuilder b;
    b.host(9, 5).name("Thing").selectionMode(modeler::SelectionMode::Points);
    // Surface B gets a normal map name and A none, so the queries below meet both a text and a
    // null.
    b.surface("A", 30).surface("B", 0, std::string("Other"));
    Modeler host(b.build());
    host.activateWith([&](int32_t, GlobalFunc global, LWModCommand*) {
        // This global is not an address to follow: the version number itself is carried in the
        // pointer value, hence the casts to an integer.
        uint32_t version = uint32_t(reinterpret_cast<uintptr_t>(global(QX_GLOBAL_PRODUCT_INFO, 0)));
        EXPECT_EQ(productMajor(version), 9u);
        EXPECT_EQ(productMinor(version), 5u);
        auto* query = static_cast<LWStateQueryFuncs*>(global(QX_GLOBAL_STATE_QUERY, 0));
        EXPECT_STREQ(query->object(), "Thing");
        EXPECT_EQ(query->mode(0), kSelectionModePoints);
        auto* surfaces = static_cast<LWSurfaceFuncs*>(global(QX_GLOBAL_SURFACE_FUNCS, 0));
        SurfaceId a = surfaces->first();
        SurfaceId second = surfaces->next(a);
        EXPECT_STREQ(surfaces->name(a), "A");
        EXPECT_EQ(surfaces->next(second), nullptr);
        EXPECT_NEAR(*surfaces->getFlt(a, "SmoothingAngle"), qxtest::degrees(30), 1e-15);
        EXPECT_EQ(surfaces->getFlt(a, "Luminosity"), nullptr);
        EXPECT_EQ(surfaces->normalMap(a), nullptr);
        EXPECT_STREQ(surfaces->normalMap(second), "Other");
        // The result is a list of surfaces ended by a null. A search that finds nothing gives a
        // list whose first entry is null, so callers may read entry 0 in both cases.
        SurfaceId* found = surfaces->byName("B", "Thing");
        EXPECT_EQ(found[0], second);
        EXPECT_EQ(found[1], nullptr);
        EXPECT_EQ(surfaces->byName("B", "Another object")[0], nullptr);
        // A null object name leaves the object out of the search, while a name that is not this
        // object's finds nothing.
        EXPECT_EQ(surfaces->byName("B", nullptr)[0], second);
        EXPECT_EQ(surfaces->byName("C", nullptr)[0], nullptr);
        auto* messages = static_cast<LWMessageFuncs*>(global(QX_GLOBAL_MESSAGE_FUNCS, 0));
        // The null second text must be recorded as having no second line, which the flag checked
        // below tells apart from an empty one.
        messages->error("Bad", nullptr);
        messages->info("Note", "more");
        EXPECT_NE(global(QX_GLOBAL_PANEL_SERVICES, 0), nullptr);
        EXPECT_NE(global(QX_GLOBAL_RASTER_SERVICES, 0), nullptr);
        EXPECT_EQ(global("No Such Global", 0), nullptr);
        return 0;
    });
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[0].kind, modeler::MessageKind::Error);
    EXPECT_FALSE(host.messages()[0].hasSecondLine);
    EXPECT_EQ(host.messages()[1].secondLine, "more");
    EXPECT_TRUE(qxtest::hostIsClean(host));

    for (const char* name : {QX_GLOBAL_PRODUCT_INFO, QX_GLOBAL_STATE_QUERY, QX_GLOBAL_SURFACE_FUNCS,
                             QX_GLOBAL_MESSAGE_FUNCS, QX_GLOBAL_PANEL_SERVICES, QX_GLOBAL_RASTER_SERVICES}) {
        // Assigned and not added to, so just one global is missing in each round.
        host.options().faults.missingGlobals = {name};
        host.activateWith([&](int32_t, GlobalFunc global, LWModCommand*) {
            EXPECT_EQ(global(name, 0), nullptr) << name;
            // Another global must still answer. That is the state query, except in the round where
            // it is the one removed, when the message functions stand in.
            EXPECT_NE(global(std::string(name) == QX_GLOBAL_STATE_QUERY ? QX_GLOBAL_MESSAGE_FUNCS
                                                                        : QX_GLOBAL_STATE_QUERY,
                             0),
                      nullptr);
            return 0;
        });
    }
}

}  // namespace
