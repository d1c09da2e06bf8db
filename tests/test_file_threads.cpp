// Object files read and written on 1, 3 and 8 threads, with chunks (and the
// OBJ reader's blocks) a few bytes long so that their ends fall everywhere:
// inside lines, between a carriage return and its line feed, after a
// continuing backslash, inside a multi-byte UTF-8 character. Whatever the
// threads and chunks, a file gives the object, the bytes saved, the notes
// and the refusal (the first fault in the file) it gives on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/lw_types.h"
#include "modeler/formats/json/json_fast_read.h"
#include "modeler/formats/json/json_io.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/object_files.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/shared_names.h"
#include "support/lwo_fixture.h"
#include "support/object_builder.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Setting {
    unsigned threads;
    size_t chunkBytes;  // 0: the format's own
};

// The first is the reference the others must match.
constexpr Setting kSettings[] = {{1, 0}, {3, 1}, {8, 0}, {8, 7}};

// What reading a file gives, and its every save.
struct Outcome {
    bool loaded = false;
    std::string error;
    std::vector<std::string> notes;
    std::vector<std::string> saved;  // per format that saves, its bytes or its refusal

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::vector<std::string> noteTexts(const std::vector<modeler::FileNote>& notes) {
    std::vector<std::string> texts;
    for (const modeler::FileNote& note : notes) texts.push_back((note.warning ? "warning: " : "") + note.text);
    return texts;
}

// From the file itself, or (`fromBytes`) from its bytes in memory, as
// standard input is read.
void readAndSave(const std::string& path, const Setting& setting, bool fromBytes, const qxtest::ScratchFolder& folder,
                 Outcome& outcome) {
    std::vector<modeler::FileNote> notes;
    modeler::ObjectFileOptions options;
    options.threads = setting.threads;
    options.chunkBytes = setting.chunkBytes;
    options.notes = &notes;
    modeler::Object object;
    if (fromBytes) {
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(path);
        outcome.loaded = modeler::loadObjectFromBytes(path, qxtest::fileText(path), format->extension, options, &object,
                                                      &outcome.error);
    } else {
        outcome.loaded = modeler::loadObjectFile(path, options, &object, &outcome.error);
    }
    if (outcome.loaded)
        for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats()) {
            if (!format.save) continue;
            // Through a stream: an atomic save's flush to the disk would
            // take most of the test's time.
            std::string saved = folder.file(std::string("saved") + format.extension), error;
            std::FILE* stream = std::fopen(saved.c_str(), "wb");
            ASSERT_NE(stream, nullptr) << saved;
            bool written = modeler::writeObjectToStream(stream, format.extension, object, options, &error);
            std::fclose(stream);
            outcome.saved.push_back(written ? qxtest::fileText(saved) : "refused: " + error);
        }
    outcome.notes = noteTexts(notes);
}

void expectSameEverywhere(const std::string& path, const qxtest::ScratchFolder& folder) {
    // Only the OBJ reader reads a file otherwise than bytes in memory, in
    // blocks. (The JSON reader maps it, which takes the very steps it takes
    // on bytes, only giving back the pages it has read.)
    const bool obj = path.size() > 4 && path.substr(path.size() - 4) == ".obj";
    for (bool fromBytes : {false, true}) {
        if (fromBytes && !obj) continue;
        Outcome reference;
        readAndSave(path, kSettings[0], fromBytes, folder, reference);
        for (const Setting& setting : kSettings) {
            SCOPED_TRACE(path + ": " + std::to_string(setting.threads) + " threads, chunks of " +
                         std::to_string(setting.chunkBytes) + (fromBytes ? " bytes, from memory" : " bytes"));
            Outcome outcome;
            readAndSave(path, setting, fromBytes, folder, outcome);
            EXPECT_EQ(outcome.loaded, reference.loaded);
            EXPECT_EQ(outcome.error, reference.error);
            EXPECT_EQ(outcome.notes, reference.notes);
            EXPECT_TRUE(outcome.saved == reference.saved) << "the saved bytes differ";
        }
    }
}

