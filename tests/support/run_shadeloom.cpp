#include "support/run_shadeloom.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/bin_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace qxtest {

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ShadeloomRun runShadeloom(const std::string& arguments, const std::string& filePrefix) {
    std::string out = binDir() + "/" + filePrefix + "stdout.txt";
    std::string err = binDir() + "/" + filePrefix + "stderr.txt";
    std::string command = inQuotes(shadeloomPath()) + " " + arguments + " > " + inQuotes(out) + " 2> " + inQuotes(err);
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd.exe drops the outer quotes
#endif
    int status = std::system(command.c_str());
    ShadeloomRun run;
#ifdef _WIN32
    // -1 means the command interpreter itself could not be started, which
    // Wine now and then does under load; the program never ran, so run it again.
    if (status == -1) status = std::system(command.c_str());
    run.exitCode = status;
#else
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = fileText(out);
    run.err = fileText(err);
    return run;
}

int shellExitCode(const std::string& command) {
#ifdef _WIN32
    (void)command;
    return -1;
#else
    int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace qxtest
