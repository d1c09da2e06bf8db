// Where a run may write, and writing a run's files so that a failure leaves
// every output path as it was.
//
// Outputs are checked before a run starts, so that a long run is never
// wasted on a path that cannot be saved. They are written only once the run
// has succeeded: each to a temporary file beside its target, flushed to the
// disk, and only when all are written are they put in place together (see
// modeler/saving/save_group.h). A failure before that touches no target.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/output_settings.h"
#include "modeler/saving/save_group.h"

namespace CLI {
class App;
}

namespace cli {

enum class OutputKind { Object, Picture };

// The standard-output name of an object output or input.
inline bool isStandardStream(const std::string& path) { return path == "-"; }

// --break-links, for every save of the command, read into a record of the
// command's options and handed to each check and write of its outputs.
struct SaveSettings {
    bool breakLinks = false;
    // A batch's process of one object: the batch flushes the output folders
    // (flushSavedFolders) once for the objects that ended together, before
    // their lines say they are saved.
    bool batchFlushesFolders = false;
};
void addSaveOptions(CLI::App& command, SaveSettings& settings);

// True when `path` can take the output: not empty, not a folder, in a folder
// that exists and is writable, with an extension the tool writes, and a file
// the save may replace (links followed; see modeler/saving/save_target.h).
// Otherwise false and the reason in *error, which starts with `option`.
// Temporary files of the path left by a run that was killed are removed,
// with a line on standard error (unless --quiet), unless `leftFiles` says
// that this was done already.
enum class LeftTemporaries { Remove, RemovedAlready };
bool checkOutputPath(const std::string& option, const std::string& path, OutputKind kind, const SaveSettings& saving,
                     const OutputSettings& printing, std::string* error,
                     LeftTemporaries leftFiles = LeftTemporaries::Remove);
// What checkOutputPath removes, for several paths at once: each folder is
// read once however many of the paths are in it.
void removeLeftTemporaries(const std::vector<std::string>& paths, const OutputSettings& printing);

// An output as the command line named it.
struct NamedOutput {
    std::string option;  // "-o", "--render", ...
    std::string path;
};

// False when two outputs name one file (after links), with both in *error.
bool checkDistinctOutputs(const std::vector<NamedOutput>& outputs, std::string* error);

// False with "cannot write to standard output: REASON" when what was
// printed there could not all be written (a full disk, a closed pipe).
// The reason is that of the first write to standard output that failed
// (errno has moved on by the time a later flush finds the stream's error).
bool flushStream(std::FILE* stream, std::string* error);
// Flushes standard output: 0 while everything written there went through,
// otherwise the errno value of its first failure.
int standardOutputFailure();

// One file a run wants to write: `write` makes it at `path`, saving it
// through the run's group, or gives false with the reason.
struct PendingOutput {
    std::string path;
    std::function<bool(const std::string& path, modeler::SaveGroup* group, std::string* error)> write;
    const char* phase = "save";  // what the progress line and --timings call the write
};

// Flushes the folders that `paths` (saved files, links followed) are in to
// the disk, so that what was saved there stays after a crash.
void flushSavedFolders(const std::vector<std::string>& paths);

// Writes all outputs in order, or none: on failure the paths hold what they
// held before, no file is left behind, and *error says why. `beforeCommit`,
// when given, runs once everything is written and before anything is put in
// place; false from it gives up the outputs as a failed write does.
bool writeOutputs(const std::vector<PendingOutput>& outputs, const SaveSettings& saving, std::string* error,
                  const std::function<bool(std::string* error)>& beforeCommit = nullptr);

}  // namespace cli