// An OBJ file of every kind of line the reader takes apart, the plain ones
// among them in long runs: state lines, comments with UTF-8 text, kept `l`
// and `p` lines, point colours, continued statements, CRLF and lone
// carriage-return line ends, negative indices, faces of every corner form,
// smoothing numbers past 32.
std::string madeUpObj(int rows) {
    std::string text = "\xEF\xBB\xBF# made up for the thread tests: \xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\nmtllib a.mtl\n";
    const int side = 12;
    int points = 0, textures = 0, normals = 0;
    for (int row = 0; row < rows; ++row) {
        const int first = points + 1;
        for (int i = 0; i < side; ++i) {
            const std::string x = std::to_string(i), y = std::to_string(row), z = std::to_string((i * row) % 7) + ".25";
            switch ((i + row) % 9) {
            case 0: text += "v " + x + " " + y + " " + z + " 0.5 0.25 1\n"; break;        // a colour
            case 1: text += "v " + x + " " + y + " \\\n " + z + "\n"; break;             // continued
            case 2: text += "v " + x + " " + y + " " + z + "\r\n"; break;                 // CRLF
            case 3: text += "v\t" + x + "\t" + y + " " + z + "  # \xC3\xA9t\xC3\xA9\n"; break;
            case 4: text += "v " + x + " " + y + " " + z + "\r"; break;                   // old Macintosh end
            default: text += "v " + x + " " + y + " " + z + "\n"; break;
            }
            text += "vt 0." + std::to_string(i) + " 0." + std::to_string(row % 10) + ((i % 4) ? "\n" : " 0.5\n");
            text += "vn 0 0." + std::to_string(i % 10) + " 1\n";
            ++points, ++textures, ++normals;
        }
        if (row % 5 == 0) text += "usemtl stoff " + std::to_string(row % 3) + " \xC3\xBC\n";
        if (row % 7 == 0) text += "s " + std::to_string(1 + row % 40) + "\n";
        if (row % 11 == 0) text += "g teil \xE2\x82\xAC" + std::to_string(row % 4) + "\n\no obj" + std::to_string(row % 2) + "\n";
        if (row % 13 == 0) text += "s off\n";
        if (row == 0) continue;
        for (int i = 0; i + 1 < side; ++i) {
            const int a = first + i, b = a + 1, c = a - side + 1, d = a - side;
            const std::string A = std::to_string(a), B = std::to_string(b), C = std::to_string(c), D = std::to_string(d);
            switch ((i + row) % 8) {
            case 0: text += "f " + A + " " + B + " " + C + " " + D + "\n"; break;
            case 1: text += "f " + A + "/" + A + " " + B + "/" + B + " " + C + "/" + C + "\n"; break;
            case 2: text += "f " + A + "//" + A + " " + B + "//" + B + " " + C + "//" + C + " " + D + "//" + D + "\r\n"; break;
            case 3: text += "f -1/-1/-1 -2/-2/-2 -" + std::to_string(side + 1) + "/-1/-1\n"; break;
            case 4: text += "f " + A + "/" + A + "/" + A + " " + B + "/" + B + "/" + B + " \\\n" + C + "/" + C + "/" + C + "\n"; break;
            case 5: text += "l " + A + " " + B + "/" + B + "\np " + C + "\n"; break;
            default:
                text += "f " + A + "/" + A + "/" + A + " " + B + "/" + B + "/" + B + " " + C + "/" + C + "/" + C + " " + D + "/" +
                        D + "/" + D + "\n";
                break;
            }
        }
    }
    text += "vt 0.125 0.5\nvn 1 0 0\n# spare values at the end\n";
    return text;
}

}  // namespace

TEST(FileThreads, SamplesReadAndSaveTheSameOnAnyThreads) {
    std::vector<fs::path> files;
    const fs::path root = QX_SOURCE_DIR;
    for (const char* folder : {"fuzz/corpus/fuzz_obj_reader", "fuzz/corpus/fuzz_json_reader",
                               "fuzz/corpus/fuzz_lwo_reader", "examples"}) {
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(root / folder, missing))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
#ifdef _WIN32
    if (files.empty()) GTEST_SKIP() << "the source folder is not visible from here";
#endif
    ASSERT_GE(files.size(), 12u) << "samples under " << QX_SOURCE_DIR;
    std::sort(files.begin(), files.end());
    qxtest::ScratchFolder folder;
    for (const fs::path& file : files) {
        // The fuzz corpora's files have no extension of their format: each
        // is read as the format its folder is for.
        std::string folderName = file.parent_path().filename().string();
        std::string extension = folderName == "fuzz_obj_reader"   ? ".obj"
                                : folderName == "fuzz_json_reader" ? ".json"
                                : folderName == "fuzz_lwo_reader"  ? ".lwo"
                                                                   : file.extension().string();
        if (!modeler::objectFileFormat("x" + extension)) continue;
        std::string copy = folder.file("sample" + extension);
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        SCOPED_TRACE(file.string());
        expectSameEverywhere(copy, folder);
    }
}

TEST(FileThreads, MadeUpObjReadsAndSavesTheSameOnAnyThreads) {
    qxtest::ScratchFolder folder;
    const std::string text = madeUpObj(120);
    ASSERT_GT(text.size(), size_t(64) << 10) << "past the reader's first block";
    const std::string path = folder.file("made_up.obj");
    qxtest::writeFileBytes(path, text);
    expectSameEverywhere(path, folder);
    modeler::Object object;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFile(path, {}, &object, &error)) << error;
    EXPECT_EQ(object.layers[0].points.size(), 120u * 12u);
}

