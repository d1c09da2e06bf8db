// The same object run through "QX Update VNormals" gives the same normal map,
// bit for bit, from the Linux build and from the Win64 build under Wine: the
// shipped examples and a generated object with smoothing groups, donors, all
// kinds of smoothing angles, a many-sided polygon and high-valence points.
//
// It runs in the Linux suite when QX_WIN64_BUILD_DIR names a built Win64
// folder (scripts/test.sh --win64 sets it); it needs both builds, so the Win64
// suite skips it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modeler/formats/object_files.h"
#include "support/lwo_fixture.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;
using qxtest::ObjectBuilder;

// Smoothing groups as the panels write them ("%X:%X", donors first).
std::string groupTag(uint32_t donor, uint32_t smoothing) {
    std::ostringstream text;
    text << std::uppercase << std::hex << donor << ':' << smoothing;
    return text.str();
}

// Everything that steers the computation, on curved geometry where the corner
// angles and smoothing limits take many different values.
modeler::Object taggedObject() {
    ObjectBuilder b;
    b.surface("Smooth", 89.5).surface("Sharp", 30).surface("Flat", 0).surface("AllPass", 180)
        .surface("Named", 60, std::string("OtherMap"));
    const char* surfaces[] = {"Smooth", "Sharp", "Smooth", "AllPass", "Named", "Flat"};
    b.layer("wavy");
    const int n = 14;
    std::vector<uint32_t> grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            grid.push_back(b.point(x * 0.37, y * 0.41, 0.6 * std::sin(x * 0.9) * std::cos(y * 0.7) + 0.01 * x * y));
    uint32_t k = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x, ++k) {
            uint32_t a = grid[y * (n + 1) + x], c = grid[y * (n + 1) + x + 1];
            uint32_t d = grid[(y + 1) * (n + 1) + x + 1], e = grid[(y + 1) * (n + 1) + x];
            const char* surface = surfaces[(k / 7) % 6];
            std::string tag;
            switch (k % 5) {
                case 0: break;  // no groups
                case 1: tag = groupTag(0, 1u << (k % 3)); break;
                case 2: tag = groupTag(1u << (k % 4), 0); break;  // a flat donor
                case 3: tag = groupTag(3, 0x8001); break;
                default: tag = groupTag(0, 3); break;
            }
            if (k % 3 == 0) {  // some quads as two triangles
                b.polygon({a, c, d}, surface, tag);
                b.polygon({a, d, e}, surface, groupTag(0, 2));
            } else {
                b.polygon({a, c, d, e}, surface, tag);
            }
        }
    // A point where twelve polygons meet (beyond the six inline entries) and a
    // polygon of 200 sides (beyond the 128 corners that get normals).
    b.layer("fan and disc");
    uint32_t centre = b.point(0, 0, 1);
    std::vector<uint32_t> rim, disc;
    for (int i = 0; i < 12; ++i) rim.push_back(b.point(std::cos(i * 0.5236), std::sin(i * 0.5236), 0.2 * (i % 3)));
    for (int i = 0; i < 12; ++i) b.polygon({centre, rim[i], rim[(i + 1) % 12]}, "Smooth", i % 4 ? groupTag(0, 1) : "1:0");
    for (int i = 0; i < 200; ++i) disc.push_back(b.point(3 + std::cos(i * 0.0314), std::sin(i * 0.0314), 0.001 * i));
    b.polygon(disc, "Smooth");
    b.cube(0.8, "Sharp").tagAll("0:1");
    b.background("untouched").cube(2.0, "Smooth");
    return b.build();
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The exit code of a shell command; the comparison runs on Linux only.
int runCommand(const std::string& command) { return qxtest::shellExitCode(command); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first vertex-map entries that differ, for a readable failure.
std::string firstDifferences(const std::string& linuxText, const std::string& win64Text) {
    nlohmann::json linuxDoc = nlohmann::json::parse(linuxText, nullptr, false);
    nlohmann::json win64 = nlohmann::json::parse(win64Text, nullptr, false);
    if (linuxDoc.is_discarded() || win64.is_discarded()) return "an output is not JSON";
    std::ostringstream out;
    const nlohmann::json& lm = linuxDoc["vertexMaps"];
    const nlohmann::json& wm = win64["vertexMaps"];
    if (lm.size() != wm.size()) return "different numbers of vertex maps";
    int shown = 0;
    for (size_t m = 0; m < lm.size(); ++m)
        for (const char* kind : {"cornerValues", "pointValues"}) {
            const nlohmann::json& a = lm[m].value(kind, nlohmann::json::array());
            const nlohmann::json& b = wm[m].value(kind, nlohmann::json::array());
            if (a.size() != b.size()) out << kind << ": " << a.size() << " on Linux, " << b.size() << " on Win64\n";
            for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 5; ++i)
                if (a[i] != b[i]) {
                    out << "  Linux " << a[i].dump() << " Win64 " << b[i].dump() << "\n";
                    ++shown;
                }
        }
    return shown ? out.str() : "the files differ outside the vertex maps";
}

