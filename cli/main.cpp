// shadeloom: runs the QX Shadeloom plug-in in the stand-in Modeler from the
// command line. This file only sets up the subcommands and maps parse errors
// to the exit code for unusable arguments; each subcommand lives in its own
// command_*.cpp.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "cli/child_process.h"
#include "cli/exit_codes.h"
#include "cli/output_files.h"
#include "cli/phases.h"
#include "cli/subcommands.h"
#include "cli/usage_messages.h"
#include "qx_version.h"

namespace {

// Every save writes its file in full before it is put in place, and a save
// cut short removes its temporary file, so nothing was written.
int outOfMemory() {
    const char* work = cli::interruptedWork();
    std::fprintf(stderr, "shadeloom: out of memory%s%s\n", work[0] ? " while " : "", work);
    return cli::kExitUnusable;
}

}  // namespace

int main(int argc, char** argv) {
    cli::setProgramArguments(argc, argv);  // a batch's child processes are started with them
#ifdef SIGXFSZ
    // Past a file-size limit (ulimit -f) a write then fails with a reason the
    // save reports, instead of the signal killing the program mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // Standard output closed by its reader (a pipe) is a failed write like
    // any other, which fails the run, rather than a signal that ends it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    CLI::App app{"shadeloom: run the QX Shadeloom Modeler plug-in on object files in a stand-in Modeler.", "shadeloom"};
    app.footer(
        "Exit codes:\n"
        "  0  the command ran and the plug-in showed no error\n"
        "  1  the plug-in showed an error message (or misused the host)\n"
        "  2  unusable arguments or files (the reason goes to standard error)\n"
        "\nRun 'shadeloom help SUBCOMMAND' (or 'shadeloom SUBCOMMAND --help') for a subcommand's options.");
    app.set_version_flag("--version", "shadeloom " QX_SHADELOOM_VERSION);
    app.failure_message(
        [](const CLI::App* failed, const CLI::Error& e) { return cli::parseFailureMessage(*failed, e); });
    app.require_subcommand(1);
    // On Windows CLI11 would read "/path/object.json" as an option "/path";
    // the options are the documented -x and --xxx forms on every system.
    app.allow_windows_style_options(false);
    int exitCode = cli::kExitOk;
    cli::addInfoCommand(app, &exitCode);
    cli::addRunCommand(app, &exitCode);
    cli::addRenderCommand(app, &exitCode);
    // No command, `help [COMMAND]` or an unknown first word: CLI11 would only
    // say that a command is required, or that it did not expect the word.
    if (int code = cli::commandWordExitCode(app, argc, argv); code >= 0) return code;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return cli::kExitUnusable;
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::length_error&) {  // a table asked for more than memory can index
        return outOfMemory();
    }
    // Standard output that could not take everything (a full disk) fails
    // the command, whatever the command printed there.
    // A command that failed on it has said so already.
    std::string failure;
    if (!cli::flushStream(stdout, &failure)) {
        if (exitCode == cli::kExitOk) std::fprintf(stderr, "shadeloom: %s\n", failure.c_str());
        return cli::kExitUnusable;
    }
    return exitCode;
}
