// The calls by which a save reaches the disk, which tests replace to make
// the disk fail, and the system's words for what failed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace modeler {

// Each gives 0 or an errno value.
struct SaveCalls {
    // Hands the written file's bytes to the disk and waits for them (fsync).
    std::function<int(int fd)> flush;
    // Closes the written file.
    std::function<int(std::FILE* file)> close;
    // Puts the temporary file `from` in place of `to`. Sets *keptOld when
    // `from` then holds the file `to` held (the two were exchanged), which
    // lets a failed commit put it back.
    std::function<int(const std::string& from, const std::string& to, bool* keptOld)> rename;
    // Hands a folder's entries (the renames in it) to the disk and waits
    // for them; nothing where the system flushes no folders (Windows).
    std::function<int(const std::string& folder)> flushFolder;
};
const SaveCalls& systemSaveCalls();
// The calls of every later save, until set again (with systemSaveCalls()).
void setSaveCalls(const SaveCalls& calls);
// The calls saves make now (systemSaveCalls unless a test set others).
const SaveCalls& saveCalls();

// The system's text for an errno value.
std::string systemReason(int errorNumber);

}  // namespace modeler
