/*
 * Gives tests a randomly named folder to write in and fills files with bytes or generated grids. A
 * ScratchFolder creates its folder on construction and removes it on destruction unless `keep` was
 * set by then. tempPath places names in the one folder shared by the whole program, so equal names
 * there mean the same file.
 */
#include "support/scratch_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace qxtest {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("qx_test_" + std::to_string(random()) + std::to_string(random()));
        // create_directory returns false when the name is already taken, and the loop then draws a
        // new one.
        if (fs::create_directory(candidate) || attempt > 100) {
            path = candidate.generic_string();
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    if (keep) return;
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> list;
    for (const auto& entry : fs::directory_iterator(path)) list.push_back(entry.path().filename().string());
    std::sort(list.begin(), list.end());
    return list;
}

void ScratchFolder::keepWhen(bool failed) {
    if (!failed) return;
    keep = true;
    std::fprintf(stderr, "the files are kept in %s\n", path.c_str());
}

const ScratchFolder& programScratch() {
    static const ScratchFolder folder;
    return folder;
}

std::string tempPath(const std::string& name) { return programScratch().file(name); }

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string gridObjText(int side) {
    std::string text;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // OBJ counts points from 1, and a row has side + 1 of them. For side 2, the quad at x
            // = 1, y = 1 has a = 1 * 3 + 1 + 1 = 5 and becomes "f 5 6 9 8", counter-clockwise seen
            // from +z.
            int a = y * (side + 1) + x + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + side + 2) + " " +
                    std::to_string(a + side + 1) + "\n";
        }
    return text;
}

void writeGridObj(const std::string& path, int side) { writeFileBytes(path, "# a grid\n" + gridObjText(side)); }

}  // namespace qxtest
