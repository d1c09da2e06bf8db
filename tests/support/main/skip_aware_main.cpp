// The main of every test program. A program whose cases were all skipped
// (the Win64 comparisons without a Win64 build, say) exits with
// kAllSkippedExitCode, which CTest reports as "Skipped" rather than "Passed".
#include <gtest/gtest.h>

namespace {

constexpr int kAllSkippedExitCode = 77;

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    if (result == 0 && unit->successful_test_count() == 0 && unit->skipped_test_count() > 0)
        return kAllSkippedExitCode;
    return result;
}
