// LWO2 objects through the real program: the commands change only the chunks
// holding what they change and give the normals the same object gets through
// JSON; hostile files are refused with the chunk and its offset; foreground
// layers, conversions and batches.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/lw_types.h"
#include "modeler/object_files.h"
#include "support/bin_dir.h"
#include "support/lwo_fixture.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::contains;
using qxtest::fileText;
using qxtest::IffData;
using qxtest::inQuotes;
using qxtest::LwoFile;
using qxtest::runShadeloom;

modeler::Object loadFile(const std::string& path) {
    modeler::Object object;
    std::string error;
    EXPECT_TRUE(modeler::loadObjectFile(path, {}, &object, &error)) << error;
    return object;
}


// Every value of the normal map, bit for bit.
bool sameNormals(const modeler::Object& a, const modeler::Object& b, std::string* why) {
    const modeler::VertexMap* ma = a.findVertexMap(kTypeNORM, "QX_VNormals");
    const modeler::VertexMap* mb = b.findVertexMap(kTypeNORM, "QX_VNormals");
    size_t na = ma ? ma->cornerValues.size() : 0, nb = mb ? mb->cornerValues.size() : 0;
    if (na != nb) {
        *why = std::to_string(na) + " corner values against " + std::to_string(nb);
        return false;
    }
    if (!ma) return true;
    for (const auto& [corner, value] : ma->cornerValues) {
        auto other = mb->cornerValues.find(corner);
        if (other == mb->cornerValues.end() || std::memcmp(value.data(), other->second.data(), sizeof value) != 0) {
            *why = "corner of point " + std::to_string(corner.point) + ", polygon " + std::to_string(corner.polygon);
            return false;
        }
    }
    return true;
}

class LwoCli : public ::testing::Test {
protected:
    void TearDown() override { folder.keepWhen(HasFailure()); }
    std::string file(const std::string& name) { return folder.file(name); }
    qxtest::ShadeloomRun run(const std::string& arguments) { return runShadeloom(arguments, "run"); }
    qxtest::ScratchFolder folder;
};

