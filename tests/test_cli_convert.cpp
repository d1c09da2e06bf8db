// shadeloom convert: objects loaded and saved without the plug-in, the
// file's own normals kept, one object, a batch or a pipe, as run takes them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "modeler/formats/object_files.h"
#include "support/gltf_reader.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::contains;
using qxtest::fileText;
using qxtest::inQuotes;
using qxtest::ShadeloomRun;
using qxtest::shadeloom;

std::string example(const std::string& name) { return inQuotes(qxtest::examplePath(name)); }

// Blender's export of a bent quad strip: four-decimal `vn` (not quite unit
// length), smooth across the middle edge, so that a corner's normal is no
// face normal.
const char* const kBlenderStrip =
    "# Blender 4.0\n"
    "o Strip\n"
    "v 0 0 0\nv 1 0 0.25\nv 2 0 1\nv 0 1 0\nv 1 1 0.25\nv 2 1 1\n"
    "vn -0.2425 -0.0000 0.9701\nvn -0.4472 -0.0000 0.8944\nvn -0.6000 -0.0000 0.8000\n"
    "s 1\n"
    "f 1//1 2//2 5//2 4//1\n"
    "f 2//2 3//3 6//3 5//2\n";

TEST(CliConvert, AnObjFilesOwnNormalsReachGltfUnchanged) {
    qxtest::ScratchFolder scratch;
    const std::string obj = scratch.file("strip.obj"), glb = scratch.file("strip.glb");
    qxtest::writeFileBytes(obj, kBlenderStrip);
    ShadeloomRun run = shadeloom("convert " + inQuotes(obj) + " -o " + inQuotes(glb));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "object \"strip\": 2 polygons")) << run.out;
    qxtest::GltfFile file;
    std::string error;
    ASSERT_TRUE(qxtest::readGltf(fileText(glb), &file, &error)) << error;
    // Each point's vn by its position (x tells them apart here), as the file has it.
    const std::map<float, std::array<double, 3>> vn = {
        {0.0f, {-0.2425, 0, 0.9701}}, {1.0f, {-0.4472, 0, 0.8944}}, {2.0f, {-0.6, 0, 0.8}}};
    size_t corners = 0;
    for (const qxtest::GltfPrimitive& primitive : file.primitives)
        for (uint32_t v : primitive.indices) {
            const std::array<double, 3>& expected = vn.at(primitive.positions[v][0]);
            const double length = std::sqrt(expected[0] * expected[0] + expected[2] * expected[2]);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(primitive.normals[v][axis], expected[axis] / length, 1e-6) << "vertex " << v;
            ++corners;
        }
    EXPECT_EQ(corners, 12u);
}

// --axes host takes an OBJ file's text as the host's frame: the LWO file
// holds its numbers and corners as they stand; without it, z is negated.
TEST(CliConvert, AxesHostTakesTheFileAsItStands) {
    qxtest::ScratchFolder scratch;
    const std::string obj = scratch.file("tilted.obj");
    qxtest::writeFileBytes(obj, "v 0 0 1\nv 1 0 2\nv 0 1 3\nf 1 2 3\n");
    for (const auto& [axes, z] : {std::pair{" --axes host", 2.0}, std::pair{"", -2.0}}) {
        const std::string lwo = scratch.file("tilted" + std::to_string(int(z)) + ".lwo");
        ShadeloomRun run = shadeloom("convert " + inQuotes(obj) + axes + " -o " + inQuotes(lwo));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        modeler::Object object;
        std::string error;
        ASSERT_TRUE(modeler::loadObjectFile(lwo, {}, &object, &error)) << error;
        EXPECT_EQ(object.layers[0].points[1].position.z, z) << axes;
        EXPECT_EQ(object.layers[0].polygons[0].points[0], z > 0 ? 0u : 2u) << axes;
    }
    ShadeloomRun refused = shadeloom("convert " + inQuotes(obj) + " --axes left -o " + inQuotes(scratch.file("x.lwo")));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(contains(refused.err, "--axes")) << refused.err;
}

// An LWO file converted to LWO is the same bytes; so is a pipe of any
// conversion against the file-to-file one, and the object is all that
// goes to standard output.
TEST(CliConvert, LwoToLwoKeepsTheBytesAndAPipeEqualsTheFiles) {
    qxtest::ScratchFolder scratch;
    for (const char* name : {"two_layers.lwo", "bevelled_box.lwo"}) {
        const std::string out = scratch.file(std::string("copy_") + name);
        ShadeloomRun run = shadeloom("convert " + example(name) + " -o " + inQuotes(out));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fileText(out) == fileText(qxtest::examplePath(name))) << name;
    }
    const std::string file = scratch.file("cylinder.lwo");
    ASSERT_EQ(shadeloom("convert " + example("cylinder.obj") + " -o " + inQuotes(file)).exitCode, 0);
    ShadeloomRun pipe = shadeloom("convert - --input-format obj -o - --output-format lwo < " + example("cylinder.obj"));
    EXPECT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_TRUE(pipe.out == fileText(file));
    EXPECT_TRUE(contains(pipe.err, "26 polygons")) << "the summary belongs on standard error";

    ShadeloomRun nowhere = shadeloom("convert " + example("cylinder.obj"));
    EXPECT_EQ(nowhere.exitCode, 2);
    EXPECT_TRUE(contains(nowhere.err, "give -o (one object) or --output-dir (a batch)")) << nowhere.err;
}

// A batch converts each object in a process of its own; every info,
// warning and error line begins with its object, and a totals line ends it.
TEST(CliConvert, ABatchNamesTheObjectOfEveryLineAndEndsWithItsTotals) {
    qxtest::ScratchFolder scratch;
    std::filesystem::create_directory(scratch.file("out"));
    const std::string bare = scratch.file("bare_usemtl.obj"), flat = scratch.file("flat.obj"),
                      bad = scratch.file("bad.obj");
    qxtest::writeFileBytes(bare, "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl\nf 1 2 3\n");
    qxtest::writeFileBytes(flat, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\ns off\nf 1 2 3\nf 2 4 3\n");
    qxtest::writeFileBytes(bad, "v 0 0 0\nf 1 2 3\n");
    for (const char* command : {"convert", "run QX_UpdateVNorms"}) {
        SCOPED_TRACE(command);
        ShadeloomRun run = shadeloom(std::string(command) + " " + inQuotes(bare) + " " + inQuotes(flat) + " " +
                                     inQuotes(bad) + " " + example("cylinder.json") + " --output-format glb --jobs 2" +
                                     " --output-dir " + inQuotes(scratch.file("out")));
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(contains(run.err, bare + ": warning: " + bare + ":4: \"usemtl\" names no material")) << run.err;
        EXPECT_TRUE(contains(run.err, flat + ": info: " + flat + ": 2 faces are under \"s off\"")) << run.err;
        for (const char* kind : {"\ninfo: ", "\nwarning: ", "\nerror: "})
            EXPECT_FALSE(contains("\n" + run.err, kind)) << run.err;
        EXPECT_TRUE(contains(run.out, bad + ": failed with exit code 2, nothing saved")) << run.out;
        // The last line (Windows ends it in "\r\n").
        std::string out = run.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        EXPECT_EQ(out.substr(out.find_last_of('\n') + 1), "4 objects: 3 saved, 1 refused") << run.out;
    }
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"bad.obj", "bare_usemtl.obj", "flat.obj", "out"}));
}

}  // namespace
