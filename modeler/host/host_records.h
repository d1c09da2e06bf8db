// The plain records the stand-in Modeler speaks in: the messages it shows,
// how it makes element handles, the options it is made with, its undo steps
// and the servers a plug-in offers. Shared by the Modeler and the files that
// implement its parts (host_state.h), so neither has to include the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modeler/system/fault_injection.h"

namespace modeler {

enum class MessageKind { Info, Warning, Error };

struct HostMessage {
    MessageKind kind = MessageKind::Info;
    std::string text;
    std::string secondLine;  // empty when the plug-in passed null
    bool hasSecondLine = false;
};

const char* messageKindName(MessageKind kind);

// How the host makes element handles (see element_ids.h).
enum class IdScheme {
    Pointers,    // pointer-like values 64 bytes apart, as heap addresses would be
    Crowded,     // values whose bits 4-16 take only a few patterns
    RepeatLow32  // values whose low 32 bits are the same for every element of a kind
};

struct HostOptions {
    IdScheme idScheme = IdScheme::Pointers;
    FaultInjection faults;
    // Where the stand-in core libraries are (gcore9.dll, gcore.dll and the
    // noexport/ copies); empty means the folder of the running program.
    std::string coreLibraryDirectory;
};

// One kept mesh edit (or a merged undo group of them).
struct UndoStep {
    std::string label;
    size_t changeCount = 0;
};

struct ServerInfo {
    std::string className;
    std::string name;
    std::vector<std::pair<uint32_t, std::string>> tags;  // (code, text) in table order
};

}  // namespace modeler
