// Running the built command-line program as a user runs it, from a shell,
// with what it prints caught in files.
#pragma once

#include <string>

namespace qxtest {

struct ShadeloomRun {
    int exitCode = -1;  // -1 when the program did not end normally
    std::string out;    // what it wrote to its output stream
    std::string err;    // what it wrote to its error stream
};

// `arguments` are given to the shell as they stand, so paths in them want
// inQuotes. The streams go to files named after `filePrefix` in binDir(),
// one pair per prefix, so that test programs running at once keep apart.
ShadeloomRun runShadeloom(const std::string& arguments, const std::string& filePrefix);

std::string inQuotes(const std::string& text);
// The exit code of a shell command on Linux; -1 when it did not end normally,
// and always -1 on Windows, where the tests run no shell commands but shadeloom.
int shellExitCode(const std::string& command);
// The whole file, or "" when it cannot be read.
std::string fileText(const std::string& path);

}  // namespace qxtest
