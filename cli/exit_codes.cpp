/*
 * Prints the prefixed message, so callers can return the call directly.
 */
#include "cli/exit_codes.h"

#include <cstdio>

namespace cli {

int unusable(const std::string& message) {
    std::fprintf(stderr, "shadeloom: %s\n", message.c_str());
    return kExitUnusable;
}

}  // namespace cli
