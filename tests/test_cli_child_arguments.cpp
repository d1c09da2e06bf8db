// Which arguments a batch's child is given: the place of each object among
// the command line's arguments, found only where no option's value could be
// taken for one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/child_process.h"

namespace {

struct Case {
    const char* what;
    std::vector<std::string> arguments;  // as main gets them
    std::vector<std::string> values;     // the objects, in their order
    std::vector<size_t> positions;       // empty: the child gets every argument
};

TEST(ChildArguments, ObjectsAreFoundOnlyWhereTheirPlacesAreCertain) {
    const Case cases[] = {
        {"objects after the server", {"shadeloom", "run", "S", "a", "b", "--output-dir", "D"}, {"a", "b"}, {3, 4}},
        {"options among the objects", {"shadeloom", "run", "S", "a", "--output-dir", "D", "b", "-q"}, {"a", "b"}, {3, 6}},
        {"an option's value with an object's text", {"shadeloom", "run", "S", "a", "--plugin", "a"}, {"a"}, {}},
        {"the value after the objects", {"shadeloom", "run", "S", "a", "b", "--plugin", "b"}, {"a", "b"}, {}},
        {"the server with an object's text", {"shadeloom", "run", "a", "a"}, {"a"}, {}},
        {"an object the arguments lack", {"shadeloom", "run", "S", "a"}, {"a", "b"}, {}},
        {"the same text on both sides, one way only", {"shadeloom", "run", "S", "a", "b", "a"}, {"a", "b", "a"}, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts = c.arguments;
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        cli::setProgramArguments(int(argv.size()), argv.data());
#ifdef _WIN32
        EXPECT_TRUE(cli::argumentPositions(c.values).empty());
#else
        EXPECT_EQ(cli::argumentPositions(c.values), c.positions);
#endif
    }
}

}  // namespace