// A fault in a late chunk is found first on some thread, but the file's first
// fault is the one reported.
TEST(FileThreads, FirstFaultInTheFileIsReported) {
    qxtest::ScratchFolder folder;
    const std::string good = madeUpObj(60);
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {good + "f 1 2 99999\n" + good + "v 1 x 3\n", "vertex index 99999 out of range"},
        {good + "v 1 2 3e999\n" + good + "f 1 2 99999\n", "malformed number \"3e999\" in vertex"},
        {good + "vt 1e300\n" + good, "number out of range for a float in texture coordinate"},
        {good + "f 1 2\r\n" + good + "f 1 2\n", "a face needs at least three corners, found 2"},
        {good + "f 1/1/1 2/2/ 3/3/3\n", "has an empty normal index"},
        {good + good + "v 1 2 3\x01\n" + good, "holds the byte 0x01"},
        // An early fault in a line the reader reads itself, a later one in
        // a plain run; and a state line's fault before a plain one.
        {good + "f 1/1/1 -99999/1/1 2/2/2\n" + good + "f 1 2 99999\n", "vertex index -99999 out of range"},
        {good + "s 1.5\n" + good + "f 1 2 99999\n", "malformed smoothing group \"1.5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string path = folder.file("faulty.obj");
        qxtest::writeFileBytes(path, c.text);
        modeler::Object object;
        std::string error;
        ASSERT_FALSE(modeler::loadObjectFile(path, {}, &object, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        expectSameEverywhere(path, folder);
    }
}

// What a line takes from the lines before it (element counts for negative
// indices, the state lines, the values an `l` line names) is what it would
// be read alone, wherever the chunks and blocks end and whichever thread
// reads the lines before it. Each case is checked against what it must
// give, not only against one thread.
TEST(FileThreads, ObjLinesTakeWhatCameBeforeThemAcrossChunks) {
    qxtest::ScratchFolder folder;
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    // Lines of old Macintosh ends only: no sure statement end for longer
    // than a block, which the reader then reads on block by block.
    std::string macLines;
    for (int line = 0; line < 1200; ++line) macLines += "v 2 2 2\r";
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const modeler::Object&)> check;
    };
    const Case cases[] = {
        {"negative indices count back over earlier chunks",
         quad + "f 1 2 3\n" + quad + "f -4 -3 -2\nf -1 2 -3\n",
         [](const modeler::Object& object) {
             const modeler::PolygonTable& polygons = object.layers[0].polygons;
             ASSERT_EQ(polygons.size(), 3u);
             // (Corners in the host's order: reversed.)
             EXPECT_EQ(std::vector<uint32_t>(polygons[1].points.begin(), polygons[1].points.end()),
                       (std::vector<uint32_t>{6, 5, 4}));
             EXPECT_EQ(std::vector<uint32_t>(polygons[2].points.begin(), polygons[2].points.end()),
                       (std::vector<uint32_t>{5, 1, 7}));
         }},
        {"state lines hold for the runs after them",
         "usemtl red\no body\n" + quad + "f 1 2 3\nf 2 3 4\ng side\nusemtl blue\nf 1 3 4\n" + quad + "f 5 6 7\n",
         [](const modeler::Object& object) {
             const modeler::PolygonTable& polygons = object.layers[0].polygons;
             ASSERT_EQ(polygons.size(), 4u);
             const char* surfaces[] = {"red", "red", "blue", "blue"};
             for (size_t p = 0; p < 4; ++p) {
                 EXPECT_EQ(polygons[p].surface, surfaces[p]) << p;
                 EXPECT_EQ(polygons[p].tags.at(modeler::kTagObjObject), "body") << p;
                 EXPECT_EQ(polygons[p].tags.count(modeler::kTagObjGroup), p >= 2 ? 1u : 0u) << p;
             }
         }},
        {"a kept line names the values of the run just before it",
         "vt 0.25 0.5\nvt 0.75 1\n" + quad + "l 1/2 2/1 -1/-1\n",
         [](const modeler::Object& object) {
             const modeler::ObjFileMemory* memory = modeler::objFileMemory(object);
             ASSERT_TRUE(memory && memory->keptLines.size() == 1);
             const auto& references = memory->keptLines[0].references;
             ASSERT_EQ(references.size(), 3u);
             EXPECT_EQ(references[0].texture, (modeler::Float3{0.75f, 1, 0}));
             EXPECT_EQ(references[1].texture, (modeler::Float3{0.25f, 0.5f, 0}));
             EXPECT_EQ(references[2].point, 3u);
             EXPECT_EQ(references[2].texture, (modeler::Float3{0.75f, 1, 0}));
         }},
        {"a stretch without a sure statement end, between plain runs",
         madeUpObj(130) + macLines + "\n" + madeUpObj(30),
         [](const modeler::Object& object) { EXPECT_EQ(object.layers[0].points.size(), 160 * 12 + 1200u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("lines.obj");
        qxtest::writeFileBytes(path, c.text);
        for (const Setting& setting : kSettings) {
            modeler::ObjectFileOptions options;
            options.threads = setting.threads;
            options.chunkBytes = setting.chunkBytes;
            modeler::Object object;
            std::string error;
            ASSERT_TRUE(modeler::loadObjectFile(path, options, &object, &error)) << error;
            c.check(object);
        }
        expectSameEverywhere(path, folder);
    }
}

// The JSON reader's quick way takes the writer's own text (and text laid
// out otherwise) to the very object the full reader makes; at anything it
// is not sure of, the full reader reads the file: the same object, message
// and refusal on any threads.
TEST(FileThreads, MadeUpJsonReadsTheSameOnAnyThreads) {
    qxtest::ScratchFolder folder;
    const std::string obj = folder.file("made_up.obj");
    qxtest::writeFileBytes(obj, madeUpObj(80));
    modeler::Object object;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFile(obj, {}, &object, &error)) << error;
    ASSERT_FALSE(object.vertexMaps.empty());
    for (size_t i = 0; i < object.layers[0].points.size(); i += 7) object.layers[0].points[i].selected = true;
    // Runs of polygons that the quick reader hands to the table in one call
    // broken where it must break them: another type, a polygon with flags,
    // other tags, selected polygons inside a run.
    modeler::PolygonTable& polygons = object.layers[0].polygons;
    for (size_t p = 0; p < polygons.size(); p += 5) polygons.setSelected(p, true);
    for (size_t p = 2; p < polygons.size(); p += 23) polygons.setType(p, kTypePTCH);
    for (size_t p = 4; p < polygons.size(); p += 31) polygons.setTag(p, kTypeCURV, "\xC3\xBC b");
    const std::vector<uint32_t> corners(polygons[1].points.begin(), polygons[1].points.end());
    for (uint16_t flags : {5, 5, 0, 63, 0}) polygons.add(kTypeFACE, corners, polygons[1].surface, {}, flags, flags == 5);
    std::string saved;
    ASSERT_TRUE(modeler::objectToJson(object, &saved, &error)) << error;
    auto quickBytes = [](const std::string& text, unsigned threads, size_t chunkBytes) -> std::string {
        std::optional<modeler::Object> quick = modeler::readJsonQuickly(
            text, threads, chunkBytes, [](std::string_view rest) { return modeler::parseObjectJson(rest, nullptr); });
        std::string bytes, error;
        if (!quick) return "not taken";
        EXPECT_TRUE(modeler::objectToJson(*quick, &bytes, &error)) << error;
        return bytes;
    };
    std::string oneLine = saved;
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    std::string spaced = saved;
    for (size_t at = spaced.find(", "); at != std::string::npos; at = spaced.find(", ", at + 4)) spaced.replace(at, 2, " ,\t\r\n");
    const std::pair<const char*, const std::string*> texts[] = {{"saved", &saved}, {"on one line", &oneLine},
                                                                 {"spaced", &spaced}};
    for (const auto& [name, text] : texts)
        for (unsigned threads : {1u, 3u, 8u})
            for (size_t chunkBytes : {size_t(0), size_t(1), size_t(300)}) {
                std::string bytes = quickBytes(*text, threads, chunkBytes);
                EXPECT_TRUE(bytes == saved) << (bytes == "not taken" ? "not taken" : "another object") << " (" << name
                                            << ", " << threads << " threads, chunks of " << chunkBytes << ")";
            }

    // Late in the text, where a chunk on another thread finds it.
    const size_t late = saved.rfind("\"points\": [") + 11;
    const size_t lateValue = saved.rfind("[0, ") + 1;
    struct Case {
        std::string text;
        std::string message;  // "": loads
    } cases[] = {
        {saved, ""},
        {oneLine, ""},
        {std::string(saved).insert(late, "99999, "), "point index 99999 out of range"},
        {std::string(saved).insert(late, "-0, "), ""},
        {std::string(saved).insert(late, "1.0, "), "expected a non-negative whole number, found 1.0"},
        {std::string(saved).insert(saved.rfind("\"surface\""), "\"type\": \"FACE\", "), "is given twice in one object"},
        {std::string(saved).insert(saved.rfind("\"surface\""), "\"flags\": 64, "), "the host keeps six polygon flag bits"},
        {std::string(saved).insert(lateValue, "0, "), "a corner value is [layer, point, polygon"},
        {std::string(saved).replace(saved.find("\"surface\": \"") + 12, 0, "\\u0041"), "unknown surface"},
        {std::string(saved).replace(saved.find("[0, ", saved.find("\"points\"")), 4, "[1e999, "), "a number beyond the range"},
        {std::string(saved).replace(saved.find("[0, ", saved.find("\"points\"")), 4, "[-0, "), ""},
        {std::string(saved) + "x", "not valid JSON"},
        {std::string(saved).replace(saved.rfind("\"surface\": \"") + 12, 0, "other "), "unknown surface"},
        {std::string(saved).replace(saved.rfind("\"type\": \"FACE\""), 14, "\"type\": \"FAC\""),
         "a type is four characters"},
        {std::string(saved).replace(saved.rfind("\"type\": \"FACE\""), 14, "\"type\": \"CURV\""), ""},
        {std::string(saved).insert(saved.rfind("\"surface\""), "\"tags\": {\"PART\": \"x\", \"PARTS\": \"y\"}, "),
         "a tag type is four characters"},
        {std::string(saved).insert(saved.rfind("\"surface\""), "\"tags\": {\"PART\": \"x\", \"PART\": \"y\"}, "),
         "is given twice in one object"},
        {std::string(saved).insert(saved.rfind("\"surface\""), "\"flags\": 3, \"selected\": false, "), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.empty() ? "loads" : c.message);
        const std::string path = folder.file("made_up.json");
        qxtest::writeFileBytes(path, c.text);
        modeler::Object loaded;
        EXPECT_EQ(modeler::loadObjectFile(path, {}, &loaded, &error), c.message.empty());
        if (!c.message.empty()) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
        expectSameEverywhere(path, folder);
    }
}

namespace {

// A grid of two layers whose corners take their values from every source the
// OBJ writer asks, in every mix: texture coordinates of most points and of
// some corners (faces with a corner of neither get none), normals of
// "QX_VNormals" by corner and by point, of "OBJ Normals" by corner and by
// point, and none (the face normal). Few distinct values, so that chunks far
// apart share them; 0 beside -0; faces joining points 4096 apart; lines
// among the faces.
modeler::Object valuedGrid() {
    qxtest::ObjectBuilder builder;
    builder.grid(100, 60);
    modeler::Layer& first = builder.currentLayer();
    const uint32_t points = uint32_t(first.points.size());
    for (uint32_t p = 0; p + 4097 < points; p += 977) builder.polygon({p, p + 4096, p + 1});
    builder.polygon({3, 4}, "", "", false, kTypeCURV);
    for (uint32_t p = 0; p < points; ++p) first.points[p].position.z = double(p % 5) * 0.125;
    builder.layer("second").grid(3, 2);
    modeler::Object object = builder.build();

    modeler::VertexMap textures{modeler::kTypeTXUV, modeler::kObjTextureMap, 3, {}, {}};
    modeler::VertexMap shadeloom{kTypeNORM, modeler::kShadeloomNormalMap, 3, {}, {}};
    modeler::VertexMap file{kTypeNORM, modeler::kObjNormalMap, 3, {}, {}};
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const modeler::Layer& layer = object.layers[l];
        for (uint32_t p = 0; p < layer.points.size(); ++p) {
            if (p % 23 != 5)
                textures.pointValues[{l, p}] = {float(p % 7) * 0.5f, p % 11 ? 0.25f : -0.0f, p % 3 ? 0.0f : 0.5f};
            if (p % 5 == 0) shadeloom.pointValues[{l, p}] = {0, float(p % 4) * 0.25f, 1};
            if (p % 3 != 0) file.pointValues[{l, p}] = {p % 9 ? 0.0f : -0.0f, 1, float(p % 6)};
        }
        for (uint32_t q = 0; q < layer.polygons.size(); ++q) {
            const modeler::Polygon polygon = layer.polygons[q];
            for (uint32_t point : polygon.points) {
                const uint32_t mix = (q * 7 + point) % 17;
                if (mix == 1) textures.cornerValues[{l, point, q}] = {0.75f, float(q % 3), 0};
                if (mix == 2) shadeloom.cornerValues[{l, point, q}] = {1, 0, float(q % 5)};
                if (mix == 3) file.cornerValues[{l, point, q}] = {0, 0, -1};
            }
        }
    }
    object.vertexMaps = {textures, shadeloom, file};
    return object;
}

std::string numberText(float value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

struct BitsLess {
    bool operator()(const modeler::Float3& a, const modeler::Float3& b) const {
        return std::memcmp(a.data(), b.data(), sizeof a) < 0;
    }
};

// The `vt`, `vn` and `f` lines of `object` written in the host's frame,
// numbered corner after corner as plainly as it can be put: every value the
// number of its first use, each corner's value asked of the object's maps.
std::string plainValueLines(const modeler::Object& object) {
    const modeler::VertexMap* textures = object.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap);
    const modeler::SavedNormals normals = modeler::savedNormals(object);
    std::map<modeler::Float3, uint32_t, BitsLess> textureNumbers, normalNumbers;
    std::vector<modeler::Float3> textureOrder, normalOrder;
    auto numberOf = [](const modeler::Float3& value, std::map<modeler::Float3, uint32_t, BitsLess>& numbers,
                       std::vector<modeler::Float3>& order) {
        auto [at, added] = numbers.try_emplace(value, uint32_t(order.size() + 1));
        if (added) order.push_back(value);
        return at->second;
    };
    std::string faces;
    uint32_t firstPoint = 1;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const modeler::Layer& layer = object.layers[l];
        for (uint32_t q = 0; q < layer.polygons.size(); ++q) {
            const modeler::Polygon polygon = layer.polygons[q];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            std::vector<const modeler::Float3*> cornerTextures;
            modeler::faceCornerValues(textures, l, q, polygon, &cornerTextures);
            faces += "f";
            for (size_t k = 0; k < polygon.points.size(); ++k) {
                const uint32_t point = polygon.points[k];
                modeler::Float3 normal;
                if (!normals.find(l, point, q, &normal)) {
                    modeler::Vec3 face{0, 0, 1};
                    modeler::newellNormal(layer, polygon, &face);
                    normal = {float(face.x), float(face.y), float(face.z)};
                }
                faces += " " + std::to_string(firstPoint + point) + "/";
                if (!cornerTextures.empty())
                    faces += std::to_string(numberOf(*cornerTextures[k], textureNumbers, textureOrder));
                faces += "/" + std::to_string(numberOf(normal, normalNumbers, normalOrder));
            }
            faces += "\n";
        }
        firstPoint += uint32_t(layer.points.size());
    }
    std::string lines;
    for (const modeler::Float3& value : textureOrder)
        lines += "vt " + numberText(value[0]) + " " + numberText(value[1]) +
                 (value[2] != 0.0f ? " " + numberText(value[2]) : "") + "\n";
    for (const modeler::Float3& value : normalOrder)
        lines += "vn " + numberText(value[0]) + " " + numberText(value[1]) + " " + numberText(value[2]) + "\n";
    return lines + faces;
}

}  // namespace

