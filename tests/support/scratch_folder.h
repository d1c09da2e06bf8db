// A folder of a test's own under the system's temporary folder, removed with
// everything in it when the test ends; scratch files never go into the build.
#pragma once

#include <string>
#include <vector>

namespace qxtest {

struct ScratchFolder {
    std::string path;
    // Set by a test that failed and wants its files looked at: the folder
    // then stays.
    bool keep = false;
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;
    // For a test's tear-down: when it failed, the folder stays and its path
    // goes to standard error.
    void keepWhen(bool failed);
};

// The folder the tests of one program share, made at the first call and
// removed as the program ends, and a file in it by name.
const ScratchFolder& programScratch();
std::string tempPath(const std::string& name);

void writeFileBytes(const std::string& path, const std::string& bytes);
// A flat plain-text OBJ grid of side x side quads, points row by row and
// faces in the same order; writeGridObj writes it after a comment line (a
// 60 x 60 one is past 100 KiB), for runs that want a file of some size.
std::string gridObjText(int side);
void writeGridObj(const std::string& path, int side);

}  // namespace qxtest
