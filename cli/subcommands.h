// The subcommands of `shadeloom`, each in its command_NAME.cpp; main.cpp
// adds them.
#pragma once

namespace CLI {
class App;
}

namespace cli {

// Each sets *exitCode when it runs.
void addInfoCommand(CLI::App& app, int* exitCode);
void addRunCommand(CLI::App& app, int* exitCode);
void addRenderCommand(CLI::App& app, int* exitCode);

}  // namespace cli
