#include "support/scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace qxtest {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("qx_test_" + std::to_string(random()) + std::to_string(random()));
        if (fs::create_directory(candidate) || attempt > 100) {
            path = candidate.generic_string();
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> list;
    for (const auto& entry : fs::directory_iterator(path)) list.push_back(entry.path().filename().string());
    std::sort(list.begin(), list.end());
    return list;
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace qxtest
