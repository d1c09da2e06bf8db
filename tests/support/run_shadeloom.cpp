/*
 * Builds shell command lines around the command-line program, runs them and collects exit code and
 * printed text. The variants that catch both streams differ in what they put before the program
 * and meet in runCommand, which adds the redirections and reads the files back. The terminal
 * variant goes through shellExitCode instead and reads the typescript. Stream files are
 * overwritten by the next run with the same prefix, so concurrent runs need different prefixes.
 */
#include "support/run_shadeloom.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/bin_dir.h"
#include "support/scratch_folder.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qxtest {

namespace {

ShadeloomRun runCommand(std::string command, const std::string& filePrefix) {
    std::string out = tempPath(filePrefix + "stdout.txt");
    std::string err = tempPath(filePrefix + "stderr.txt");
    command += " > " + inQuotes(out) + " 2> " + inQuotes(err);
#ifdef _WIN32
    command = "\"" + command + "\"";  // cmd.exe drops the outer quotes
#endif
    int status = std::system(command.c_str());
    ShadeloomRun run;
#ifdef _WIN32
    // Under load Wine now and then fails to start the command interpreter
    // (-1) or has it report the program as not found (9009, cmd's own code
    // for a missing command; this program never exits with it). Either way
    // the program never ran, so run it again.
    for (int attempt = 0; attempt < 3 && (status == -1 || status == 9009); ++attempt)
        status = std::system(command.c_str());
    run.exitCode = status;
#else
    // The wait status is not the exit code itself and has to be unpacked; a status of -1 from
    // system() also ends up as -1 here.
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
    // Three steps up from this source file: tests/support, tests, then the folder that holds
    // examples.
    std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return (root / "examples" / name).generic_string();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ShadeloomRun runShadeloom(const std::string& arguments, const std::string& filePrefix) {
    return runCommand(inQuotes(shadeloomPath()) + " " + arguments, filePrefix);
}

ShadeloomRun shadeloom(const std::string& arguments) { return runShadeloom(arguments, "shadeloom_"); }

ShadeloomRun runShadeloomUnder(const std::string& wrapper, const std::string& arguments,
                               const std::string& filePrefix) {
    return runCommand(wrapper + " " + inQuotes(shadeloomPath()) + " " + arguments, filePrefix);
}

ShadeloomRun runShadeloomAfter(const std::string& before, const std::string& arguments,
                               const std::string& filePrefix) {
    // The semicolon starts the program even when `before` fails. exec replaces the shell, so
    // limits set by `before` stay in force and the exit status is the program's own.
    std::string script = before + "; exec " + inQuotes(shadeloomPath()) + " " + arguments;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the script closes the string,
    // adds an escaped quote and opens it again: it's becomes it'\''s.
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return runCommand("sh -c " + quoted + "'", filePrefix);
}

bool terminalAvailable() {
#ifdef _WIN32
    return false;
#else
    return std::system("script -qc true /dev/null > /dev/null 2>&1") == 0;
#endif
}

ShadeloomRun runShadeloomOnTerminal(const std::string& arguments, const std::string& typescript) {
    ShadeloomRun run;
    run.exitCode = shellExitCode("script -qc " + inQuotes(inQuotes(shadeloomPath()) + " " + arguments) + " " +
                                 inQuotes(typescript) + " > /dev/null 2>&1");
    // Both streams of the program reach the terminal, so their text arrives mixed in `out` and
    // `err` stays empty.
    run.out = fileText(typescript);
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

#ifndef _WIN32
long endedProcessId() {
    pid_t child = fork();
    // _exit skips the exit handlers and static destructors the child inherited; a normal exit
    // could run the destructor of the shared scratch folder and delete the parent's files.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its id still counts as in
    // use.
    if (child > 0) waitpid(child, nullptr, 0);
    return long(child);
}
#endif

}  // namespace qxtest
