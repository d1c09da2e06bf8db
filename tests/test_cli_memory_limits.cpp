// The program short of memory, through the real path: a range of address
// space limits (ulimit -v) on one large grid. Whatever the limit, a run either
// succeeds with every corner's normal, or fails, writing nothing, with the
// plug-in's own error (exit 1) or the program's "out of memory while ..."
// (exit 2), never an abort. Linux builds without a sanitizer only: the
// sanitizers reserve more address space than any of these limits.
#include <gtest/gtest.h>

#include <string>

#include "support/degenerate_files.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SANITIZED 1
#endif

namespace {

#ifdef QX_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using qxtest::contains;
using qxtest::inQuotes;
using qxtest::ShadeloomRun;

TEST(CliMemoryLimits, EveryLimitGivesEveryNormalOrAFailureThatWritesNothing) {
#if defined(QX_SANITIZED) || !defined(__linux__)
    GTEST_SKIP() << "needs a Linux build without sanitizers";
#else
    qxtest::ScratchFolder scratch;
    constexpr int kSide = 400;
    qxtest::writeGridObj(scratch.file("grid.obj"), kSide);
    const std::string before = "the file before the run\n";
    const std::string everyCorner = std::to_string(4 * kSide * kSide) + " corner values";
    int passed = 0, failed = 0;
    // From too little to load the grid, through the update's own tables, to
    // room for everything; the last is no limit at all.
    for (const char* limit : {"40000", "80000", "120000", "160000", "190000", "210000", "240000", "320000",
                              "unlimited"}) {
        SCOPED_TRACE(std::string("ulimit -v ") + limit);
        qxtest::writeFileBytes(scratch.file("out.obj"), before);
        ShadeloomRun run = qxtest::runShadeloomAfter(
            std::string("ulimit -v ") + limit,
            "run QX_UpdateVNorms " + inQuotes(scratch.file("grid.obj")) + " -o " + inQuotes(scratch.file("out.obj")),
            "memory_limits_");
        if (run.exitCode == 0) {
            ++passed;
            EXPECT_TRUE(contains(run.out, everyCorner)) << run.out;
            EXPECT_NE(qxtest::fileText(scratch.file("out.obj")), before);
        } else {
            ++failed;
            if (run.exitCode == 1)
                EXPECT_TRUE(contains(run.err, "error: Not enough memory to update the vertex normals")) << run.err;
            else if (run.exitCode == 2)
                EXPECT_TRUE(contains(run.err, "shadeloom: out of memory while ")) << run.err;
            else
                ADD_FAILURE() << "exit " << run.exitCode << ": " << run.err;
            EXPECT_EQ(qxtest::fileText(scratch.file("out.obj")), before);
        }
        // No temporary file is left beside the output.
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"grid.obj", "out.obj"}));
    }
    EXPECT_GT(passed, 0);
    EXPECT_GT(failed, 0);
#endif
}

// The peak the program's --timings reports, in MB; -1 when it reports none.
double peakMegabytes(const std::string& errors) {
    const std::string line = "timing: peak memory ";
    size_t at = errors.rfind(line);
    return at == std::string::npos ? -1 : std::stod(errors.substr(at + line.size()));
}

// The bound the README states: a run takes at most 8 times its file's size
// and 64 MB besides (the program's own code and tables are about 5 MB of
// that), 32 times for files whose every few bytes make a record of their
// own. Each file is read, updated and saved in its own format; a file
// refused for what it holds is refused within the bound too. Under the
// sanitizers the files run for their reports only.
TEST(CliMemoryLimits, NoFileTakesMoreMemoryThanItsSizeJustifies) {
    qxtest::ScratchFolder scratch;
    for (const qxtest::DegenerateFile& file : qxtest::degenerateFiles(4)) {
        SCOPED_TRACE(file.what);
        std::string input = scratch.file("input" + file.extension), output = scratch.file("output" + file.extension);
        qxtest::writeFileBytes(input, file.bytes);
        ShadeloomRun run = qxtest::runShadeloom(
            "run QX_UpdateVNorms " + inQuotes(input) + " -o " + inQuotes(output) + " --quiet --timings", "degenerate_");
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1 || run.exitCode == 2) << run.exitCode << run.err;
        double peak = peakMegabytes(run.err), bound = file.timesItsSize * double(file.bytes.size()) / 1e6 + 64;
        EXPECT_GE(peak, 0) << "no peak reported: " << run.err;
        // The sanitizers' own memory says nothing of the program's.
        if (!kSanitized) EXPECT_LE(peak, bound) << double(file.bytes.size()) / 1e6 << " MB file, exit " << run.exitCode << ": " << run.err;
    }
}

}  // namespace
