// The operating system's run-time loader, as the host uses it: open a shared
// library by path, find a symbol, close it.
#pragma once

#include <string>

namespace modeler {

using LibraryHandle = void*;

// Null with the loader's reason in *error on failure.
LibraryHandle openLibrary(const std::string& path, std::string* error);
void* librarySymbol(LibraryHandle library, const char* name);
void closeLibrary(LibraryHandle library);
// Whether a module of that name (e.g. "gcore9.dll") is loaded in the process.
bool libraryLoaded(const std::string& moduleName);

// The folder of the running program, without a trailing separator.
std::string executableDirectory();

// The plug-in library's file name on this platform ("qx_shadeloom.so" or
// "qx_shadeloom.dll"), and its path beside the running program, where the
// build and the install put it.
const char* pluginFileName();
std::string pluginBesideExecutable();

}  // namespace modeler
