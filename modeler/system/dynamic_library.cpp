/*
 * Wraps the system's run-time loader behind one set of functions, with one body for Windows and
 * one for systems with dlopen. A handle from openLibrary goes to librarySymbol and at last to
 * closeLibrary, which ignores null. The plug-in's path is built from the running program's folder,
 * so it does not depend on the working directory.
 */
#include "modeler/system/dynamic_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

namespace modeler {

#ifdef _WIN32

LibraryHandle openLibrary(const std::string& path, std::string* error) {
    // LoadLibrary wants backslashes; paths here are joined with '/'.
    std::string native = path;
    for (char& c : native)
        if (c == '/') c = '\\';
    HMODULE module = LoadLibraryA(native.c_str());
    if (!module && error) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<LibraryHandle>(module);
}

void* librarySymbol(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(LibraryHandle library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

bool libraryLoaded(const std::string& moduleName) {
    return GetModuleHandleA(moduleName.c_str()) != nullptr;
}

std::string executableDirectory() {
    // Room for the longest path Windows allows. A failed call gives length 0, hence an empty path
    // and "." as the folder.
    std::vector<char> buffer(32768);
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
    std::string path(buffer.data(), length);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

#else

LibraryHandle openLibrary(const std::string& path, std::string* error) {
    // Local binding: the plug-in's hidden symbols stay its own, and the core
    // library is found by its SONAME only through an explicit lookup.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        *error = reason ? reason : "dlopen failed";
    }
    return handle;
}

void* librarySymbol(LibraryHandle library, const char* name) {
    return dlsym(library, name);
}

void closeLibrary(LibraryHandle library) {
    if (library) dlclose(library);
}

bool libraryLoaded(const std::string& moduleName) {
    // NOLOAD only finds a module already in the process, so asking never loads one.
    void* handle = dlopen(moduleName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);  // NOLOAD took a reference
    return true;
}

std::string executableDirectory() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return ".";
    std::string path(buffer.data(), size_t(length));
    size_t slash = path.find_last_of('/');
    // "/opt/app/run" gives "/opt/app"; "/run" gives an empty string, to which
    // pluginBesideExecutable still adds its "/".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

#endif

const char* pluginFileName() {
#ifdef _WIN32
    return "qx_shadeloom.dll";
#else
    return "qx_shadeloom.so";
#endif
}

std::string pluginBesideExecutable() { return executableDirectory() + "/" + pluginFileName(); }

}  // namespace modeler
