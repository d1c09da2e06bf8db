#pragma once

#include <string>

namespace qxtest {

// The folder of the built binaries: $QX_BIN_DIR when set, else the folder of
// the running test program.
std::string binDir();
// The plug-in library in binDir().
std::string pluginPath();
// The command-line program in binDir().
std::string shadeloomPath();

}  // namespace qxtest