// Each command on an LWO file and on the same object as JSON: the LWO file
// changes only where the command's data lives, and both give the same normals.
TEST_F(LwoCli, CommandsChangeOnlyTheirChunksAndMatchTheJsonPath) {
    qxtest::writeFileBytes(file("cube.lwo"), qxtest::cubeLwoFixture());
    ASSERT_EQ(run("run QX_UpdateVNorms " + inQuotes(file("cube.lwo")) + " -o " + inQuotes(file("cube.json")) + " -q")
                  .exitCode, 0);
    // The JSON twin of the cube without normals: the update's map dropped.
    modeler::Object twin = loadFile(file("cube.lwo"));
    std::string error;
    twin.formatMemory.reset();
    ASSERT_TRUE(modeler::saveObjectFile(file("cube.json"), twin, {}, &error)) << error;

    struct Step {
        const char* command;
        const char* from;  // the step's input (name stem)
        const char* to;
        std::string extra;
        std::vector<std::string> changed;
    } steps[] = {
        {"QX_UpdateVNorms", "cube", "updated", "", {"+VMAD/NORM", "SURF"}},
        {"QX_EditSmGroups", "updated", "edited", " --events " + inQuotes("key 2; ok"), {"TAGS", "PTAG/SmGr"}},
        // The cube's faces meet beyond its smoothing angle: the same normals, the same bytes.
        {"QX_UpdateVNorms", "edited", "again", "", {}},
        {"QX_ClearVNorms", "again", "cleared", "", {"-VMAD"}},
        {"QX_ClearSurfVNorms", "again", "unnamed", "", {"SURF"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command + std::string(" on ") + step.from);
        for (const char* extension : {".lwo", ".json"}) {
            std::string in = file(step.from + std::string(extension)), out = file(step.to + std::string(extension));
            qxtest::ShadeloomRun result =
                run("run " + std::string(step.command) + " " + inQuotes(in) + step.extra + " -o " + inQuotes(out));
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
        std::string before = fileText(file(step.from + std::string(".lwo")));
        std::string after = fileText(file(step.to + std::string(".lwo")));
        EXPECT_EQ(qxtest::changedLwoChunks(before, after), step.changed);
        std::string why;
        EXPECT_TRUE(sameNormals(loadFile(file(step.to + std::string(".lwo"))), loadFile(file(step.to + std::string(".json"))),
                                &why))
            << why;
    }
    EXPECT_TRUE(loadFile(file("again.lwo")).findVertexMap(kTypeNORM, "QX_VNormals")->cornerValues.size() == 24);
}

TEST_F(LwoCli, HostileFilesAreRefusedNamingTheChunkAndNothingIsWritten) {
    const std::string good = qxtest::cubeLwoFixture();
    auto withChunk = [](const char* id, const IffData& data) {
        LwoFile f;
        f.chunk("TAGS", IffData().s0("Body"));
        f.chunk("LAYR", IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
        f.chunk("PNTS", IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
        f.chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
        f.chunk(id, data);
        return f.bytes();
    };
    const std::string last = std::to_string(withChunk("ZZZZ", IffData()).size() - 8) + ": ";
    std::string lwo3 = good, lxob = good, lwob = good, oversized = good, truncated = good.substr(0, good.size() - 20);
    lwob.replace(8, 4, "LWOB");
    lwo3.replace(8, 4, "LWO3");
    lxob.replace(8, 4, "LXOB");
    oversized[12 + 4] = '\x7F';  // the TAGS chunk's size
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"no IFF FORM", "OBJECT FILE of text\n", "no IFF FORM chunk at byte 0"},
        {"LWOB", lwob, "is an LWOB file"},
        {"LWO3", lwo3, "is an LWO3 file"},
        {"LXOB", lxob, "is an LXOB file"},
        {"a truncated chunk", truncated, "SURF at byte " + std::to_string(good.rfind("SURF")) + ": truncated"},
        {"a size past its parent", oversized, "TAGS at byte 12: its size"},
        {"a FORM too small for its type", std::string("FORM\0\0\0\0LWO2", 12), "FORM at byte 0: its size 0"},
        {"a polygon's point past the layer's", withChunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(7)),
         "POLS at byte " + last + "polygon 0 names point 7"},
        {"a polygon index past its POLS", withChunk("PTAG", IffData().id("SURF").vx(1).u2(0)),
         "PTAG at byte " + last + "polygon 1 is past the 1 polygons"},
        {"a tag index past TAGS", withChunk("PTAG", IffData().id("SmGr").vx(0).u2(1)), "PTAG at byte " + last + "tag 1 is past"},
        {"a map's point past the layer's", withChunk("VMAP", IffData().id("TXUV").u2(2).s0("UV").vx(3).f4(0).f4(0)),
         "VMAP at byte " + last + "point 3 is past"},
        {"a corner map's polygon past its POLS",
         withChunk("VMAD", IffData().id("TXUV").u2(2).s0("UV").vx(0).vx(4).f4(0).f4(0)), "VMAD at byte " + last + "polygon 4"},
        {"map dimension 0", withChunk("VMAP", IffData().id("TXUV").u2(0).s0("UV")), "VMAP at byte " + last + "map dimension 0"},
        {"map dimension 5", withChunk("VMAP", IffData().id("TXUV").u2(5).s0("UV")), "VMAP at byte " + last + "map dimension 5"},
        {"more vertices than the count allows", withChunk("POLS", IffData().id("FACE").u2(1023).vx(0).vx(1)),
         "POLS at byte " + last + "polygon 0 has more vertices (1023)"},
        {"a huge vertex count in a small file", withChunk("POLS", IffData().id("FACE").u2(0xFFFF)),
         "more vertices"},
        {"polygons of no vertices", withChunk("POLS", IffData().id("FACE").u2(0).u2(0).u2(0)),
         "POLS at byte " + last + "polygon 0 has no vertices"},
        {"a surface's sub-chunk past the SURF",
         withChunk("SURF", IffData().s0("Body").s0("").id("SMAN").u2(400).f4(1)), "SURF at byte " + last + "sub-chunk SMAN"},
    };
    const std::string previous = "an earlier result\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::writeFileBytes(file("hostile.lwo"), c.bytes);
        qxtest::writeFileBytes(file("out.lwo"), previous);
        qxtest::ShadeloomRun result =
            run("run QX_UpdateVNorms " + inQuotes(file("hostile.lwo")) + " -o " + inQuotes(file("out.lwo")));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_EQ(fileText(file("out.lwo")), previous);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"hostile.lwo", "out.lwo"})) << "no other file";
    }
}

