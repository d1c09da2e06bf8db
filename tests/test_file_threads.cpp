// Object files read and written on 1, 3 and 8 threads, with chunks (and the
// OBJ reader's blocks) a few bytes long so that their ends fall everywhere:
// inside lines, between a carriage return and its line feed, after a
// continuing backslash, inside a multi-byte UTF-8 character. Whatever the
// threads and chunks, a file gives the object, the bytes saved, the notes
// and the refusal (the first fault in the file) it gives on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/lw_types.h"
#include "modeler/formats/json/json_fast_read.h"
#include "modeler/formats/json/json_io.h"
#include "modeler/formats/object_files.h"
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
