// Files a save has made but not yet handed over, removed (or put back) when
// the process is stopped by SIGINT, SIGTERM or SIGHUP (Ctrl+C, Ctrl+Break or
// closing the console on Windows), so that an interrupted save leaves its
// destination as it was and nothing beside it.
//
// The registry is a fixed table of C strings, so the signal handler only
// reads memory and calls unlink and rename. A path too long for a slot, or a
// full table, is simply not guarded; the save itself still works.
#pragma once

#include <string>

namespace modeler {

// A guarded entry; -1 when it could not be registered.
using ScratchSlot = int;

// On a stop signal: `path` is removed.
ScratchSlot guardScratchFile(const std::string& path);
// On a stop signal: `aside`, a second name of what `original` held, is put
// back as `original` (and removed when it already is that file).
ScratchSlot guardKeptAside(const std::string& aside, const std::string& original);
// The entry is done with (the save finished or cleaned up after itself).
void releaseScratchSlot(ScratchSlot slot);

// What the stop handler does, callable directly: every guarded entry is
// removed or put back, and the table is emptied. Async-signal-safe.
void cleanUpScratchFiles();

}  // namespace modeler
