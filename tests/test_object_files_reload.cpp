// Every file the tool writes loads again: each object of the fuzz corpora and
// the examples, saved in every format, loads back, and saving what loaded
// gives the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "modeler/formats/object_files.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> sampleFiles() {
    std::vector<fs::path> files;
    const fs::path root = QX_SOURCE_DIR;
    for (const char* folder : {"fuzz/corpus/fuzz_obj_reader", "fuzz/corpus/fuzz_json_reader", "examples"}) {
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(root / folder, missing))
            if (modeler::objectFileFormat(entry.path().string())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ObjectFilesReload, EverySavedFileLoadsAgainAndSavesTheSame) {
    std::vector<fs::path> files = sampleFiles();
#ifdef _WIN32
    if (files.empty()) GTEST_SKIP() << "the source folder is not visible from here";
#endif
    ASSERT_GE(files.size(), 8u) << "samples under " << QX_SOURCE_DIR;
    qxtest::ScratchFolder folder;
    size_t loaded = 0;
    for (const fs::path& file : files)
        for (bool asMask : {false, true}) {
            SCOPED_TRACE(file.string() + (asMask ? " (groups as masks)" : ""));
            modeler::ObjectFileOptions options;
            options.smoothingGroupsAsMask = asMask;
            modeler::Object object;
            std::string error;
            if (!modeler::loadObjectFile(file.string(), options, &object, &error)) continue;  // a bad sample
            ++loaded;
            for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats()) {
                if (!format.save || !format.load) continue;
                SCOPED_TRACE(format.extension);
                std::string first = folder.file(std::string("first") + format.extension);
                std::string second = folder.file(std::string("second") + format.extension);
                bool saved = modeler::saveObjectFile(first, object, options, &error);
                // LWO holds floats: a sample with a value past a float's range
                // is refused, as the LWO tests expect.
                if (!saved && std::string(format.extension) == ".lwo" &&
                    error.find("past the range of a float") != std::string::npos)
                    continue;
                ASSERT_TRUE(saved) << error;
                modeler::Object back;
                ASSERT_TRUE(modeler::loadObjectFile(first, options, &back, &error)) << error;
                ASSERT_TRUE(modeler::saveObjectFile(second, back, options, &error)) << error;
                EXPECT_EQ(qxtest::fileText(second), qxtest::fileText(first));
            }
        }
    EXPECT_GE(loaded, files.size());
}

}  // namespace
