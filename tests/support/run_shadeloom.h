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
// inQuotes. The streams go to files named after `filePrefix` in a scratch
// folder of the test program's own, one pair per prefix.
ShadeloomRun runShadeloom(const std::string& arguments, const std::string& filePrefix);
// The same for a test program that needs one pair of stream files only.
ShadeloomRun shadeloom(const std::string& arguments);
// The same with `before` run in the same shell first, e.g. "ulimit -f 100"
// (POSIX shells only).
ShadeloomRun runShadeloomAfter(const std::string& before, const std::string& arguments,
                               const std::string& filePrefix);
// The same started by `wrapper`, a command that runs the command after it
// (e.g. "unshare --pid --fork").
ShadeloomRun runShadeloomUnder(const std::string& wrapper, const std::string& arguments,
                               const std::string& filePrefix);

// Whether runShadeloomOnTerminal can give the program a terminal (script(1)
// on Linux; never on Windows).
bool terminalAvailable();
// Runs the program on a terminal of its own, whose bytes are kept in the
// file `typescript`; `out` is what the terminal received.
ShadeloomRun runShadeloomOnTerminal(const std::string& arguments, const std::string& typescript);

std::string inQuotes(const std::string& text);
bool contains(const std::string& text, const std::string& part);
// A shipped example object, by its name in examples/.
std::string examplePath(const std::string& name);
// The exit code of a shell command on Linux; -1 when it did not end normally,
// and always -1 on Windows, where the tests run no shell commands but shadeloom.
int shellExitCode(const std::string& command);
// The whole file, or "" when it cannot be read.
std::string fileText(const std::string& path);
#ifndef _WIN32
// The id of a process that has ended (a child of this one, waited for), as
// the name of a temporary file left by a save that was killed holds it.
long endedProcessId();
#endif

}  // namespace qxtest
