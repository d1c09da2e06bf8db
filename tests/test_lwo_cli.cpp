// LWO2 objects through the real program: the commands change only the chunks
// holding what they change and give the normals the same object gets through
// JSON; hostile files are refused with the chunk and its offset; foreground
// layers, conversions and batches.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <filesystem>
#include <set>

#include "host/lw_types.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/object_files.h"
#include "modeler/object/corner_values.h"
#include "support/bin_dir.h"
#include "support/gltf_checks.h"
#include "support/gltf_reader.h"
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

// The points follow the corner numbering mappedCube uses: bit 0 of the index picks x, bit 1 y and
// bit 2 z. The order of the quads matters to the tests below: polygon 2 (points 0, 1, 5, 4, the y
// = -1 side) carries the corner UVs, and polygon 5 (the x = -1 side) is the one left without a
// surface tag.
constexpr std::array<std::array<uint32_t, 4>, 6> kCubeQuads = {
    {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}}};

// A failed load is recorded with EXPECT, since an ASSERT cannot be used in a function that returns
// a value. The caller then goes on with whatever the object holds.
modeler::Object loadFile(const std::string& path) {
    modeler::Object object;
    std::string error;
    EXPECT_TRUE(modeler::loadObjectFile(path, {}, &object, &error)) << error;
    return object;
}


// Every value of the normal map, bit for bit.
bool sameNormals(const modeler::Object& a, const modeler::Object& b, std::string* why) {
    // Compares the corner values alone; point values of the map are not looked at. On a difference
    // `why` gets the counts or the first corner that differs, and on success it is left untouched.
    const modeler::VertexMap* ma = a.findVertexMap(kTypeNORM, "QX_VNormals");
    const modeler::VertexMap* mb = b.findVertexMap(kTypeNORM, "QX_VNormals");
    // A missing map counts as one with no corners, so a file without the map equals a file whose
    // map is empty.
    size_t na = ma ? ma->cornerValues.size() : 0, nb = mb ? mb->cornerValues.size() : 0;
    if (na != nb) {
        *why = std::to_string(na) + " corner values against " + std::to_string(nb);
        return false;
    }
    // The counts are equal here. If `ma` is there and `mb` is not, both counts are 0 and the loop
    // below does not run, so `mb` is not dereferenced as null.
    if (!ma) return true;
    // One direction is enough: with equal counts, finding each corner of `a` in `b` leaves no
    // extra corner in `b`.
    for (const auto& [corner, value] : ma->cornerValues) {
        auto other = mb->cornerValues.find(corner);
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, while a NaN
        // with the same bits matches.
        if (other == mb->cornerValues.end() || std::memcmp(value.data(), other->second.data(), sizeof value) != 0) {
            *why = "corner of point " + std::to_string(corner.point) + ", polygon " + std::to_string(corner.polygon);
            return false;
        }
    }
    return true;
}

// Shared ground for the tests: gtest makes a new fixture object for each test, so each works in
// its own scratch folder and runs the real program on files there.
class LwoCli : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so the folder learns of a failure,
    // fatal or not, while it still exists.
    void TearDown() override { folder.keepWhen(HasFailure()); }
    std::string file(const std::string& name) { return folder.file(name); }
    qxtest::ShadeloomRun run(const std::string& arguments) { return runShadeloom(arguments, "run"); }
    qxtest::ScratchFolder folder;
};

