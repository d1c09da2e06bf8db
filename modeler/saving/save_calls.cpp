/*
 * Keeps one process-wide table of disk calls, a copy of the system's until setSaveCalls overwrites
 * it whole; systemSaveCalls holds its own copy, so the system's calls can be put back.
 */
#include "modeler/saving/save_calls.h"

#include <cerrno>
#include <cstring>

#include "modeler/saving/save_platform.h"

namespace modeler {

namespace {

SaveCalls& calls() {
    static SaveCalls current = systemSaveCalls();
    return current;
}

}  // namespace

const SaveCalls& systemSaveCalls() {
    static const SaveCalls system{systemFlush, [](std::FILE* file) { return std::fclose(file) == 0 ? 0 : errno; },
                                  systemRename, flushFolder};
    return system;
}

void setSaveCalls(const SaveCalls& replacement) { calls() = replacement; }

const SaveCalls& saveCalls() { return calls(); }

std::string systemReason(int errorNumber) {
    const char* text = std::strerror(errorNumber);
    // A null text would not construct a string.
    return text ? text : "error " + std::to_string(errorNumber);
}

}  // namespace modeler
