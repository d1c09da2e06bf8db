// The file a save replaces, as the system sees it: a symbolic link is
// followed to the file it names, and a target the save could not replace
// without losing something (a hard link's other names, its owner) or that
// the user may not write is refused, before anything is written.
//
// Temporary files are named `.NAME.shadeloom-PID-XXXXXX` beside the target,
// so that one left behind by a process that was killed is known by its name
// and can be removed by a later save, once it has proved that no process
// holds the file's lock (temporary_lock.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modeler {

struct SaveOptions {
    // Replace a file that has other hard links: only the name saved to gets
    // the new file, the other names keep the old one.
    bool breakLinks = false;
    // The caller flushes the targets' folders to the disk (flushFolders,
    // save_group.h) once it has put several runs' files in place, instead of
    // each commit doing so: a batch does it once for the objects that ended
    // together. Every file's own bytes are on the disk before it is put in
    // place either way, so a target holds its old file or the whole new one.
    bool callerFlushesFolders = false;
};

struct SaveTarget {
    std::string path;  // the file to replace: `path` given, or where its links lead
    bool exists = false;
    // Of the existing file, for the one that replaces it.
    uint32_t mode = 0;
    int64_t owner = -1;
    int64_t group = -1;
};

// True with *target filled when `path` may be saved: its folder exists and
// is writable, and it is a new name or a regular file the user may write
// (Permission denied, as cp says, otherwise), theirs (unless the process may
// give a file away), with no other hard links unless options.breakLinks.
// Otherwise false with the reason in *reason, which names the link when
// `path` is one whose file is missing.
bool resolveSaveTarget(const std::string& path, const SaveOptions& options, SaveTarget* target,
                       std::string* reason);

// The file a save of `path` replaces: `path`, or the file its symbolic
// links lead to. False with the reason when they lead to no file.
bool followLinks(const std::string& path, std::string* resolved, std::string* reason);

// The temporary name a save of `target` (a resolved path) creates, with
// "XXXXXX" for the six characters that make it unique.
std::string temporaryNameTemplate(const std::string& target);

// Removes the temporary files of `target` left by processes that no longer
// run: files of exactly the temporary names' form whose ID runs no process
// here and whose lock can be taken. Gives their paths.
std::vector<std::string> removeStaleTemporaries(const std::string& target);
// The same for several targets, reading each of their folders once.
std::vector<std::string> removeStaleTemporaries(const std::vector<std::string>& targets);

// "it has 2 other hard links, ...": why a file of `links` names is refused
// without SaveOptions::breakLinks.
std::string otherLinksReason(uint64_t links);

}  // namespace modeler
