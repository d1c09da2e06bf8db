// Finds an export of a module the host process has already loaded. The plug-in
// never loads a module itself: a host without its core library simply has none.
#pragma once

// The address of `symbol` in the loaded module `moduleName`, or null when the
// module is not loaded or lacks the export.
void* findLoadedModuleExport(const char* moduleName, const char* symbol);