// The numbering of values works a chunk of faces at a time, and a memo of
// point values per chunk: with chunks of one face, of a hundred and of all
// of them, on any threads, every corner gets the number of its value's first
// use among all corners.
TEST(FileThreads, ObjValuesAreNumberedByFirstUseOverAllChunks) {
    const modeler::Object object = valuedGrid();
    const std::string plain = plainValueLines(object);
    ASSERT_GT(std::count(plain.begin(), plain.end(), '\n'), 5000);
    qxtest::ScratchFolder folder;
    const Setting settings[] = {{1, 0}, {3, 1}, {8, 7}, {8, 3200}, {3, 100000}, {8, 0}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(std::to_string(setting.threads) + " threads, chunks of " + std::to_string(setting.chunkBytes));
        modeler::ObjectFileOptions options;
        options.threads = setting.threads;
        options.chunkBytes = setting.chunkBytes;
        options.hostAxes = true;
        const std::string path = folder.file("valued.obj");
        std::string error;
        ASSERT_TRUE(modeler::saveObjectFile(path, object, options, &error)) << error;
        std::istringstream saved(qxtest::fileText(path));
        std::string valueLines, line;
        while (std::getline(saved, line))
            if (line.rfind("vt ", 0) == 0 || line.rfind("vn ", 0) == 0 || line.rfind("f ", 0) == 0)
                valueLines += line + "\n";
        EXPECT_TRUE(valueLines == plain) << "the numbers differ from corner-by-corner numbering";
    }
}

