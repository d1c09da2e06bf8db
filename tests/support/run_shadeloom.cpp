#include "support/run_shadeloom.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/bin_dir.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qxtest {

namespace {

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return int(getpid());
#endif
}

const ScratchFolder& streamFolder() {
    static const ScratchFolder folder("streams");
    return folder;
}

ShadeloomRun runCommand(std::string command, const std::string& filePrefix) {
    std::string out = streamFolder().path(filePrefix + "stdout.txt");
    std::string err = streamFolder().path(filePrefix + "stderr.txt");
    command += " > " + inQuotes(out) + " 2> " + inQuotes(err);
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

}  // namespace

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string examplePath(const std::string& name) {
    std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return (root / "examples" / name).generic_string();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

ShadeloomRun runShadeloom(const std::string& arguments, const std::string& filePrefix) {
    return runCommand(inQuotes(shadeloomPath()) + " " + arguments, filePrefix);
}

ShadeloomRun runShadeloomAfter(const std::string& before, const std::string& arguments,
                               const std::string& filePrefix) {
    std::string script = before + "; exec " + inQuotes(shadeloomPath()) + " " + arguments;
    std::string quoted = "'";
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return runCommand("sh -c " + quoted + "'", filePrefix);
}

ScratchFolder::ScratchFolder(const std::string& purpose) {
    static std::atomic<int> made{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::filesystem::path candidate = base / ("qx_shadeloom_" + purpose + "_" + std::to_string(processId()) +
                                                  "_" + std::to_string(made++));
        if (std::filesystem::create_directory(candidate)) {
            folder = candidate.generic_string();
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace qxtest
