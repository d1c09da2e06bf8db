/*
 * Gathers finished temporary files and puts them in place together. The constructor reserves
 * clean-up entries, a save takes one through entryFor and hands its file to stage, and commit or
 * the destructor gives the entries back.
 */
#include "modeler/saving/save_group.h"

#include "modeler/saving/save_target.h"

namespace modeler {

SaveGroup::SaveGroup(const std::vector<std::string>& targets, const SaveOptions& options)
    : options_(options) {
    for (const std::string& path : targets) {
        SaveTarget target;
        std::string ignored;
        // A target refused now is refused again by its save, with the reason.
        if (!resolveSaveTarget(path, options_, &target, &ignored)) continue;
        spare_.push_back(reserveScratchEntry(temporaryNameTemplate(target.path).size()));
    }
}

SaveGroup::~SaveGroup() {
    for (StagedFile& file : staged_) {
        discardStagedFile(file);
        releaseScratchEntry(file.guard);
    }
    for (ScratchEntry* entry : spare_) releaseScratchEntry(entry);
}

ScratchEntry* SaveGroup::entryFor(size_t temporaryLength) {
    for (auto entry = spare_.begin(); entry != spare_.end(); ++entry) {
        // An entry has room for a limited name length, so one reserved for a shorter target is
        // passed over.
        if (scratchEntryRoom(*entry) < temporaryLength) continue;
        ScratchEntry* taken = *entry;
        spare_.erase(entry);
        return taken;
    }
    return reserveScratchEntry(temporaryLength);
}

void SaveGroup::stage(StagedFile file) {
    // A second save of one target replaces the first.
    for (StagedFile& earlier : staged_)
        if (earlier.target == file.target) {
            // The file goes before its entry does, so it is not left unguarded.
            discardStagedFile(earlier);
            releaseScratchEntry(earlier.guard);
            earlier = std::move(file);
            return;
        }
    staged_.push_back(std::move(file));
}

bool SaveGroup::commit(std::string* error) {
    if (!holdStopSignals()) {
        *error = "stopped before the outputs were put in place";
        // The staged files stay listed here, for the destructor to discard.
        return false;
    }
    bool ok = commitStagedFiles(staged_, !options_.callerFlushesFolders, error);
    endCommitStep();
    if (!ok) releaseStopSignals();
    for (StagedFile& file : staged_) releaseScratchEntry(file.guard);
    // Emptied after a failure too, so the destructor does not release the same entries twice.
    staged_.clear();
    return ok;
}

}  // namespace modeler
