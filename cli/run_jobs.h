// run ... --output-dir DIR --jobs N: a batch's objects run up to N at a
// time, each in a process of this program of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/output_settings.h"

namespace CLI {
class App;
}

namespace cli {

struct JobRunOptions {
    unsigned count = 1;        // --jobs: a batch's processes at once
    long long batchItem = -1;  // --batch-item: the one object a child of a batch runs
    std::string subcommand = "run";  // the one the batch's children are started with
    std::string batchObject;   // --batch-object: that object's path, when the batch read its list
    bool objectsFromList = false;  // --files-from gave objects: each child is handed its own by --batch-object
};

// Adds --jobs, and the hidden --batch-item K by which a child process of a
// batch runs the K-th object, and --batch-object PATH by which it is given
// that object when the batch read it from a list (--files-from), which the
// child could not read again from standard input.
void addJobRunOptions(CLI::App& run, JobRunOptions& options);

// A batch as the run command runs it one object at a time; an index is
// the object's among the batch's inputs.
struct BatchItems {
    // Runs one object in this process and gives its exit code.
    std::function<int(size_t index)> runHere;
    // Prints the object's line ("NAME: saved as PATH") for its exit code.
    std::function<void(size_t index, int exitCode)> report;
    // Where the object is saved.
    std::function<std::string(size_t index)> output;
};

// Runs every object of `inputs` (the paths as given) in a child process
// started with --batch-item, up to jobs.count at once, and passes on what each child printed, then its
// line, in the objects' order, so both streams read as they would one
// object after the other. A child leaves its output folder's flush to this
// process, which makes it once for the children that ended together, before
// their lines say that their objects are saved. An object whose child cannot be started runs here
// once the children before it have ended. Gives the worst exit code; a stop
// signal ends this program the same way once every child has ended. A
// child puts its files in place only once its lines have been written out
// here (batchLetsOutputsIn).
int runBatchInProcesses(const JobRunOptions& jobs, const std::vector<std::string>& inputs,
                        const OutputSettings& printing, const BatchItems& batch);

// In a child process of a batch, once its outputs are written and its
// summary printed: the child's standard output is closed, so that the batch
// has the whole of it, and the child waits until the batch has printed it
// and all before it. True when the batch's own standard output took it
// all, and the outputs may be put in place; otherwise false with the
// reason ("cannot write to standard output: No space left on device"), as
// a single run whose standard output fails saves nothing.
bool batchLetsOutputsIn(std::string* error);

}  // namespace cli
