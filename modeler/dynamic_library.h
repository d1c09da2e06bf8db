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

}  // namespace modeler
