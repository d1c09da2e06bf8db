// shadeloom run QX_SelBySmGroup with an event script, as a user runs it: the
// saved object carries the new selection and the panel's picture is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "modeler/formats/json/json_io.h"
#include "support/scratch_folder.h"
#include "test_select_helpers.h"

namespace {

using namespace selecttest;
using qxtest::inQuotes;

using qxtest::tempPath;
using qxtest::shadeloom;

TEST(SelectCli, EventsSelectAndTheSavedObjectShowsIt) {
    std::string input = tempPath("in.json"), output = tempPath("out.json"), picture = tempPath("panel.png");
    std::remove(output.c_str());
    std::remove(picture.c_str());
    std::string error;
    ASSERT_TRUE(modeler::saveJsonObjectFile(input, objectWith({{"0:1"}, {"4:2", true}, {"0:1", true}}), &error))
        << error;

    // The script file holds what a user would do: group 1 on, then Select.
    std::string script = tempPath("events.txt");
    std::ofstream(script) << "# group 1 by its digit key\nkey 0x1031\nbutton \"Select\"\n";
    EXPECT_EQ(shadeloom("run QX_SelBySmGroup " + inQuotes(input) + " --events @" + inQuotes(script) +
                        " --snapshot " + inQuotes(picture) + " -o " + inQuotes(output))
                  .exitCode,
              0);

    modeler::Object saved;
    ASSERT_TRUE(modeler::loadJsonObjectFile(output, &saved, &error)) << error;
    EXPECT_EQ(foregroundSelection(saved), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(backgroundSelected(saved));
    std::ifstream png(picture, std::ios::binary);
    char signature[4] = {};
    png.read(signature, 4);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

}  // namespace
