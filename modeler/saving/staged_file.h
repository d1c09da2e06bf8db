// A file written in full under its temporary name, waiting to be put in place
// of its target, and the step that puts such files in place. Shared by the
// single save (atomic_file.cpp) and the save group (save_group.cpp).
#pragma once

#include <string>
#include <vector>

#include "modeler/saving/output_sink.h"
#include "modeler/saving/save_platform.h"
#include "modeler/saving/save_target.h"
#include "modeler/saving/scratch_files.h"
#include "modeler/saving/temporary_lock.h"

namespace modeler {

struct StagedFile {
    std::string given;      // the path as asked for, for messages
    std::string target;     // the file to replace (links followed)
    std::string temporary;  // where the new bytes are
    FileIdentity written;   // the new file
    bool targetExisted = false;
    ScratchEntry* guard = nullptr;  // guards `temporary` until it is in place
    TemporaryLock lock;             // held on `temporary` until it is in place or gone
    std::string warning;            // what the new file could not keep of the old, shown once it is in place
    // Set while committing.
    bool placed = false;
    bool keptOld = false;  // `temporary` holds the target's old file
};

// Writes the whole file under staged->temporary (its template filled in)
// and flushes it to the disk; on failure the temporary file is gone and
// *reason is the full message ("cannot write "PATH": REASON").
bool writeStagedFile(const SaveTarget& target, const SinkWriter& write, StagedFile* staged, std::string* reason);

// Puts the files in place in order. When one cannot be, those already
// placed are taken back where the target still holds this process's file
// (the old file returns, or a new name goes), and false comes with the
// reason. Every temporary name is gone afterwards, every lock released and
// every guard unguarded (not released). The caller holds the stop signals. The folders
// are flushed to the disk after a commit unless `flushFolders` is false (the
// caller does it), and always after a failed one.
bool commitStagedFiles(std::vector<StagedFile>& files, bool flushFolders, std::string* error);

// "WHAT "PATH": REASON" ("cannot write "a.obj": No space left on device"),
// without the colon when there is no reason.
std::string saveFailure(const char* what, const std::string& path, const std::string& reason);

// A staged file given up: its temporary file is removed, unlocked and
// unguarded.
void discardStagedFile(StagedFile& file);

// Flushes the folder of each of `targets` (files put in place, links
// followed) to the disk, once for each folder, so that the new names stay
// after a crash. For saves made with SaveOptions::callerFlushesFolders.
void flushFolders(const std::vector<std::string>& targets);

}  // namespace modeler
