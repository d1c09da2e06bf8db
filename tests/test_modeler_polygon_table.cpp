// The layer's compact polygon table against plain polygon records: every
// change through the setters must read back as the same change made to a
// record, whatever texts and tag sets the table has interned before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "modeler/object/polygon_table.h"

namespace {

using modeler::NewPolygon;
using modeler::PolygonTable;

// Applies the same changes to a PolygonTable and to a vector of NewPolygon records, then reads
// every polygon back through table[i] and compares it field by field. Index i must mean the same
// polygon on both sides, so records join the model in the order the table numbers them. Further
// tests cover tag order, copies and text addresses, and the bulk path, where appendUnfilled makes
// room, corners are written through the returned points and setAppended then describes each
// polygon.
void expectSame(const PolygonTable& table, const std::vector<NewPolygon>& model) {
    ASSERT_EQ(table.size(), model.size());
    size_t corners = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        SCOPED_TRACE("polygon " + std::to_string(i));
        modeler::Polygon polygon = table[i];
        EXPECT_EQ(polygon.type, model[i].type);
        EXPECT_EQ(polygon.flags, model[i].flags);
        EXPECT_EQ(polygon.selected, model[i].selected);
        EXPECT_EQ(std::vector<uint32_t>(polygon.points.begin(), polygon.points.end()), model[i].points);
        EXPECT_EQ(polygon.surface, model[i].surface);
        EXPECT_EQ(polygon.tags.copy(), model[i].tags);
        corners += model[i].points.size();
    }
    // The total must match the corners in use, so corners given up by setPoints or keepFirst may
    // not be counted.
    EXPECT_EQ(table.cornerCount(), corners);
}

TEST(ModelerPolygonTable, ChangesReadBackAsOnPlainRecords) {
    // Few texts and types, so that texts, sets and the cached last ones are
    // reused, changed back and shared between polygons all the time.
    const std::vector<std::string> texts = {"", "Default", "0:1", "1:0", "Skin", "a longer text than fits inline"};
    const uint32_t types[] = {1, 7, 0x536D4772, 0xFFFFFFFF};
    std::mt19937 random(5);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    PolygonTable table;
    std::vector<NewPolygon> model;
    for (int step = 0; step < 4000; ++step) {
        // Every other action needs an existing polygon, and pick(0) would divide by zero, so an
        // empty model forces an add.
        size_t action = model.empty() ? 0 : pick(7);
        size_t i = model.empty() ? 0 : pick(model.size());
        uint32_t type = types[pick(4)];
        const std::string& text = texts[pick(texts.size())];
        switch (action) {
        case 0: {
            NewPolygon polygon{types[pick(4)], std::vector<uint32_t>(1 + pick(5), uint32_t(pick(100))), text,
                               pick(2) == 0, {}, uint16_t(pick(64))};
            // Up to three tags are drawn from four types; a repeated type overwrites the earlier
            // text, so the polygon may end up with fewer.
            for (size_t k = pick(4); k > 0; --k) polygon.tags[types[pick(4)]] = texts[pick(texts.size())];
            // add returns the new polygon's index, which equals the model's size only until the
            // record is pushed.
            EXPECT_EQ(table.add(polygon), model.size());
            model.push_back(polygon);
            break;
        }
        case 1: table.setTag(i, type, text), model[i].tags[type] = text; break;
        // The type may be missing from the polygon; removing it must then change nothing, as erase
        // does on the record.
        case 2: table.removeTag(i, type), model[i].tags.erase(type); break;
        case 3: table.setSurface(i, text), model[i].surface = text; break;
        case 4: table.setSelected(i, !model[i].selected), model[i].selected = !model[i].selected; break;
        case 5: {
            // Adds 0 to 2 corners and takes one away half the time, but never from a single
            // corner: 3 corners become 2 to 5, and 1 becomes 1 to 3. The list thus changes length
            // both ways and never gets empty.
            std::vector<uint32_t> points(model[i].points.size() + pick(3) - (pick(2) && model[i].points.size() > 1),
                                         uint32_t(step));
            table.setPoints(i, points), model[i].points = points;
            break;
        }
        case 6: table.setType(i, type), model[i].type = type; break;
        }
    }
    expectSame(table, model);
    model.resize(model.size() / 2);
    // The model has already been halved, so its size is the number of polygons to keep.
    table.keepFirst(model.size());
    expectSame(table, model);
}

