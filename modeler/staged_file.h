// A file written in full under its temporary name, waiting to be put in place
// of its target, and the step that puts such files in place. Shared by the
// single save (atomic_file.cpp) and the save group (save_group.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modeler/scratch_files.h"
#include "modeler/temporary_lock.h"

namespace modeler {

// Which file a name stands for, so that a rollback touches only the file
// this process wrote.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
    bool operator==(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

// The file a path names now; unknown when there is none.
FileIdentity identityOf(const std::string& path);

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

// Puts the files in place in order. When one cannot be, those already
// placed are taken back where the target still holds this process's file
// (the old file returns, or a new name goes), and false comes with the
// reason. Every temporary name is gone afterwards, every lock released and
// every guard unguarded (not released). The caller holds the stop signals. The folders
// are flushed to the disk after a commit unless `flushFolders` is false (the
// caller does it), and always after a failed one.
bool commitStagedFiles(std::vector<StagedFile>& files, bool flushFolders, std::string* error);

// The calls saves make now (systemSaveCalls unless a test set others).
struct SaveCalls;
const SaveCalls& saveCalls();

// A staged file given up: its temporary file is removed, unlocked and
// unguarded.
void discardStagedFile(StagedFile& file);

}  // namespace modeler