namespace {

using qxtest::IffData;

// A layer of a row of points, past 0xFF00 so that VX indices of both widths
// follow one another, with quads over them: `points` holds the PNTS data,
// `polygons` the POLS data (each index as the writer gives it, or all of
// them in 4 bytes).
constexpr uint32_t kRowPoints = 0xFF00 + 300;

IffData rowPoints() {
    IffData points;
    for (uint32_t i = 0; i < kRowPoints; ++i) points.f4(float(i % 1000)).f4(float(i / 1000)).f4(0.25f * float(i % 3));
    return points;
}

IffData rowQuads(const char* type, uint32_t first, uint32_t count, bool wide) {
    IffData polygons;
    polygons.id(type);
    for (uint32_t q = 0; q < count; ++q) {
        // Every twelfth quad reaches from the first points to the last.
        uint32_t a = q % 12 == 0 ? q : first + q;
        uint32_t b = first + q + 1, c = kRowPoints - 1 - q, d = kRowPoints - 2 - q;
        polygons.u2(4);
        for (uint32_t index : {a, b, c, d}) wide ? polygons.vx4(index) : polygons.vx(index);
    }
    return polygons;
}

// A made-up LWO2 object of two layers: the first with points past 0xFF00, a
// POLS of FACE quads with its SURF and PART tags (pairs in polygon order,
// the PART ones naming some polygons twice), a TXUV point map and a second
// POLS of SUBD patches with a TXUV corner map after it; the second layer
// with its SURF pairs out of order, and tags and point maps the writer
// gives otherwise. `edit` may change a chunk's data.
std::string madeUpLwo(bool wide, const std::function<void(const std::string& chunk, IffData& data)>& edit = {}) {
    qxtest::LwoFile file;
    auto chunk = [&](const char* id, IffData data, const std::string& name) {
        if (edit) edit(name, data);
        file.chunk(id, data);
    };
    IffData tags;
    for (const char* text : {"Body", "Trim", "Arm", "Leg", "Body"}) tags.s0(text);
    chunk("TAGS", tags, "TAGS");
    chunk("LAYR", IffData().u2(1).u2(0).f4(0).f4(0).f4(0).s0("row"), "LAYR");
    chunk("PNTS", rowPoints(), "PNTS");
    IffData uv;
    uv.id("TXUV").u2(2).s0("UVMap");
    for (uint32_t i = 0; i < kRowPoints; i += 3) uv.vx(i).f4(float(i) / kRowPoints).f4(0.5f);
    chunk("VMAP", uv, "VMAP");
    // A value on every point: filled into the map's layer part by part.
    IffData weights;
    weights.id("WGHT").u2(1).s0("Weight");
    for (uint32_t i = 0; i < kRowPoints; ++i) weights.vx(i).f4(float(i % 7) / 7);
    chunk("VMAP", weights, "VMAP WGHT");
    chunk("POLS", rowQuads("FACE", 0, 3000, wide), "POLS");
    IffData surfaces;
    surfaces.id("SURF");
    for (uint32_t q = 0; q < 3000; ++q) surfaces.vx(q).u2(q < 2000 ? 0 : 1);
    chunk("PTAG", surfaces, "PTAG SURF");
    IffData parts;
    parts.id("PART");
    for (uint32_t q = 0; q < 3000; q += 2) parts.vx(q).u2(2);
    parts.vx(10).u2(3);
    chunk("PTAG", parts, "PTAG PART");
    chunk("POLS", rowQuads("SUBD", 5000, 400, wide), "POLS 2");
    IffData corners;
    corners.id("TXUV").u2(2).s0("UVMap");
    for (uint32_t q = 0; q < 400; ++q) corners.vx(kRowPoints - 1 - q).vx(q).f4(0.125f).f4(float(q) / 400);
    chunk("VMAD", corners, "VMAD");
    chunk("LAYR", IffData().u2(2).u2(0).f4(0).f4(0).f4(0).s0("small"), "LAYR 2");
    chunk("PNTS", IffData().f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(1).f4(1).f4(0).f4(0).f4(1).f4(0), "PNTS 2");
    chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2).u2(3).vx(0).vx(2).vx(3), "POLS 3");
    chunk("PTAG", IffData().id("SURF").vx(1).u2(1).vx(0).u2(0).vx(1).u2(3), "PTAG 3");
    // Polygon tags the writer would give otherwise: by a text's later index,
    // in 4-byte indices.
    chunk("PTAG", IffData().id("PART").vx(0).u2(4).vx(1).u2(2), "PTAG 4");
    chunk("PTAG", IffData().id("SmGr").vx4(0).u2(2).vx4(1).u2(3), "PTAG 5");
    // Point maps the writer would give otherwise: one in two chunks, one
    // out of point order, one holding a signalling NaN.
    chunk("VMAP", IffData().id("WGHT").u2(1).s0("Weight").vx(0).f4(0.5f).vx(2).f4(0.25f), "VMAP 2");
    chunk("VMAP", IffData().id("WGHT").u2(1).s0("Weight").vx(1).f4(0.75f), "VMAP 3");
    chunk("VMAP", IffData().id("RGB ").u2(3).s0("Tint").vx(3).f4(1).f4(0).f4(0).vx(1).f4(0).f4(1).f4(0), "VMAP 4");
    chunk("VMAP", IffData().id("MORF").u2(3).s0("Bump").vx(0).f4(0).f4(0).f4(1).vx(1).f4(0).f4(0).u4(0x7F800001u),
          "VMAP 5");
    chunk("SURF", IffData().s0("Body").s0("").subChunk("SMAN", IffData().f4(1.0f)), "SURF");
    return file.bytes();
}

