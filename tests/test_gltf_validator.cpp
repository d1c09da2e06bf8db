// The Khronos glTF Validator finds no error and no warning in the files the
// writer makes: each shipped example before and after the update and a
// 100x100 grid, as .gltf and .glb, and the Win64 build's files when there is
// one. The validator runs under node from tests/gltf (`npm ci` there); without
// either, every test here reports itself skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "modeler/formats/gltf/gltf_io.h"
#include "modeler/formats/object_files.h"
#include "support/gltf_checks.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using modeler::Object;

// Two parent_path() steps climb from tests/test_gltf_validator.cpp to the folder that holds tests
// and examples. The result is only as absolute as the path the compiler was given, so a relative
// __FILE__ ties these tests to the working directory of the build.
const fs::path kSourceFolder = fs::path(__FILE__).parent_path().parent_path();

using qxtest::inQuotes;
using qxtest::shellExitCode;

// Collects files first and checks them in one go: save() writes an object and queues its path in
// files_, and expectValid() hands the whole queue to a single node process. A test that saves
// without calling expectValid() afterwards validates nothing.
class GltfValidator : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the validator runs under node on Linux; the Linux suite checks the Win64 build's files";
#else
        // Both checks come before the scratch folder is made, so a skipped test leaves scratch_
        // null and nothing on disk.
        if (shellExitCode("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
        if (!fs::exists(kSourceFolder / "tests/gltf/node_modules/gltf-validator"))
            GTEST_SKIP() << "the glTF Validator is not installed: run npm ci in tests/gltf";
        scratch_ = std::make_unique<qxtest::ScratchFolder>();
        work_ = scratch_->path;
#endif
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp has skipped, hence the null test.
        if (scratch_) scratch_->keepWhen(HasFailure());
    }

    // The extension of the name picks the format: .glb asks gltfBytes for binary, anything else
    // for text. A failed conversion is recorded but does not stop the test, and the path is queued
    // all the same.
    std::string save(const Object& object, const std::string& name) {
        std::string bytes, error;
        modeler::GltfLeftOut leftOut;
        bool binary = fs::path(name).extension() == ".glb";
        EXPECT_TRUE(modeler::gltfBytes(object, binary, &bytes, &leftOut, &error)) << error;
        fs::path path = work_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before another process reads the file. Binary mode keeps line ends and .glb bytes as
        // they are.
        std::ofstream(path, std::ios::binary) << bytes;
        files_ += " " + inQuotes(path.string());
        if (binary && qxtest::gltfpackAvailable()) globs_.push_back(path.string());
        return path.string();
    }

    // Validates every file saved so far; the validator's report lands in the
    // test's output when it finds anything.
    void expectValid() {
        // With no paths there would be nothing to check, so an empty queue counts as a failure.
        ASSERT_FALSE(files_.empty());
        fs::path report = work_ / "report.txt";
        // Each path in files_ carries its own leading space, so the list is appended without a
        // separator. The 2>&1 must follow the redirection to the report so that error output lands
        // there too.
        int code = shellExitCode("node " + inQuotes((kSourceFolder / "tests/gltf/validate.js").string()) + files_ + " > " +
                              inQuotes(report.string()) + " 2>&1");
        std::ifstream in(report);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(code, 0) << text;
        // gltfpack reads every .glb too.
        for (const std::string& glb : globs_) EXPECT_EQ(qxtest::gltfpackProblems(glb), "");
        // Emptying both lists lets a test save and validate again without checking the earlier
        // files twice.
        files_.clear();
        globs_.clear();
    }

    std::unique_ptr<qxtest::ScratchFolder> scratch_;
    fs::path work_;
    std::string files_;
    std::vector<std::string> globs_;
};

TEST_F(GltfValidator, ExamplesBeforeAndAfterTheUpdateAndALargeGridAreValid) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kSourceFolder / "examples")) {
        std::string extension = entry.path().extension().string();
        if (extension != ".json" && extension != ".obj") continue;
        Object object;
        std::string error;
        ASSERT_TRUE(modeler::loadObjectFile(entry.path().string(), {}, &object, &error)) << error;
        // Keeping the extension in the stem stops examples that differ only in it from overwriting
        // each other: box.json becomes box.json.before.gltf and box.obj becomes
        // box.obj.before.gltf.
        std::string stem = entry.path().stem().string() + extension;
        save(object, stem + ".before.gltf");
        Object updated = qxtest::runServer("QX_UpdateVNorms", object).object;
        save(updated, stem + ".after.gltf");
        save(updated, stem + ".after.glb");
    }
    qxtest::ObjectBuilder grid;
    grid.surface("Terrain", 40).grid(100, 100);
    // Waves of at most 0.3 in height bend the flat grid, so the update has normals to compute that
    // differ from point to point.
    for (modeler::Point& point : grid.currentLayer().points)
        point.position.z = 0.3 * std::sin(point.position.x * 0.5) * std::cos(point.position.y * 0.3);
    Object updated = qxtest::runServer("QX_UpdateVNorms", grid.build()).object;
    save(updated, "grid100.glb");
    save(updated, "grid100.gltf");
    expectValid();
}

TEST_F(GltfValidator, TheWin64BuildWritesTheSameValidFiles) {
    const char* build = std::getenv("QX_WIN64_BUILD_DIR");
    if (!build || !*build) GTEST_SKIP() << "no Win64 build: set QX_WIN64_BUILD_DIR (scripts/test.sh --win64 does)";
    fs::path win64(build);
    std::string input = (kSourceFolder / "examples/bevelled_box.json").string();
    for (const char* name : {"box.glb", "box.gltf"}) {
        fs::path linuxOut = work_ / (std::string("linux_") + name), win64Out = work_ / (std::string("win64_") + name);
        std::string run = " run QX_UpdateVNorms " + inQuotes(input) + " -o ";
        ASSERT_EQ(shellExitCode(inQuotes(qxtest::shadeloomPath()) + run + inQuotes(linuxOut.string()) + " >/dev/null 2>&1"), 0);
        ASSERT_EQ(shellExitCode(inQuotes((win64 / "qx-wine").string()) + " " + inQuotes((win64 / "bin/shadeloom.exe").string()) +
                             run + inQuotes(win64Out.string()) + " >/dev/null 2>&1"),
                  0);
        EXPECT_EQ(qxtest::fileText(linuxOut.string()), qxtest::fileText(win64Out.string())) << name;
        // Only the Win64 file is queued, since the comparison above already holds the Linux one to
        // the same bytes. Adding to files_ directly bypasses globs_, so gltfpack does not run
        // here.
        files_ += " " + inQuotes(win64Out.string());
    }
    expectValid();
}

}  // namespace
