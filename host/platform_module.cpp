#include "host/platform_module.h"

#if defined(_WIN32)

#include <windows.h>

void* findLoadedModuleExport(const char* moduleName, const char* symbol) {
    // GetModuleHandleA takes no reference, so there is nothing to release.
    HMODULE module = GetModuleHandleA(moduleName);
    if (!module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, symbol));
}

#else

#include <dlfcn.h>

void* findLoadedModuleExport(const char* moduleName, const char* symbol) {
    // RTLD_NOLOAD only finds a module already in the process (by path or by
    // its soname) and never loads one. It still takes a reference, which is
    // dropped at once: the host owns the module's lifetime, and the address
    // stays valid as long as the host keeps it loaded.
    void* module = dlopen(moduleName, RTLD_NOLOAD | RTLD_LAZY);
    if (!module) return nullptr;
    void* address = dlsym(module, symbol);
    dlclose(module);
    return address;
}

#endif
