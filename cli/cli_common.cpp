#include "cli/cli_common.h"

#include <cstdio>

#include "modeler/dynamic_library.h"
#include "modeler/modeler.h"

namespace cli {

std::string defaultPluginPath() {
#ifdef _WIN32
    return modeler::executableDirectory() + "/qx_shadeloom.dll";
#else
    return modeler::executableDirectory() + "/qx_shadeloom.so";
#endif
}

bool printHostReport(const modeler::Modeler& modeler) {
    bool failed = false;
    for (const modeler::HostMessage& message : modeler.messages()) {
        std::fprintf(stderr, "%s: %s\n", modeler::messageKindName(message.kind), message.text.c_str());
        if (message.hasSecondLine && !message.secondLine.empty())
            std::fprintf(stderr, "    %s\n", message.secondLine.c_str());
        failed = failed || message.kind == modeler::MessageKind::Error;
    }
    for (const std::string& fault : modeler.hostFaults()) {
        std::fprintf(stderr, "host fault: %s\n", fault.c_str());
        failed = true;
    }
    return failed;
}

int unusable(const std::string& message) {
    std::fprintf(stderr, "shadeloom: %s\n", message.c_str());
    return kExitUnusable;
}

}  // namespace cli