TEST_F(LwoCli, LayersChooseTheForegroundAndTheOthersStayAsTheyWere) {
    modeler::Object object = qxtest::ObjectBuilder()
                                 .surface("Skin", 60)
                                 .layer("one")
                                 .cube(1, "Skin")
                                 .layer("two")
                                 .cube(2, "Skin")
                                 .build();
    object.layers[0].number = 4;
    object.layers[1].number = 7;
    std::string error;
    ASSERT_TRUE(modeler::saveObjectFile(file("two.lwo"), object, {}, &error)) << error;
    qxtest::ShadeloomRun result =
        run("run QX_UpdateVNorms " + inQuotes(file("two.lwo")) + " --layers 7 -o " + inQuotes(file("seven.lwo")));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> changed = qxtest::changedLwoChunks(fileText(file("two.lwo")), fileText(file("seven.lwo")));
    EXPECT_EQ(changed, (std::vector<std::string>{"+VMAD/NORM", "SURF"}));
    modeler::Object seven = loadFile(file("seven.lwo"));
    for (const auto& [corner, value] : seven.findVertexMap(kTypeNORM, "QX_VNormals")->cornerValues)
        EXPECT_EQ(corner.layer, 1u);

    result = run("run QX_UpdateVNorms " + inQuotes(file("two.lwo")) + " --layers 4,5 -o " + inQuotes(file("x.lwo")));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(contains(result.err, "no layer 5 (it has: 4, 7)")) << result.err;
    result = run("run QX_UpdateVNorms " + inQuotes(file("two.lwo")) + " --layers 4,x -o " + inQuotes(file("x.lwo")));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(file("x.lwo")));
}

TEST_F(LwoCli, ConversionsBatchesAndPipes) {
    qxtest::writeFileBytes(file("cube.lwo"), qxtest::cubeLwoFixture());
    for (const char* to : {"obj", "json", "gltf", "glb"}) {
        SCOPED_TRACE(to);
        qxtest::ShadeloomRun result = run("run QX_UpdateVNorms " + inQuotes(file("cube.lwo")) + " -o " +
                                          inQuotes(file(std::string("from_lwo.") + to)));
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    qxtest::ShadeloomRun render = run("render " + inQuotes(file("cube.lwo")) + " -o " + inQuotes(file("cube.png")));
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_TRUE(std::filesystem::exists(file("cube.png")));
    for (const char* from : {"obj", "json"}) {
        SCOPED_TRACE(from);
        std::string lwo = file(std::string("from_") + from + ".lwo");
        qxtest::ShadeloomRun result =
            run("run QX_ClearSurfVNorms " + inQuotes(file(std::string("from_lwo.") + from)) + " -o " + inQuotes(lwo));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        modeler::Object back = loadFile(lwo);
        EXPECT_EQ(back.polygonCount(), 6u);
        EXPECT_EQ(back.layers[0].polygons[0].tags.at(kTypeSmGr), "0:1");
    }
    // A folder of LWO files updated into another; JSON files saved as LWO.
    std::filesystem::create_directories(file("in"));
    std::filesystem::create_directories(file("out"));
    qxtest::writeFileBytes(file("in/cube.lwo"), qxtest::cubeLwoFixture());
    qxtest::writeFileBytes(file("in/second.lwo"), fileText(file("from_json.lwo")));
    qxtest::ShadeloomRun batch = run("run QX_UpdateVNorms " + inQuotes(file("in/cube.lwo")) + " " +
                                     inQuotes(file("in/second.lwo")) + " " + inQuotes(file("from_lwo.json")) +
                                     " --output-dir " + inQuotes(file("out")) + " --output-format lwo");
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    for (const char* name : {"out/cube.lwo", "out/second.lwo", "out/from_lwo.lwo"}) {
        SCOPED_TRACE(name);
        modeler::Object updated = loadFile(file(name));
        const modeler::VertexMap* normals = updated.findVertexMap(kTypeNORM, "QX_VNormals");
        ASSERT_TRUE(normals);
        EXPECT_EQ(normals->cornerValues.size(), 24u);
    }
#ifndef _WIN32
    // Through a pipe, the same bytes as through files.
    int code = qxtest::shellExitCode(inQuotes(qxtest::shadeloomPath()) +
                                     " run QX_UpdateVNorms - --input-format lwo -o - --output-format lwo -q < " +
                                     inQuotes(file("in/cube.lwo")) + " > " + inQuotes(file("piped.lwo")) + " 2>/dev/null");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fileText(file("piped.lwo")) == fileText(file("out/cube.lwo")));
#endif
}

}  // namespace
