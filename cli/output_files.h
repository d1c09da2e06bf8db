// Where a run may write, and writing a run's files so that a failure leaves
// every output path as it was.
//
// Outputs are checked before a run starts, so that a long run is never
// wasted on a path that cannot be saved. They are written only once the run
// has succeeded; each file that already exists is first kept aside under a
// hidden name beside it, and when any write fails every output is put back
// as it was and the files the run made are removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

enum class OutputKind { Object, Picture };

// The standard-output name of an object output or input.
inline bool isStandardStream(const std::string& path) { return path == "-"; }

// True when `path` can take the output: not empty, not a folder, in a folder
// that exists and is writable, with an extension the tool writes. Otherwise
// false and the reason in *error, which starts with `option`.
bool checkOutputPath(const std::string& option, const std::string& path, OutputKind kind, std::string* error);

// One file a run wants to write: `write` makes it at `path`, or gives false
// with the reason.
struct PendingOutput {
    std::string path;
    std::function<bool(const std::string& path, std::string* error)> write;
    const char* phase = "save";  // what the progress line and --timings call the write
};

// Writes all outputs in order, or none: on failure the paths hold what they
// held before, no file is left behind, and *error says why.
bool writeOutputs(const std::vector<PendingOutput>& outputs, std::string* error);

}  // namespace cli