// The data's bytes at `at`, from its end when negative, overwritten.
void overwrite(IffData& data, long at, const std::string& bytes) {
    size_t from = at < 0 ? data.bytes.size() - size_t(-at) : size_t(at);
    data.bytes.replace(from, bytes.size(), bytes);
}

}  // namespace

// The large chunks are read in ranges and generated in pieces on the
// threads: whatever the threads and ranges, the same object, bytes and
// first fault in the file.
TEST(FileThreads, MadeUpLwoReadsAndSavesTheSameOnAnyThreads) {
    qxtest::ScratchFolder folder;
    // With 4-byte indices, quad q starts at byte 4 + 18 q of its POLS.
    const std::string pastTheLayer("\xFF\x01\xFF\xFF", 4);  // point 131071
    struct Case {
        const char* name;
        bool wide;
        std::function<void(const std::string&, IffData&)> edit;
        std::string message;  // "": loads
    } cases[] = {
        {"as written", false, {}, ""},
        {"4-byte indices", true, {}, ""},
        {"a late point past the layer and an earlier one", true,
         [&](const std::string& chunk, IffData& data) {
             if (chunk != "POLS") return;
             overwrite(data, -4, pastTheLayer);  // the last quad's last corner
             overwrite(data, 4 + 18 * 700 + 2 + 4, pastTheLayer);
         },
         "polygon 700 names point 131071, past the layer's 65580 points"},
        {"a late quad without vertices after a point past the layer", true,
         [&](const std::string& chunk, IffData& data) {
             if (chunk != "POLS") return;
             overwrite(data, 4 + 18 * 2990, std::string("\x00\x00", 2));
             overwrite(data, 4 + 18 * 1500 + 2, pastTheLayer);
         },
         "polygon 1500 names point 131071"},
        {"a quad without vertices before a point past the layer", true,
         [&](const std::string& chunk, IffData& data) {
             if (chunk != "POLS") return;
             overwrite(data, 4 + 18 * 2990 + 2, pastTheLayer);
             overwrite(data, 4 + 18 * 1500, std::string("\x00\x00", 2));
         },
         "polygon 1500 has no vertices"},
        {"a polygon cut short at the end", false,
         [](const std::string& chunk, IffData& data) {
             if (chunk == "POLS") data.bytes.resize(data.bytes.size() - 3);
         },
         "polygon 2999 has more vertices (4) than the chunk holds"},
        {"a late tag past TAGS and an earlier polygon past the POLS", false,
         [](const std::string& chunk, IffData& data) {
             if (chunk != "PTAG SURF") return;
             overwrite(data, -2, std::string("\x00\x09", 2));
             overwrite(data, 4 + 4 * 2500, std::string("\x0F\xA0", 2));
         },
         "polygon 4000 is past the 3000 polygons of the POLS before it"},
        {"a late point map entry cut short and an earlier point past the layer", false,
         [&](const std::string& chunk, IffData& data) {
             if (chunk != "VMAP") return;
             data.bytes.resize(data.bytes.size() - 1);
             overwrite(data, 6 + 6 + 10 * 20000, pastTheLayer);  // its entries take 10 bytes up to point 0xFF00
         },
         "point 131071 is past the layer's 65580 points"},
        {"a corner map entry off its polygon", false,
         [](const std::string& chunk, IffData& data) {
             if (chunk == "VMAD") overwrite(data, 6 + 6 + 14 * 300, std::string("\x00\x00", 2));
         },
         ""},
        {"a late corner map entry past the POLS", false,
         [](const std::string& chunk, IffData& data) {
             if (chunk == "VMAD") overwrite(data, -10, std::string("\x01\x90", 2));
         },
         "polygon 400 is past the 400 polygons of the POLS before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("made_up.lwo");
        qxtest::writeFileBytes(path, madeUpLwo(c.wide, c.edit));
        modeler::Object object;
        std::string error;
        EXPECT_EQ(modeler::loadObjectFile(path, {}, &object, &error), c.message.empty()) << error;
        if (!c.message.empty()) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
        if (c.message.empty()) {
            std::string saved = folder.file("saved.lwo");
            ASSERT_TRUE(modeler::saveObjectFile(saved, object, {}, &error)) << error;
            EXPECT_TRUE(qxtest::fileText(saved) == qxtest::fileText(path)) << "written back as other bytes";
        }
        if (c.message.empty() && !c.edit) {
            ASSERT_EQ(object.layers.size(), 2u);
            EXPECT_EQ(object.layers[0].points.size(), kRowPoints);
            EXPECT_EQ(object.layers[0].polygons.size(), 3400u);
            const modeler::VertexMap* weight = nullptr;
            for (const modeler::VertexMap& map : object.vertexMaps)
                if (map.name == "Weight") weight = &map;
            ASSERT_NE(weight, nullptr);
            auto value = weight->pointValues.find(modeler::PointRef{0, kRowPoints - 1});
            ASSERT_NE(value, weight->pointValues.end());
            EXPECT_EQ(value->second[0], float((kRowPoints - 1) % 7) / 7);
            EXPECT_EQ(object.layers[1].polygons[0].surface, "Body");
            EXPECT_EQ(object.layers[1].polygons[1].surface, "Leg");  // its later pair
        }
        expectSameEverywhere(path, folder);
    }
}
