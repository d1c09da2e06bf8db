/*
 * Words the program's answers to a command line it cannot use, and prints its help.
 * commandWordExitCode looks at the raw arguments first and either settles the matter with an exit
 * code or returns -1 to leave them to CLI11; parseFailureMessage then rewords what that parser
 * throws. Both draw on the same list of subcommands, so a newly added command shows up in the
 * messages without a change here.
 */
#include "cli/usage_messages.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "cli/nearest_name.h"

namespace cli {

namespace {

// The filter that accepts everything matters: without one, CLI11 gives the subcommands that were
// parsed, not those that exist.
std::vector<const CLI::App*> commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App*) { return true; });
}

std::vector<std::string> commandNameList(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : commands(app)) names.push_back(command->get_name());
    return names;
}

// Each command with the first line of its description.
std::string commandTable(const CLI::App& app) {
    std::string table;
    for (const CLI::App* command : commands(app)) {
        std::string description = command->get_description();
        description = description.substr(0, description.find('\n'));
        char line[256];
        std::snprintf(line, sizeof line, "  %-8s %s\n", command->get_name().c_str(), description.c_str());
        table += line;
    }
    return table;
}

// The options a user can be pointed to: the documented ones, long and short.
std::vector<std::string> optionNames(const CLI::App& command) {
    // CLI11 stores long names without their dashes, so they are put back to compare with the word
    // as it was typed.
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_group().empty()) continue;  // hidden
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// What was given beyond what the command takes, in the order given (CLI11's
// own message lists them backwards): one line for each unknown option, one
// for the other words.
std::vector<std::string> extrasMessages(const CLI::App& command) {
    std::vector<std::string> messages;
    std::string unexpected;
    for (const std::string& extra : command.remaining()) {
        // A lone "-" and words such as "-5" count as plain arguments, not as unknown options.
        if (extra.size() > 1 && extra[0] == '-' && !(extra[1] >= '0' && extra[1] <= '9')) {
            // The value is cut off so that just the name is compared: "--quite=1" is looked up as
            // "--quite".
            std::string name = extra.substr(0, extra.find('='));
            messages.push_back(withNearestName("unknown option " + name, name, optionNames(command)));
        } else {
            unexpected += (unexpected.empty() ? "" : " ") + extra;
        }
    }
    if (!unexpected.empty())
        messages.push_back(std::string("unexpected argument") +
                           (unexpected.find(' ') != std::string::npos ? "s " : " ") + unexpected);
    return messages;
}

}  // namespace

std::string commandNames(const CLI::App& app) {
    std::string list;
    for (const std::string& name : commandNameList(app)) list += (list.empty() ? "" : ", ") + name;
    return list;
}

std::string parseFailureMessage(const CLI::App& app, const CLI::Error& error) {
    std::vector<CLI::App*> parsed = app.get_subcommands();
    // With nested or several parsed commands the last one is blamed; with none, the program
    // itself.
    const CLI::App* command = parsed.empty() ? &app : parsed.back();
    const bool sub = command != &app;
    // (CLI11 gives these errors the command's name as their own name.)
    std::vector<std::string> what{error.what()};
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) what = extrasMessages(*command);
    // Reading what[0] is sound here because a RequiredError is not an ExtrasError, so `what` still
    // holds its one original line, whereas extrasMessages may give an empty list.
    if (!sub && dynamic_cast<const CLI::RequiredError*>(&error) && what[0].find("subcommand") != std::string::npos) {
        // Options before any command: the program's own are --help and --version.
        what = extrasMessages(app);
        what.push_back("give a command: " + commandNames(app));
    }
    std::string message;
    // For the command run, an unknown option becomes "shadeloom: run: unknown option --foo";
    // without a command the middle part is left out.
    for (const std::string& line : what)
        message += "shadeloom: " + (sub ? command->get_name() + ": " : "") + line + "\n";
    message += "shadeloom: '" + (sub ? "shadeloom " + command->get_name() + " --help" : std::string("shadeloom help")) +
               "' lists " + (sub ? "its options" : "the commands") + "\n";
    return message;
}

// The order of the tests decides: an option goes to the parser, then a known command does, and
// what is left is `help` or a mistake. Help that was asked for goes to standard output with
// kExitOk, while the table for an empty command line goes to standard error.
int commandWordExitCode(const CLI::App& app, int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "shadeloom: give a command:\n%s", commandTable(app).c_str());
        std::fprintf(stderr, "shadeloom: 'shadeloom help COMMAND' lists a command's options\n");
        return kExitUnusable;
    }
    if (argv[1][0] == '-') return -1;
    const std::vector<std::string> names = commandNameList(app);
    for (const std::string& name : names)
        if (name == argv[1]) return -1;
    if (std::strcmp(argv[1], "help") != 0)
        return unusable(withNearestName(std::string("unknown command ") + argv[1] + " (commands: " +
                                            commandNames(app) + ")",
                                        argv[1], names));
    if (argc == 2) {
        std::fputs(app.help().c_str(), stdout);
        return kExitOk;
    }
    // The argument count is tested together with the name, so "help run x" matches no command here
    // and gets the message about taking one command.
    for (const CLI::App* command : commands(app))
        if (command->get_name() == argv[2] && argc == 3) {
            std::fputs(command->help().c_str(), stdout);
            return kExitOk;
        }
    if (argc > 3)
        return unusable("help takes one command: shadeloom help COMMAND (commands: " + commandNames(app) + ")");
    return unusable(withNearestName(
        std::string("help: unknown command ") + argv[2] + " (commands: " + commandNames(app) + ")", argv[2], names));
}

}  // namespace cli
