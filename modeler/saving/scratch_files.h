// Temporary files of saves under way, removed when the process is stopped by
// SIGINT, SIGTERM or SIGHUP (Ctrl+C, Ctrl+Break or closing the console on
// Windows), so that an interrupted save leaves nothing beside its targets.
//
// The stop handler walks a list of entries and calls unlink on the paths it
// finds; it never allocates. An entry is therefore reserved, with room for
// the path it will hold, before the save writes its first byte, and guarding
// a file only copies its name into that room. Entries are never freed, only
// handed to the next save, so the list grows to the most saves ever under
// way at once and holds paths of any length.
//
// Once a run has begun to put its files in place (holdStopSignals), a stop
// signal no longer ends it: the run is done and finishes with its outputs in
// place. The signal is kept and takes effect at releaseStopSignals.
#pragma once

#include <cstddef>
#include <string>

namespace modeler {

struct ScratchEntry;

// An entry with room for a path of `pathLength` bytes; it guards nothing yet.
ScratchEntry* reserveScratchEntry(size_t pathLength);
// The longest path the entry holds.
size_t scratchEntryRoom(const ScratchEntry* entry);
// On a stop signal `path` is removed. `path` fits the room reserved.
void guardScratchFile(ScratchEntry* entry, const std::string& path);
// The file is no longer removed on a stop signal; the entry stays reserved.
void unguardScratchFile(ScratchEntry* entry);
// The entry goes back for another save to reserve. Null does nothing.
void releaseScratchEntry(ScratchEntry* entry);

// What the stop handler does, callable directly: every guarded file is
// removed and its entry guards nothing after. Async-signal-safe.
void cleanUpScratchFiles();

// For a helper thread (a progress line): stop signals are not handled on
// it, so the handler runs on a thread that saves, between its steps, never
// beside a save that is making a file.
void keepStopSignalsOffThisThread();

// From here on a stop signal is kept instead of ending the process, and
// SIGINT, SIGTERM and SIGHUP are blocked on the calling thread until
// endCommitStep. False when a stop signal is already being handled (on
// another thread): the process is about to end, and nothing may be put in
// place.
bool holdStopSignals();
// Whether stop signals are held now.
bool stopSignalsHeld();
// The stop signals are unblocked on the calling thread; they stay held.
void endCommitStep();
// A stop signal kept since holdStopSignals takes effect now (the process
// ends by it); without one, stop signals end the process again.
void releaseStopSignals();

}  // namespace modeler
