// The exit codes of `shadeloom`, and the report of an unusable argument or
// file that gives the last of them.
#pragma once

#include <string>

namespace cli {

constexpr int kExitOk = 0;           // the command ran and showed no error
constexpr int kExitPluginError = 1;  // the plug-in showed an error message (or misused the host)
constexpr int kExitUnusable = 2;     // unusable arguments or files

// Reports an unusable argument or file on standard error; gives kExitUnusable.
int unusable(const std::string& message);

}  // namespace cli
