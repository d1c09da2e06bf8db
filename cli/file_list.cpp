/*
 * Reads object paths line by line from a file or standard input, stopping at the first line it
 * refuses. Paths appended before that stay in the vector, so after a false return it may hold part
 * of the list.
 */
#include "cli/file_list.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>

namespace cli {

bool readFileList(const std::string& option, const std::string& list, std::vector<std::string>* paths,
                  std::string* error) {
    const bool standardInput = list == "-";
    const std::string where = option + " " + (standardInput ? std::string("- (standard input)") : list);
    std::ifstream file;
    if (!standardInput) {
        std::error_code ignored;
        // Tested before opening, since on some systems a folder opens without error and only
        // reading it fails.
        if (std::filesystem::is_directory(list, ignored)) {
            *error = where + ": is a folder; give a file that lists the objects, one path a line";
            return false;
        }
        file.open(list, std::ios::binary);
        if (!file) {
            *error = where + ": cannot read the list: " + std::strerror(errno);
            return false;
        }
    }
    std::istream& in = standardInput ? std::cin : file;
    size_t before = paths->size(), number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string at = where + ", line " + std::to_string(number);
        if (line.find('\0') != std::string::npos) {
            *error = at + ": the line holds a NUL byte, which no path has";
            return false;
        }
        if (line == "-") {
            *error = at + ": \"-\" (standard input) cannot be listed: give the object's file";
            return false;
        }
        paths->push_back(line);
    }
    // A normal end sets eof, often together with fail, so fail counts as an error only without
    // eof.
    if (in.bad() || (!in.eof() && in.fail())) {
        *error = where + ": the list could not be read to its end";
        return false;
    }
    if (paths->size() == before) {
        *error = where + ": the list names no objects";
        return false;
    }
    return true;
}

}  // namespace cli
