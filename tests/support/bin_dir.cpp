/*
 * Joins file names to one folder of built binaries; a QX_BIN_DIR set to nothing counts as unset,
 * so the running program's folder serves.
 */
#include "support/bin_dir.h"

#include <cstdlib>

#include "modeler/system/dynamic_library.h"

namespace qxtest {

std::string binDir() {
    if (const char* dir = std::getenv("QX_BIN_DIR"); dir && *dir) return dir;
    return modeler::executableDirectory();
}

std::string pluginPath() { return binDir() + "/" + modeler::pluginFileName(); }

std::string shadeloomPath() {
#ifdef _WIN32
    return binDir() + "/shadeloom.exe";
#else
    return binDir() + "/shadeloom";
#endif
}

}  // namespace qxtest
