/*
 * Turns what the host recorded during a command into lines on standard error, messages first and
 * then host faults, and folds both into the one flag it returns.
 */
#include "cli/host_report.h"

#include <cstdio>
#include <string>

#include "modeler/host/modeler.h"

namespace cli {

bool printHostReport(const modeler::Modeler& modeler, const OutputSettings& printing) {
    bool failed = false;
    for (const modeler::HostMessage& message : modeler.messages()) {
        // Skipping here cannot lose a failure, since only info messages are passed over.
        if (message.kind == modeler::MessageKind::Info && printing.quiet) continue;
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

}  // namespace cli
