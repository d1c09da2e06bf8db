// The module descriptor the host reads from a plug-in library, and the server
// records it lists.
#pragma once

#include "host/lw_types.h"

extern "C" {

// Activation function of a server: (version, global lookup, local record,
// server data). For "CommandSequence" servers the local record is the
// command's LWModCommand.
typedef int32_t (*ActivateFunc)(int32_t version, GlobalFunc global, void* local, void* serverData);

struct ServerTagInfo {
    const char* text;
    uint32_t code;
};

struct ServerRecord {
    const char* className;
    const char* name;
    ActivateFunc activate;
    const ServerTagInfo* tags;
};

struct ModuleDescriptor {
    uint32_t syncWord;
    uint32_t systemVersion;
    uint32_t machineWord;
    void* (*startup)(void);
    void (*shutdown)(void* token);
    const ServerRecord* servers;
};

}  // extern "C"

constexpr uint32_t kModuleSyncWord = 0x04121994u;
constexpr uint32_t kModuleSystemVersion = 3;
constexpr uint32_t kModuleMachineWord = 0x300;
constexpr int32_t kCommandActivationVersion = 3;

// Tag codes of a server's tag list.
constexpr uint32_t kTagUserName = 0x00000;
constexpr uint32_t kTagDescription = 0x40000;
constexpr uint32_t kTagSelectionMode = 0x50000;

// The name of the exported descriptor symbol.
#define QX_MODULE_DESCRIPTOR_SYMBOL "_mod_descrip"