class SameNormalsOnLinuxAndWin64 : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "compares the Linux build's results with this one's; it runs in the Linux suite";
#else
        const char* build = std::getenv("QX_WIN64_BUILD_DIR");
        if (!build || !*build) GTEST_SKIP() << "no Win64 build to compare with: set QX_WIN64_BUILD_DIR (scripts/test.sh --win64 does)";
        win64Build_ = build;
        ASSERT_TRUE(fs::exists(win64Build_ / "bin" / "shadeloom.exe")) << "not built: " << win64Build_;
        ASSERT_TRUE(fs::exists(win64Build_ / "qx-wine")) << "no Wine runner in " << win64Build_;
        scratch_ = std::make_unique<qxtest::ScratchFolder>();
        work_ = scratch_->path;
#endif
    }
    void TearDown() override {
        if (scratch_) scratch_->keepWhen(HasFailure());
    }

    // Runs the update on both builds and expects byte-identical saved objects
    // (both write JSON in binary mode, so even line ends agree).
    void expectSameUpdate(const fs::path& input, const std::string& label, const std::string& extension = ".json") {
        fs::path linuxOut = work_ / (label + ".linux" + extension);
        fs::path win64Out = work_ / (label + ".win64" + extension);
        const std::string run = " run QX_UpdateVNorms " + quoted(input.string()) + " -o ";
        int linuxCode = runCommand(quoted(qxtest::shadeloomPath()) + run + quoted(linuxOut.string()) + " >/dev/null 2>&1");
        int win64Code = runCommand(quoted((win64Build_ / "qx-wine").string()) + " " +
                                   quoted((win64Build_ / "bin" / "shadeloom.exe").string()) + run +
                                   quoted(win64Out.string()) + " >/dev/null 2>&1");
        EXPECT_EQ(linuxCode, win64Code) << label << ": exit codes differ";
        ASSERT_TRUE(linuxCode == 0 || linuxCode == 1) << label << ": the Linux run could not use its input";
        if (linuxCode == 1) {  // a run that fails saves nothing, on either system
            EXPECT_FALSE(fs::exists(linuxOut)) << label << ": saved on Linux although the run failed";
            EXPECT_FALSE(fs::exists(win64Out)) << label << ": saved on Win64 although the run failed";
            return;
        }
        std::string linuxText = readFile(linuxOut), win64Text = readFile(win64Out);
        ASSERT_FALSE(linuxText.empty()) << label << ": no Linux output";
        EXPECT_TRUE(linuxText == win64Text) << label << ": the saved objects differ\n" << firstDifferences(linuxText, win64Text);
    }

    fs::path win64Build_;
    std::unique_ptr<qxtest::ScratchFolder> scratch_;
    fs::path work_;
};

TEST_F(SameNormalsOnLinuxAndWin64, ForAGeneratedTaggedObject) {
    fs::path input = work_ / "tagged.json";
    std::string error;
    ASSERT_TRUE(modeler::saveObjectFile(input.string(), taggedObject(), {}, &error)) << error;
    expectSameUpdate(input, "tagged");

    // The comparison only means something if the map was written.
    modeler::Object updated;
    ASSERT_TRUE(modeler::loadObjectFile((work_ / "tagged.linux.json").string(), {}, &updated, &error)) << error;
    ASSERT_EQ(updated.vertexMaps.size(), 1u);
    EXPECT_GT(updated.vertexMaps.front().cornerValues.size(), 900u);
}

TEST_F(SameNormalsOnLinuxAndWin64, ForEveryShippedExample) {
    fs::path examples = fs::path(__FILE__).parent_path().parent_path() / "examples";
    int compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(entry.path().string());
        if (!entry.is_regular_file() || !format || !format->load) continue;
        SCOPED_TRACE(entry.path().filename().string());
        expectSameUpdate(entry.path(), "example_" + entry.path().stem().string());
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no examples in " << examples;
}

// LWO files, written from LWO (chunks kept and changed) and from JSON (a new
// file), come out with the same bytes.
TEST_F(SameNormalsOnLinuxAndWin64, WritesTheSameLwoBytes) {
    fs::path tagged = work_ / "tagged.json";
    std::string error;
    ASSERT_TRUE(modeler::saveObjectFile(tagged.string(), taggedObject(), {}, &error)) << error;
    expectSameUpdate(tagged, "tagged_to_lwo", ".lwo");
    fs::path cube = work_ / "cube.lwo";
    qxtest::writeFileBytes(cube.string(), qxtest::cubeLwoFixture());
    expectSameUpdate(cube, "cube", ".lwo");
    expectSameUpdate(work_ / "tagged_to_lwo.linux.lwo", "lwo_again", ".lwo");
}

}  // namespace
