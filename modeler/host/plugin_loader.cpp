// Loading a plug-in library the way the host does: open it, find the module
// descriptor, check its synchronisation word, call startup; at the end call
// shutdown with the token and close the library.
#include <cstdio>

#include "modeler/host/host_state.h"

namespace modeler {

namespace {

// Pads to eight digits, so 255 gives "0x000000FF". That is 10 characters plus the terminator,
// which fits the 16-byte buffer.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Servers are listed until a record without a name; a table that never ends
// is cut off rather than walked into other memory.
constexpr int kMaxServers = 256;
// The same kind of limit for the tag list of a single server.
constexpr int kMaxTags = 64;

}  // namespace

// The plug-in fields of host are set only after every check has passed, so a failed load leaves no
// plug-in recorded. The core library loaded on the way is not unloaded again. error may be null.
bool loadPluginLibrary(HostState& host, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (host.plugin) return fail("a plug-in is already loaded");
    // Comes before the plug-in is opened, so the core library is already there when the plug-in's
    // own code first runs.
    if (!loadCoreLibrary(host, error)) return false;

    std::string reason;
    LibraryHandle library = openLibrary(path, &reason);
    if (!library) return fail("cannot load the plug-in " + path + ": " + reason);
    auto* descriptor = static_cast<const ModuleDescriptor*>(librarySymbol(library, QX_MODULE_DESCRIPTOR_SYMBOL));
    if (!descriptor) {
        closeLibrary(library);
        return fail(path + " exports no " QX_MODULE_DESCRIPTOR_SYMBOL ": not a plug-in module");
    }
    if (descriptor->syncWord != kModuleSyncWord) {
        closeLibrary(library);
        return fail(path + ": bad synchronisation word " + hex(descriptor->syncWord) + " (expected " +
                    hex(kModuleSyncWord) + ")");
    }
    if (!descriptor->servers) {
        closeLibrary(library);
        return fail(path + ": the module descriptor has no server table");
    }
    void* token = nullptr;
    // Startup is optional. Without it the token stays null and the load succeeds; a null token
    // means refusal only when startup was called.
    if (descriptor->startup) {
        // Startup may call back into the host, so this host is made active just for the call. The
        // old pointer returns before the token is checked, which covers both outcomes.
        HostState* previous = activeHost;
        activeHost = &host;
        token = descriptor->startup();
        activeHost = previous;
        if (!token) {
            closeLibrary(library);
            return fail(path + ": the module's startup function refused to start (null token)");
        }
    }
    host.plugin = library;
    host.descriptor = descriptor;
    host.startupToken = token;
    return true;
}

void unloadPluginLibrary(HostState& host) {
    // Makes a repeated unload do nothing; the Modeler destructor relies on this when no plug-in
    // was loaded.
    if (!host.plugin) return;
    // Shutdown must run before the library closes, because its code and the descriptor live inside
    // that library.
    if (host.descriptor->shutdown) {
        HostState* previous = activeHost;
        activeHost = &host;
        host.descriptor->shutdown(host.startupToken);
        activeHost = previous;
    }
    closeLibrary(host.plugin);
    host.plugin = nullptr;
    host.descriptor = nullptr;
    host.startupToken = nullptr;
}

std::vector<ServerInfo> readServers(const ModuleDescriptor& descriptor) {
    std::vector<ServerInfo> servers;
    for (int i = 0; i < kMaxServers; ++i) {
        const ServerRecord& record = descriptor.servers[i];
        // A record lacking either its class name or its name ends the table.
        if (!record.className || !record.name) break;
        ServerInfo info{record.className, record.name, {}};
        // A missing tag list gives a server without tags. Otherwise the list ends at the first
        // null text or after kMaxTags entries.
        for (int t = 0; record.tags && t < kMaxTags && record.tags[t].text; ++t)
            info.tags.emplace_back(record.tags[t].code, record.tags[t].text);
        servers.push_back(std::move(info));
    }
    return servers;
}

const ServerRecord* findServer(const ModuleDescriptor& descriptor, const std::string& name) {
    for (int i = 0; i < kMaxServers; ++i) {
        const ServerRecord& record = descriptor.servers[i];
        if (!record.className || !record.name) break;
        // Only the name is compared, not the class, so the first of two servers sharing a name
        // wins. The pointer refers to the plug-in's table and lasts until the library is closed.
        if (name == record.name) return &record;
    }
    return nullptr;
}

}  // namespace modeler