TEST(ModelerPolygonTable, AddTakesTagsInAnyOrderAndTheLastTextOfAType) {
    PolygonTable table;
    const uint32_t points[] = {0, 1, 2};
    const modeler::TextTag tags[] = {{9, "late"}, {2, "early"}, {9, "later"}};
    table.add(3, points, "S", tags);
    std::vector<uint32_t> order;
    for (const auto& [type, text] : table[0].tags) order.push_back(type);
    // Type 9 was given first and twice, yet it is listed once and after 2: tags iterate in
    // ascending type order.
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(table[0].tags.at(9), "later");
    EXPECT_EQ(table[0].tags.text(4), nullptr);
    EXPECT_THROW(table[0].tags.at(4), std::out_of_range);
}

// The undo history keeps copies of the object; the host hands out the
// texts' C strings while a mesh edit is open.
TEST(ModelerPolygonTable, CopiesAreIndependentAndTextsStayPut) {
    PolygonTable table;
    const uint32_t points[] = {0, 1, 2, 3};
    table.add(1, points, "Body");
    table.setTag(0, 5, "0:1");
    // Raw pointers are kept across 500 adds with new texts, so the checks below compare addresses
    // first and characters after.
    const char* surface = table[0].surface.c_str();
    const char* tag = table[0].tags.text(5)->c_str();
    PolygonTable copy = table;
    for (uint32_t k = 0; k < 500; ++k) {
        table.add(1, points, "surface " + std::to_string(k));
        table.setTag(k + 1, 5, "tag " + std::to_string(k));
    }
    copy.setSurface(0, "Other");
    EXPECT_EQ(table[0].surface.c_str(), surface);
    EXPECT_EQ(table[0].tags.text(5)->c_str(), tag);
    EXPECT_STREQ(surface, "Body");
    EXPECT_STREQ(tag, "0:1");
    // The copy was taken before the loop, so none of the 500 added polygons may appear in it.
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].surface, "Other");
    EXPECT_EQ(copy[0].tags.at(5), "0:1");
    EXPECT_EQ(table[0].surface, "Body");
}

}  // namespace

// A reader appends polygons unfilled after added ones and sets them out of
// order (as its threads do): they read back as if added in order.
TEST(ModelerPolygonTable, AppendedPolygonsSetInAnyOrderReadBackAsAdded) {
    std::vector<NewPolygon> model = {{1, {0, 1, 2}, "Skin", false, {{7, "0:1"}}, 0}};
    PolygonTable table;
    table.add(model[0]);
    model.push_back({0x53554244, {3, 4, 5, 6}, "", false, {}, 5});
    model.push_back({1, {6, 7}, "Default", false, {}, 0});
    model.push_back({1, {9, 8, 7}, "Skin", false, {}, 63});
    // Room for three polygons with 4 + 2 + 3 = 9 corners, placed after polygon 0 and its three
    // corners.
    PolygonTable::Appended appended = table.appendUnfilled(3, 9);
    EXPECT_EQ(appended.firstPolygon, 1u);
    EXPECT_EQ(appended.firstCorner, 3u);
    ASSERT_EQ(appended.points.size(), 9u);
    uint32_t corner = 0;
    std::vector<uint32_t> firstCorners;
    for (size_t i = 1; i < model.size(); ++i) {
        // firstCorner counts from the start of the table while corner counts within the appended
        // span, giving 3, 7 and 9 for the three polygons.
        firstCorners.push_back(appended.firstCorner + corner);
        for (uint32_t point : model[i].points) appended.points[corner++] = point;
    }
    for (size_t i : {3u, 1u, 2u})
        table.setAppended(i, model[i].type, model[i].flags, firstCorners[i - 1], uint32_t(model[i].points.size()));
    const uint32_t skin = table.surfaceNumber("Skin"), byDefault = table.surfaceNumber("Default");
    // Surfaces are set by number after the records are in place; "Skin" is already the surface of
    // polygon 0, while "Default" is new to the table.
    table.setSurfaceNumber(3, skin);
    table.setSurfaceNumber(2, byDefault);
    expectSame(table, model);
    PolygonTable copy = table;
    expectSame(copy, model);
}
