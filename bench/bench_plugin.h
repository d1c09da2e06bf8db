// Where the benchmarks find the built plug-in: next to their own program.
#pragma once

#include <string>

#include "modeler/dynamic_library.h"

namespace benchplugin {

inline std::string pluginPath() {
#ifdef _WIN32
    return modeler::executableDirectory() + "/qx_shadeloom.dll";
#else
    return modeler::executableDirectory() + "/qx_shadeloom.so";
#endif
}

}  // namespace benchplugin
