/*
 * Turns a message kind into lower-case text, with "?" for a value outside the enum.
 */
#include "modeler/host/host_records.h"

namespace modeler {

const char* messageKindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Info: return "info";
    case MessageKind::Warning: return "warning";
    case MessageKind::Error: return "error";
    }
    return "?";
}

}  // namespace modeler
