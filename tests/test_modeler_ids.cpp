// Element handles: opaque, distinct, decodable only from what the host made,
// and under the two test schemes as hard on a hash table as they promise.
#include <gtest/gtest.h>

#include <set>

#include "modeler/host/element_ids.h"
#include "support/test_support.h"

namespace {

using modeler::ElementIds;
using modeler::IdScheme;

// The tests build small objects, make handles for their points, polygons and surfaces under an id
// scheme, and decode the handles again. Decoding has to give back the layer and index that went
// in, and give nothing for a value that was not handed out. The last tests look at the handles'
// bits, where the schemes differ.
const IdScheme kSchemes[] = {IdScheme::Pointers, IdScheme::Crowded, IdScheme::RepeatLow32};

// The first grid has 11 x 11 = 121 points and the last 8 x 4 = 32, with an empty layer between
// them, so the numbering has to pass over a layer that adds nothing.
modeler::Object threeLayers() {
    qxtest::ObjectBuilder b;
    b.layer("a").grid(10, 10);
    b.layer("empty");
    b.background("c").grid(7, 3);
    return b.build();
}

TEST(ElementIds, AreDistinctLargeAndDecodeBackToTheirElement) {
    modeler::Object object = threeLayers();
    for (IdScheme scheme : kSchemes) {
        SCOPED_TRACE(int(scheme));
        ElementIds ids(object, scheme);
        // One set per scheme takes point and polygon handles together, so a polygon handle equal
        // to some point's handle fails too.
        std::set<uint64_t> seen;
        for (uint32_t l = 0; l < object.layers.size(); ++l) {
            for (uint32_t p = 0; p < object.layers[l].points.size(); ++p) {
                uint64_t id = ids.pointId(l, p);
                EXPECT_GT(id, 0xFFFFFFFFu);  // never a small dense index
                EXPECT_TRUE(seen.insert(id).second);
                auto back = ids.point(id);
                ASSERT_TRUE(back);
                EXPECT_EQ(back->layer, l);
                EXPECT_EQ(back->index, p);
                EXPECT_FALSE(ids.polygon(id)) << "a point handle read as a polygon";
            }
            for (uint32_t q = 0; q < object.layers[l].polygons.size(); ++q) {
                uint64_t id = ids.polygonId(l, q);
                EXPECT_TRUE(seen.insert(id).second);
                auto back = ids.polygon(id);
                ASSERT_TRUE(back);
                EXPECT_EQ(back->layer, l);
                EXPECT_EQ(back->index, q);
            }
        }
        // Just past the last element, and values no scheme makes.
        uint32_t last = uint32_t(object.layers[2].points.size());
        // The encoder takes a number that runs over the whole object. With 121 + 0 + 32 = 153
        // points the last is 152, so 153 is well formed but names no point.
        EXPECT_FALSE(ids.point(modeler::encodeElementId(scheme, modeler::ElementKind::Point,
                                                        object.pointCount())));
        EXPECT_FALSE(ids.point(ids.pointId(2, last - 1) + 1));
        for (uint64_t garbage : {uint64_t(0), uint64_t(64), ~uint64_t(0), uint64_t(0x8000000000000000ull)})
            EXPECT_FALSE(ids.point(garbage)) << garbage;
    }
}

TEST(ElementIds, PointersLieSixtyFourBytesApart) {
    modeler::Object object = threeLayers();
    ElementIds ids(object, IdScheme::Pointers);
    EXPECT_EQ(ids.pointId(0, 1) - ids.pointId(0, 0), 64u);
    EXPECT_EQ(ids.pointId(2, 0) - ids.pointId(0, 120), 64u);  // layers continue the sequence
}

TEST(ElementIds, CrowdedOnesShareFewPatternsOfBitsFourToSixteen) {
    modeler::Object object = threeLayers();
    ElementIds ids(object, IdScheme::Crowded);
    std::set<uint64_t> patterns;
    // The mask keeps 13 bits, 4 to 16. With 121 points in at most four patterns, some pattern is
    // shared by at least 31 of them.
    for (uint32_t p = 0; p < object.layers[0].points.size(); ++p) patterns.insert((ids.pointId(0, p) >> 4) & 0x1FFF);
    EXPECT_LE(patterns.size(), 4u);
    EXPECT_GT(patterns.size(), 1u);
}

TEST(ElementIds, RepeatLow32OnesDifferOnlyInTheirHighHalf) {
    modeler::Object object = threeLayers();
    ElementIds ids(object, IdScheme::RepeatLow32);
    std::set<uint32_t> low;
    for (uint32_t p = 0; p < object.layers[0].points.size(); ++p) low.insert(uint32_t(ids.pointId(0, p)));
    for (uint32_t q = 0; q < object.layers[0].polygons.size(); ++q) low.insert(uint32_t(ids.polygonId(0, q)));
    EXPECT_EQ(low.size(), 1u);
}

TEST(ElementIds, SurfacesDecodeOnlyWithinTheObject) {
    qxtest::ObjectBuilder b;
    b.surface("A", 10).surface("B", 20);
    modeler::Object object = b.build();
    for (IdScheme scheme : kSchemes) {
        // Two surfaces exist, so index 1 is the last that decodes and 2 is the first that must
        // not.
        EXPECT_EQ(modeler::surfaceIndex(scheme, object, modeler::surfaceId(scheme, 1)), 1u);
        EXPECT_FALSE(modeler::surfaceIndex(scheme, object, modeler::surfaceId(scheme, 2)));
        EXPECT_FALSE(modeler::surfaceIndex(scheme, object, 0));
    }
}

}  // namespace
