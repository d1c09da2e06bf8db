// What the program says when its command line cannot be used as given: no
// command, an unknown one, `shadeloom help [COMMAND]`, and CLI11's parse
// errors reworded so that each names what to type instead.
#pragma once

#include <string>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace cli {

// "info, run, render": the subcommands, in the order they were added.
std::string commandNames(const CLI::App& app);

// The message for a parse error: which command, what was wrong, the
// nearest option for an unknown one, then how to list the options; every
// line starts with "shadeloom: ".
std::string parseFailureMessage(const CLI::App& app, const CLI::Error& error);

// Handles a first word that is not an option: `help`, `help COMMAND`, or
// an unknown command; gives the exit code, or -1 when the arguments go to
// the parser. No arguments at all list the commands.
int commandWordExitCode(const CLI::App& app, int argc, char** argv);

}  // namespace cli
