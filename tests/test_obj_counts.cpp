// The count ahead of an OBJ read: what the reader reserves its arrays by.
#include <gtest/gtest.h>

#include <string>

#include "modeler/formats/obj/obj_counts.h"

namespace {

using modeler::ObjElementCounts;

TEST(ObjCounts, CountsEachKindOfLineAndTheCornersOfFaces) {
    const std::string text =
        "# v 1 2 3 in a comment\n"
        "v 0 0 0\n  v 1 0 0\r\nv\t0 1 0\n"
        "vt 0 0\nvn 0 0 1\nvp 0.5\n"
        "f 1/1/1 2/1/1 3/1/1 # f 4 5\n"
        "fo 1 2 3 \t 1\n"
        "l 1 2\nusemtl f\n"
        "f 3 2 1";  // no line end at the end of the text
    ObjElementCounts counts;
    EXPECT_EQ(modeler::countObjElements(text, false, &counts), text.size());
    EXPECT_EQ(counts.points, 3u);
    EXPECT_EQ(counts.textures, 1u);
    EXPECT_EQ(counts.normals, 1u);
    EXPECT_EQ(counts.faces, 3u);
    EXPECT_EQ(counts.corners, 10u);

    // With more to come, the unfinished last line waits for the rest.
    ObjElementCounts partial;
    EXPECT_EQ(modeler::countObjElements(text, true, &partial), text.size() - 7);
    EXPECT_EQ(partial.faces, 2u);
    EXPECT_EQ(partial.corners, 7u);
}

// Long face lines, their groups and blanks at every place within the
// eight bytes the count takes at a time.
TEST(ObjCounts, CountsTheCornersOfLongFacesWhereverTheirGroupsFall) {
    for (size_t lead = 0; lead < 9; ++lead)
        for (size_t groups = 3; groups < 12; ++groups) {
            std::string line = "f" + std::string(1 + lead, ' ');
            for (size_t g = 0; g < groups; ++g)
                line += std::to_string(g * 37 + 1) + (g % 3 ? "/2/3" : "") + (g % 2 ? " \t " : " ");
            ObjElementCounts counts;
            modeler::countObjElements(line + "# 1 2 3\n" + line + "\r\n", false, &counts);
            EXPECT_EQ(counts.faces, 2u);
            EXPECT_EQ(counts.corners, 2 * groups) << line;
        }
}

}  // namespace