// Each command on an LWO file and on the same object as JSON: the LWO file
// changes only where the command's data lives, and both give the same normals.
TEST_F(LwoCli, CommandsChangeOnlyTheirChunksAndMatchTheJsonPath) {
    // Runs a chain of commands twice, once over .lwo files and once over .json files, and checks
    // after each step which chunks of the LWO file differ and whether both chains hold the same
    // normals.
    qxtest::writeFileBytes(file("cube.lwo"), qxtest::cubeLwoFixture());
    ASSERT_EQ(run("run QX_UpdateVNorms " + inQuotes(file("cube.lwo")) + " -o " + inQuotes(file("cube.json")) + " -q")
                  .exitCode, 0);
    // The JSON twin of the cube without normals: the update's map dropped.
    modeler::Object twin = loadFile(file("cube.lwo"));
    std::string error;
    twin.formatMemory.reset();
    // Replaces the cube.json written by the run above, so that both chains start from the object
    // read from cube.lwo.
    ASSERT_TRUE(modeler::saveObjectFile(file("cube.json"), twin, {}, &error)) << error;

    // The steps form a chain through their file stems: cube, updated, edited, again. The last two
    // steps both start from "again", so one clears the values and the other the surface's naming
    // of the map. A step must stand after the one that writes its input.
    struct Step {
        const char* command;
        const char* from;  // the step's input (name stem)
        const char* to;
        std::string extra;
        // The exact list changedLwoChunks must return, in its order; an empty list means that no
        // chunk may differ.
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
        // Both files of a step must exist before the comparison, and later steps read them, so a
        // failed run ends the whole test.
        for (const char* extension : {".lwo", ".json"}) {
            std::string in = file(step.from + std::string(extension)), out = file(step.to + std::string(extension));
            qxtest::ShadeloomRun result =
                run("run " + std::string(step.command) + " " + inQuotes(in) + step.extra + " -o " + inQuotes(out));
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
        // The chunk comparison concerns the LWO files; the JSON output serves the comparison of
        // normals below.
        std::string before = fileText(file(step.from + std::string(".lwo")));
        std::string after = fileText(file(step.to + std::string(".lwo")));
        EXPECT_EQ(qxtest::changedLwoChunks(before, after), step.changed);
        std::string why;
        // When a step has removed the map from both files this compares nothing with nothing and
        // passes, so there the list of changed chunks is the check that counts.
        EXPECT_TRUE(sameNormals(loadFile(file(step.to + std::string(".lwo"))), loadFile(file(step.to + std::string(".json"))),
                                &why))
            << why;
    }
    // Six quads of four corners give 24 values, one for each corner of each face. This guards the
    // comparisons above against passing on empty maps.
    EXPECT_TRUE(loadFile(file("again.lwo")).findVertexMap(kTypeNORM, "QX_VNormals")->cornerValues.size() == 24);
}

// Each case is one damaged file. The program must exit with 2, name the chunk and byte offset or
// the file kind in its message, and leave both the existing output and the folder as they were.
TEST_F(LwoCli, HostileFilesAreRefusedNamingTheChunkAndNothingIsWritten) {
    const std::string good = qxtest::cubeLwoFixture();
    // Builds a small file and puts the chunk under test at its end. What comes before sets the
    // limits the cases overstep: one tag (index 0), three points (0 to 2) and one triangle
    // (polygon 0). So point 3, polygon 1 and tag 1 are each the first index out of range.
    auto withChunk = [](const char* id, const IffData& data) {
        LwoFile f;
        f.chunk("TAGS", IffData().s0("Body"));
        f.chunk("LAYR", IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0(""));
        f.chunk("PNTS", IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0));
        f.chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
        f.chunk(id, data);
        return f.bytes();
    };
    // An empty chunk is just its 8-byte header, 4 for the id and 4 for the size, so the file's
    // length less 8 is where the added chunk starts. The bytes before it are the same in each
    // case, so one offset serves them all: a 124-byte file would give 116.
    const std::string last = std::to_string(withChunk("ZZZZ", IffData()).size() - 8) + ": ";
    std::string lwo3 = good, lxob = good, lwob = good, oversized = good, truncated = good.substr(0, good.size() - 20);
    // Bytes 8 to 11 of an IFF file hold the form type, after "FORM" and its 4-byte size. Each
    // replacement has the same length, so offsets and sizes stay valid and the type alone is what
    // gets refused.
    lwob.replace(8, 4, "LWOB");
    lwo3.replace(8, 4, "LWO3");
    lxob.replace(8, 4, "LXOB");
    // The first chunk starts at byte 12 and its size follows the 4-byte id. IFF sizes are
    // big-endian, so this sets the highest byte and the size becomes at least 0x7F000000, whatever
    // the other three bytes hold.
    oversized[12 + 4] = '\x7F';  // the TAGS chunk's size
    struct Case {
        const char* what;
        std::string bytes;
        // Looked for anywhere in the program's error output, so a case may give just the part that
        // matters.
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
    // The output file already exists with known text, so a refused run that emptied or replaced it
    // would be noticed.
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
        // Comparing the full list of names also catches a temporary file that a refused run left
        // behind.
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
    // Layer numbers that differ from the indices 0 and 1 show that --layers takes the number
    // written in the file, not the position in the list.
    object.layers[0].number = 4;
    object.layers[1].number = 7;
    std::string error;
    ASSERT_TRUE(modeler::saveObjectFile(file("two.lwo"), object, {}, &error)) << error;
    qxtest::ShadeloomRun result =
        run("run QX_UpdateVNorms " + inQuotes(file("two.lwo")) + " --layers 7 -o " + inQuotes(file("seven.lwo")));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> changed = qxtest::changedLwoChunks(fileText(file("two.lwo")), fileText(file("seven.lwo")));
    // One normal map chunk is added although there are two layers, since layer 4 stays in the
    // background.
    EXPECT_EQ(changed, (std::vector<std::string>{"+VMAD/NORM", "SURF"}));
    modeler::Object seven = loadFile(file("seven.lwo"));
    // corner.layer is the index into the object's layers: number 7 was given to index 1.
    for (const auto& [corner, value] : seven.findVertexMap(kTypeNORM, "QX_VNormals")->cornerValues)
        EXPECT_EQ(corner.layer, 1u);

    // Layer 4 exists and 5 does not; one unknown number is enough to refuse the whole list.
    result = run("run QX_UpdateVNorms " + inQuotes(file("two.lwo")) + " --layers 4,5 -o " + inQuotes(file("x.lwo")));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(contains(result.err, "no layer 5 (it has: 4, 7)")) << result.err;
    result = run("run QX_UpdateVNorms " + inQuotes(file("two.lwo")) + " --layers 4,x -o " + inQuotes(file("x.lwo")));
    EXPECT_EQ(result.exitCode, 2);
    // Both refused runs above name x.lwo as their output, so this one check covers them both.
    EXPECT_FALSE(std::filesystem::exists(file("x.lwo")));
}

TEST_F(LwoCli, ConversionsBatchesAndPipes) {
    qxtest::writeFileBytes(file("cube.lwo"), qxtest::cubeLwoFixture());
    // The obj and json results are read again further down, so this loop has to come first.
    for (const char* to : {"obj", "json", "gltf", "glb"}) {
        SCOPED_TRACE(to);
        qxtest::ShadeloomRun result = run("run QX_UpdateVNorms " + inQuotes(file("cube.lwo")) + " -o " +
                                          inQuotes(file(std::string("from_lwo.") + to)));
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    qxtest::ShadeloomRun render = run("render " + inQuotes(file("cube.lwo")) + " -o " + inQuotes(file("cube.png")));
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_TRUE(std::filesystem::exists(file("cube.png")));
    // The way back: what was written from LWO is saved as LWO again, and the six quads and the
    // smoothing group tag of polygon 0 must have survived either format.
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
    // The second input is the file the loop above wrote from JSON, so that loop must have run
    // before the batch.
    qxtest::writeFileBytes(file("in/second.lwo"), fileText(file("from_json.lwo")));
    // Two LWO inputs and a JSON one in a single run. Each output takes its input's stem and the
    // extension of the output format, so from_lwo.json becomes out/from_lwo.lwo.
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
    // The batch updated the same in/cube.lwo with the same command, so its result is what the
    // piped bytes are held against.
    EXPECT_TRUE(fileText(file("piped.lwo")) == fileText(file("out/cube.lwo")));
#endif
}

// A cube with a UV map of point and corner values, a weight map, a colour map
// with alpha, and one polygon without a SURF tag (the host's default surface).
std::string mappedCube() {
    LwoFile f;
    f.chunk("TAGS", IffData().s0("Body"));
    f.chunk("LAYR", IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0("cube"));
    IffData points;
    // The bits of the index give the position: point 5 is binary 101, so x = 1, y = -1, z = 1.
    for (int p = 0; p < 8; ++p) points.f4(p & 1 ? 1.f : -1.f).f4(p & 2 ? 1.f : -1.f).f4(p & 4 ? 1.f : -1.f);
    f.chunk("PNTS", points);
    IffData uv;
    uv.id("TXUV").u2(2).s0("UV");
    // The steps are powers of two, so the values are exact in a float and can be compared with ==.
    // Point 4 gets u = 0.5 and v = 0.75.
    for (uint16_t p = 0; p < 8; ++p) uv.vx(p).f4(p * 0.125f).f4(1 - p * 0.0625f);
    f.chunk("VMAP", uv);
    // Point 2 alone has a weight and, in the next map, point 0 alone a colour, so the test can
    // tell which vertices must differ from the defaults.
    f.chunk("VMAP", IffData().id("WGHT").u2(1).s0("Weight").vx(2).f4(0.5f));
    f.chunk("VMAP", IffData().id("RGBA").u2(4).s0("Paint").vx(0).f4(1).f4(0).f4(0).f4(1));
    IffData faces;
    faces.id("FACE");
    for (const auto& quad : kCubeQuads) {
        faces.u2(4);
        for (uint32_t point : quad) faces.vx(point);
    }
    f.chunk("POLS", faces);
    // Pairs of polygon and tag index: polygons 0 to 4 get tag 0, "Body", and polygon 5 is left out
    // on purpose.
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(0).vx(1).u2(0).vx(2).u2(0).vx(3).u2(0).vx(4).u2(0));
    // Each entry is a point, a polygon and two values. Points 0 and 1 get their own UV in polygon
    // 2 and keep their point values in the other polygons.
    f.chunk("VMAD", IffData().id("TXUV").u2(2).s0("UV").vx(0).vx(2).f4(0.9f).f4(0.05f).vx(1).vx(2).f4(0.95f).f4(0.15f));
    return f.bytes();
}

// The UV of a corner as mappedCube gives it: its own, else its point's.
std::array<float, 2> mappedCubeUv(uint32_t point, uint32_t polygon) {
    // These two corners repeat the VMAD values of mappedCube and must be changed along with them.
    // Point 0 gives (0.9, 0.05) in polygon 2, but (0, 1) in polygons 0 and 5.
    if (polygon == 2 && point == 0) return {0.9f, 0.05f};
    if (polygon == 2 && point == 1) return {0.95f, 0.15f};
    return {point * 0.125f, 1 - point * 0.0625f};
}

// Every corner of the object read back has mappedCube's UV in `map`.
void expectCubeUvs(const modeler::Object& object, const modeler::VertexMap* map) {
    // A failed ASSERT ends this helper but not the test that called it, so the caller's next
    // checks still run.
    ASSERT_TRUE(map);
    ASSERT_EQ(object.layers[0].polygons.size(), 6u);
    for (uint32_t p = 0; p < 6; ++p)
        for (uint32_t point : object.layers[0].polygons[p].points) {
            const modeler::Float3* value = modeler::cornerValue(*map, 0, point, p);
            ASSERT_TRUE(value) << "point " << point << " of polygon " << p;
            std::array<float, 2> expected = mappedCubeUv(point, p);
            EXPECT_EQ((*value)[0], expected[0]) << "point " << point << " of polygon " << p;
            EXPECT_EQ((*value)[1], expected[1]) << "point " << point << " of polygon " << p;
        }
}

// Each output format carries what it holds of the maps and the default
// surface, and its notes name what it leaves out.
TEST_F(LwoCli, ConversionsCarryTheMapsTheirFormatHoldsAndNameTheRest) {
    qxtest::writeFileBytes(file("mapped.lwo"), mappedCube());
    const modeler::Object source = loadFile(file("mapped.lwo"));
    struct Case {
        // Texts that must appear in the program's error output, and texts that must not.
        const char* to;
        std::vector<std::string> notes, notNoted;
    };
    const std::string paint = "RGBA map \"Paint\"";
    // The obj case also supplies mapped_out.obj, which the round trip after the loop reads.
    const Case cases[] = {
        {"obj", {"OBJ leaves out what it cannot hold: WGHT map \"Weight\", " + paint}, {"TXUV"}},
        {"json", {"JSON leaves out what it cannot hold: " + paint}, {"WGHT", "TXUV"}},
        {"gltf", {}, {"TXUV", "leaves out"}},
        {"glb", {}, {"TXUV", "leaves out"}},
        {"lwo", {}, {"leaves out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string out = file(std::string("mapped_out.") + c.to);
        qxtest::ShadeloomRun result = run("run QX_UpdateVNorms " + inQuotes(file("mapped.lwo")) + " -o " + inQuotes(out));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const std::string& note : c.notes) EXPECT_TRUE(contains(result.err, note)) << result.err;
        for (const std::string& absent : c.notNoted) EXPECT_FALSE(contains(result.err, absent)) << result.err;
        const std::string to = c.to;
        if (to == "gltf" || to == "glb") {
            qxtest::GltfFile gltf;
            std::string error;
            ASSERT_TRUE(qxtest::readGltf(fileText(out), &gltf, &error)) << error;
            if (to == "glb" && qxtest::gltfpackAvailable()) {
                EXPECT_EQ(qxtest::gltfpackProblems(out), "");
            }
            // Sets of position and UV make the comparison independent of vertex order and of how
            // corners are shared. The 24 corners come down to 10 entries: one for each of the 8
            // points, and one more each for points 0 and 1 with their own UV in polygon 2.
            std::set<std::array<float, 5>> expected, saved;
            std::set<std::string> materials;
            for (uint32_t p = 0; p < 6; ++p)
                for (uint32_t point : source.layers[0].polygons[p].points) {
                    const modeler::Vec3& at = source.layers[0].points[point].position;
                    std::array<float, 2> uv = mappedCubeUv(point, p);
                    // glTF counts v from the top of the image, so it is turned around: point 4's
                    // 0.75 becomes 0.25.
                    expected.insert({float(at.x), float(at.y), float(at.z), uv[0], 1.0f - uv[1]});
                }
            for (const qxtest::GltfPrimitive& primitive : gltf.primitives) {
                materials.insert(primitive.material);
                ASSERT_EQ(primitive.uvs.size(), primitive.positions.size()) << "no TEXCOORD_0";
                // The weight and the RGBA colour reach every vertex: point 2's
                // weight, point 0's red, and none and white elsewhere.
                const std::vector<float>& weights = primitive.attributes.at("_WEIGHT_WEIGHT");
                const std::vector<float>& colours = primitive.attributes.at("COLOR_0");
                ASSERT_EQ(weights.size(), primitive.positions.size());
                ASSERT_EQ(colours.size(), 4 * primitive.positions.size());
                for (size_t v = 0; v < primitive.positions.size(); ++v) {
                    const auto& at = primitive.positions[v];
                    // The points are recognised by position, since a writer may split or reorder
                    // vertices. Index 2 is binary 010, so only y is positive; index 0 has all
                    // three negative.
                    const bool point2 = at[0] == -1 && at[1] == 1 && at[2] == -1;
                    const bool point0 = at[0] == -1 && at[1] == -1 && at[2] == -1;
                    EXPECT_EQ(weights[v], point2 ? 0.5f : 0.0f);
                    // COLOR_0 is a flat list of four floats per vertex, so vertex v holds elements
                    // 4v to 4v + 3.
                    const std::vector<float> colour(colours.begin() + ptrdiff_t(4 * v), colours.begin() + ptrdiff_t(4 * v + 4));
                    const std::vector<float> expectedColour = point0 ? std::vector<float>{1, 0, 0, 1}
                                                                     : std::vector<float>{1, 1, 1, 1};
                    EXPECT_EQ(colour, expectedColour);
                }
                // Goes through the indices, so a vertex that no triangle uses does not count as
                // saved.
                for (uint32_t v : primitive.indices) {
                    const auto& at = primitive.positions[v];
                    saved.insert({at[0], at[1], at[2], primitive.uvs[v][0], primitive.uvs[v][1]});
                }
            }
            EXPECT_EQ(saved, expected);
            // Polygon 5 has no surface of its own and must turn up under the material name
            // "Default".
            EXPECT_EQ(materials, (std::set<std::string>{"Body", "Default"}));
            continue;
        }
        modeler::Object back = loadFile(out);
        if (to == "obj") {
            // OBJ has no names for its texture coordinates, so the map comes back under the
            // reader's fixed name instead of "UV".
            expectCubeUvs(back, back.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap));
            EXPECT_EQ(back.layers[0].polygons[5].surface, "Default");
            EXPECT_EQ(back.layers[0].polygons[0].surface, "Body");
            EXPECT_FALSE(contains(fileText(out), "usemtl \n")) << fileText(out);
            continue;
        }
        expectCubeUvs(back, back.findVertexMap(modeler::kTypeTXUV, "UV"));
        EXPECT_EQ(back.findVertexMap(modeler::kTypeTXUV, "UV")->dimension, 2);
        const modeler::VertexMap* weight = back.findVertexMap(makeTypeId('W', 'G', 'H', 'T'), "Weight");
        ASSERT_TRUE(weight);
        EXPECT_EQ(weight->dimension, 1);
        // The key is layer 0, point 2. A map of dimension 1 fills the first of the three floats
        // and the other two stay 0.
        EXPECT_EQ(weight->pointValues.at({0, 2}), (modeler::Float3{0.5f, 0, 0}));
        // JSON and LWO can express a polygon without a surface, so the name stays empty here,
        // unlike the "Default" that OBJ gives.
        EXPECT_EQ(back.layers[0].polygons[5].surface, "");
        // mappedCube has no SURF chunk, so the surface shows up as an added one, "+SURF", and not
        // as a changed "SURF".
        if (to == "lwo") {
            // The command changed the normals and named the surface's map
            // only: every other chunk stays.
            for (const std::string& changed : qxtest::changedLwoChunks(mappedCube(), fileText(out)))
                EXPECT_TRUE(changed == "+VMAD/NORM" || changed == "+SURF") << changed;
        }
    }

    // OBJ back to LWO: the texture coordinates as a UV map of two values the
    // host reads, the default surface as OBJ's, and the same OBJ once more.
    const std::string lwo = file("from_obj.lwo"), obj = file("again.obj");
    ASSERT_EQ(run("run QX_ClearSurfVNorms " + inQuotes(file("mapped_out.obj")) + " -o " + inQuotes(lwo) + " -q").exitCode, 0);
    // Collects the id and dimension of each UV chunk. The 8-byte header and the 4-byte map type
    // come first, so the 2-byte dimension sits at bytes 12 and 13, and byte 13 is its low half.
    std::string uvChunks;
    for (const qxtest::LwoChunk& chunk : qxtest::lwoChunks(fileText(lwo)))
        if (chunk.subtype == "TXUV") uvChunks += chunk.id + "/" + std::to_string(uint8_t(chunk.bytes[13])) + " ";
    // Point values go in a VMAP and the corners that differ in a VMAD after it, both with two
    // values per entry.
    EXPECT_EQ(uvChunks, "VMAP/2 VMAD/2 ");
    modeler::Object fromObj = loadFile(lwo);
    expectCubeUvs(fromObj, fromObj.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap));
    EXPECT_EQ(fromObj.layers[0].polygons[5].surface, "Default");
    ASSERT_EQ(run("run QX_ClearSurfVNorms " + inQuotes(lwo) + " -o " + inQuotes(obj) + " -q").exitCode, 0);
    // Byte equality shows that the trip from OBJ through LWO and back loses and reorders nothing
    // that OBJ holds.
    EXPECT_EQ(fileText(obj), fileText(file("mapped_out.obj")));
}

}  // namespace
