// Saves that succeed or fail together. Every save handed the group
// (writeFileAtomically and the saves over it) writes its file in full under
// a temporary name and flushes it, touching no target; commit() then puts them all in
// place in one short step during which stop signals are held. A group given
// up (a failed write, or destroyed uncommitted) removes its temporary files,
// so a run that fails before the commit leaves every target as it was, and
// never puts anything "back" over a file another process has saved since.
//
//     modeler::SaveGroup group(paths, options);
//     ok = saveObjectFile(a, ..., &group, &error) && writePng(picture, b, &group, &error) &&
//          group.commit(&error);
#pragma once

#include <string>
#include <vector>

#include "modeler/saving/save_target.h"
#include "modeler/saving/staged_file.h"

namespace modeler {

class SaveGroup {
public:
    // `targets` are the paths the group's saves will name; a clean-up entry
    // is reserved for each before anything is written.
    SaveGroup(const std::vector<std::string>& targets, const SaveOptions& options);
    ~SaveGroup();
    SaveGroup(const SaveGroup&) = delete;
    SaveGroup& operator=(const SaveGroup&) = delete;

    // Puts every staged file in place, or none (see commitStagedFiles); false
    // with "cannot write "PATH": REASON". Once the step has begun the run is
    // taken as done: stop signals stay held after it succeeds, until
    // releaseStopSignals (scratch_files.h).
    bool commit(std::string* error);

    // For writeFileAtomically.
    const SaveOptions& options() const { return options_; }
    ScratchEntry* entryFor(size_t temporaryLength);
    void stage(StagedFile file);

private:
    SaveOptions options_;
    std::vector<ScratchEntry*> spare_;  // reserved, guarding nothing yet
    std::vector<StagedFile> staged_;
};

}  // namespace modeler
