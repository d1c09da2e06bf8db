#include "modeler/system/host_call_guard.h"

namespace modeler {

namespace {

// Set by a host call that ran out of memory; the plug-in's calls come from
// the host's one thread, so a plain flag does.
bool hostOutOfMemory = false;

}  // namespace

void noteHostOutOfMemory() { hostOutOfMemory = true; }

bool hostRanOutOfMemory() { return hostOutOfMemory; }

bool takeHostOutOfMemory() {
    bool was = hostOutOfMemory;
    hostOutOfMemory = false;
    return was;
}

}  // namespace modeler
