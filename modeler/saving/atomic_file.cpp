/*
 * Saves a file by way of a temporary one: the target is resolved, a scratch entry reserved, the
 * contents written under the temporary name, and the result either staged in a group or renamed
 * into place at once. The scratch entry is reserved before writing starts, so that the file is
 * covered from the beginning. Warnings gather per thread until they are taken.
 */
#include "modeler/saving/atomic_file.h"

#include <utility>
#include <vector>

#include "modeler/saving/save_group.h"
#include "modeler/saving/scratch_files.h"
#include "modeler/saving/staged_file.h"

namespace modeler {

bool writeFileAtomically(const std::string& path, const SinkWriter& write, SaveGroup* group, std::string* error) {
    SaveTarget target;
    std::string reason;
    if (!resolveSaveTarget(path, group ? group->options() : SaveOptions{}, &target, &reason)) {
        if (error)
            *error = path.empty() ? "cannot write a file with an empty name" : saveFailure("cannot write", path, reason);
        return false;
    }
    StagedFile staged;
    staged.given = path;
    staged.target = target.path;
    staged.targetExisted = target.exists;
    staged.temporary = temporaryNameTemplate(target.path);
    staged.guard = group ? group->entryFor(staged.temporary.size()) : reserveScratchEntry(staged.temporary.size());
    bool written = false;
    try {
        written = writeStagedFile(target, write, &staged, &reason);
        // The group gets a copy, so staged still names the file and its entry if staging throws.
        if (written && group) group->stage(staged);
    } catch (...) {
        // The writer ran out of memory, say: its file is removed already;
        // a file written but not staged goes too.
        if (written) discardStagedFile(staged);
        releaseScratchEntry(staged.guard);
        throw;
    }
    if (!written) {
        releaseScratchEntry(staged.guard);
        if (error) *error = reason;
        return false;
    }
    if (group) return true;
    // Alone, the save holds the stop signals only while it renames.
    std::vector<StagedFile> alone;
    alone.push_back(std::move(staged));
    // Signals that the caller already holds must stay held after this save, so they are released
    // below only if they weren't held before.
    bool heldBefore = stopSignalsHeld();
    bool held = holdStopSignals();
    // A failed commit clears up its own files; only a save stopped before the commit has to
    // discard its file here.
    bool ok = held && commitStagedFiles(alone, true, &reason);
    if (held) endCommitStep();
    else discardStagedFile(alone[0]);
    if (!heldBefore) releaseStopSignals();
    releaseScratchEntry(alone[0].guard);
    if (!ok && error) *error = held ? reason : saveFailure("cannot write", path, "stopped");
    return ok;
}

namespace {
thread_local std::vector<std::string> warnings;
}

void noteSaveWarning(const std::string& text) { warnings.push_back(text); }

// Taking the warnings also empties the list, so none is shown twice.
std::vector<std::string> takeSaveWarnings() { return std::exchange(warnings, {}); }

bool writeToStream(std::FILE* stream, const std::string& streamName, const SinkWriter& write, std::string* error) {
    OutputSink sink{stream, 0};
    std::string reason;
    if (writeAndFlush(&sink, write, &reason)) return true;
    if (error) *error = "cannot write to " + streamName + ": " + reason;
    return false;
}

}  // namespace modeler
