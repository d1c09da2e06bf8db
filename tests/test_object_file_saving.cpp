// Saving is atomic: a save that fails for any reason leaves the destination
// byte for byte as it was, no temporary file behind, and says why.
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "modeler/atomic_file.h"
#include "modeler/object_files.h"
#include "modeler/png_writer.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qxtest::ScratchFolder;

void writeFile(const std::string& path, const std::string& text) { qxtest::writeFileBytes(path, text); }

modeler::SinkWriter writing(const std::string& text) {
    return [text](modeler::OutputSink* sink, std::string*) { return modeler::writeBytes(sink, text); };
}

TEST(AtomicSave, ReplacesTheFileWholeAndLeavesNothingElse) {
    ScratchFolder folder;
    std::string path = folder.file("out.obj");
    writeFile(path, "old");
    std::string error;
    ASSERT_TRUE(modeler::writeFileAtomically(path, writing("new text"), &error)) << error;
    EXPECT_EQ(qxtest::fileText(path), "new text");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.obj"});
    // An empty result replaces the file too.
    ASSERT_TRUE(modeler::writeFileAtomically(path, writing(""), &error)) << error;
    EXPECT_EQ(qxtest::fileText(path), "");
}

TEST(AtomicSave, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    ScratchFolder folder;
    std::string path = folder.file("kept.json");
    writeFile(path, "precious");
    std::string error;

    // The saver gives up half-way.
    auto halfThenFail = [](modeler::OutputSink* sink, std::string* reason) {
        modeler::writeBytes(sink, "partial");
        *reason = "the object has no layers";
        return false;
    };
    EXPECT_FALSE(modeler::writeFileAtomically(path, halfThenFail, &error));
    EXPECT_NE(error.find("the object has no layers"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;

    // A folder that is not there, and a folder in place of the file.
    EXPECT_FALSE(modeler::writeFileAtomically(folder.file("missing/x.json"), writing("x"), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    fs::create_directories(folder.file("a_folder.json"));
    EXPECT_FALSE(modeler::writeFileAtomically(folder.file("a_folder.json"), writing("x"), &error));
    EXPECT_FALSE(modeler::writeFileAtomically("", writing("x"), &error));

    EXPECT_EQ(qxtest::fileText(path), "precious");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a_folder.json", "kept.json"}));
}

#ifndef _WIN32
TEST(AtomicSave, AFileSizeLimitFailsTheSaveInsteadOfCuttingTheFile) {
    ScratchFolder folder;
    std::string path = folder.file("big.obj");
    writeFile(path, "small original");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    bool saved = modeler::writeFileAtomically(path, writing(std::string(1 << 20, 'v')), &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(qxtest::fileText(path), "small original");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"big.obj"});
}

TEST(AtomicSave, TheSavedFileKeepsTheModeOfTheOneItReplaces) {
    ScratchFolder folder;
    std::string path = folder.file("mode.json");
    writeFile(path, "x");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(modeler::writeFileAtomically(path, writing("y"), &error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}
#endif

TEST(AtomicSave, EveryFormatAndPicturesSaveThroughIt) {
    ScratchFolder folder;
    modeler::Object object = qxtest::ObjectBuilder().cube().build();
    std::string error;
    for (const char* name : {"a.json", "a.obj"}) {
        std::string path = folder.file(name);
        ASSERT_TRUE(modeler::saveObjectFile(path, object, {}, &error)) << error;
        modeler::Object back;
        EXPECT_TRUE(modeler::loadObjectFile(path, {}, &back, &error)) << error;
        EXPECT_EQ(back.polygonCount(), object.polygonCount()) << name;
        // Into a folder that is not there: the reason, and nothing made.
        EXPECT_FALSE(modeler::saveObjectFile(folder.file(std::string("none/") + name), object, {}, &error));
        EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    }
    modeler::Raster raster;
    raster.width = 2;
    raster.height = 1;
    raster.pixels = {0xFF0000u, 0x00FF00u};
    ASSERT_TRUE(modeler::writePng(raster, folder.file("p.png"), &error)) << error;
    EXPECT_EQ(qxtest::fileText(folder.file("p.png")).substr(1, 3), "PNG");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.json", "a.obj", "p.png"}));
}

TEST(StreamSave, WritesTheSameBytesAsAFile) {
    ScratchFolder folder;
    modeler::Object object = qxtest::ObjectBuilder().cube().build();
    std::string error;
    for (const char* extension : {".json", ".obj"}) {
        std::string path = folder.file(std::string("file") + extension);
        ASSERT_TRUE(modeler::saveObjectFile(path, object, {}, &error)) << error;
        std::string streamed = folder.file(std::string("stream") + extension);
        std::FILE* stream = std::fopen(streamed.c_str(), "wb");
        ASSERT_TRUE(stream);
        EXPECT_TRUE(modeler::writeObjectToStream(stream, extension, object, {}, &error)) << error;
        std::fclose(stream);
        EXPECT_EQ(qxtest::fileText(streamed), qxtest::fileText(path)) << extension;
        modeler::Object back;
        std::string bytes = qxtest::fileText(path);
        EXPECT_TRUE(modeler::loadObjectFromBytes("-", bytes, extension, {}, &back, &error)) << error;
        EXPECT_EQ(back.polygonCount(), object.polygonCount());
    }
    modeler::Object untouched;
    EXPECT_FALSE(modeler::loadObjectFromBytes("-", "v 0 0 0", ".xyz", {}, &untouched, &error));
    EXPECT_FALSE(modeler::writeObjectToStream(stdout, ".xyz", object, {}, &error));
    EXPECT_NE(error.find("cannot write this kind of file"), std::string::npos) << error;
}

}  // namespace
