// A batch on several processes. A child is this program started again with
// the same arguments, so it reads every option exactly as this process did,
// and runs one object as the one-at-a-time loop would: given only that
// object and --batch-item 0 where the objects' places among the arguments
// are certain, else every object and --batch-item K; when the objects came
// from a list, that object by --batch-object.
// What a child prints is held until the objects before it are passed on;
// its --timings lines are counted with this process's own.
#include "cli/run_jobs.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/child_process.h"
#include "cli/exit_codes.h"
#include "cli/output_files.h"
#include "cli/phases.h"
#include "modeler/saving/save_calls.h"

namespace cli {

namespace {

unsigned numberOfCores() { return std::max(1u, std::thread::hardware_concurrency()); }

void passOn(const ChildEnd& end) {
    writeAboveProgressLine([&] {
        std::fwrite(end.out.data(), 1, end.out.size(), stdout);
        standardOutputFailure();
        std::fwrite(end.err.data(), 1, end.err.size(), stderr);
        std::fflush(stderr);
    });
}

// The objects' ends, passed on in the objects' order.
struct InOrder {
    const std::vector<std::string>& inputs;
    const OutputSettings& printing;
    const BatchItems& batch;
    ChildProcesses& children;
    std::vector<std::optional<ChildEnd>> ends;
    std::vector<bool> answered;  // of the children that wait
    // Standard output has taken the first object's summary: from then on a
    // child that waits is answered at once, while no write there has failed.
    bool outputTaken = false;
    size_t passed = 0;
    int worst = kExitOk;

    InOrder(const std::vector<std::string>& batchInputs, const OutputSettings& settings, const BatchItems& items,
            ChildProcesses& processes)
        : inputs(batchInputs), printing(settings), batch(items), children(processes), ends(batchInputs.size()),
          answered(batchInputs.size()) {}

    void add(ChildEnd end) {
        takeChildTimings(printing, &end.err);
        size_t index = end.tag;
        // A child's end after it waited: what it printed first is not out yet.
        if (!end.waiting && ends[index] && ends[index]->waiting) end.out = std::move(ends[index]->out) + end.out;
        ends[index] = std::move(end);
        if (ends[index]->waiting && outputTaken) answer(index);
    }

    void answer(size_t index) {
        if (answered[index]) return;
        answered[index] = true;
        children.answer(ends[index]->tag, standardOutputFailure());
    }

    // Passes on every end that the objects before it let through, once the
    // folders of the objects those children saved are on the disk: one
    // flush for all the children that ended since the last.
    void passOnReady() {
        std::vector<std::string> saved;
        for (size_t index = passed; index < ends.size() && ends[index]; ++index)
            if (ends[index]->exited && ends[index]->exitCode == kExitOk) saved.push_back(batch.output(index));
        if (!saved.empty()) flushSavedFolders(saved);
        while (passed < ends.size() && ends[passed]) {
            ChildEnd& next = *ends[passed];
            // A child that waits has printed all it prints. The first puts
            // its files in place once that is out here, as a single run
            // does once its summary is, and so proves that standard output
            // takes what the batch prints; its end comes after.
            if (next.waiting) {
                if (outputTaken) break;
                writeAboveProgressLine([&] { std::fwrite(next.out.data(), 1, next.out.size(), stdout); });
                next.out.clear();
                answer(passed);
                outputTaken = standardOutputFailure() == 0;
                for (size_t index = passed; outputTaken && index < ends.size(); ++index)
                    if (ends[index] && ends[index]->waiting) answer(index);
                break;
            }
            // An object no process could be made for runs in this process
            // (the caller's part), unless the batch is stopping: then it
            // gets no line, as an object the stop kept from starting.
            if (!next.startError.empty() && children.stopSignal() == 0) break;
            if (!next.startError.empty()) {
                ends[passed].reset();
                setBatchPosition(++passed, ends.size());
                continue;
            }
            passOn(next);
            if (next.exited) record(passed, next.exitCode);
            // The children the batch's stop ended get no line, as the
            // object a stop ends in one process gets none.
            else if (children.stopSignal() == 0 || next.stopSignal != children.stopSignal()) {
                std::printf("%s: stopped by %s, nothing saved\n", inputs[passed].c_str(),
                            next.stopCause.c_str());
                std::fflush(stdout);
                worst = std::max(worst, kExitPluginError);
            }
            ends[passed].reset();
            setBatchPosition(++passed, ends.size());
        }
    }

    // The next object to pass on is one no process could be made for.
    const ChildEnd* unstartedNext() const {
        if (passed >= ends.size() || !ends[passed] || ends[passed]->startError.empty()) return nullptr;
        return &*ends[passed];
    }

    void record(size_t index, int exitCode) {
        writeAboveProgressLine([&] { batch.report(index, exitCode); });
        standardOutputFailure();
        worst = std::max(worst, exitCode);
    }
};

}  // namespace

void addJobRunOptions(CLI::App& run, JobRunOptions& options) {
    options.count = numberOfCores();
    run.add_option("--jobs", options.count,
                   "How many objects of a batch run at once, each in a process of its own (default: the number "
                   "of cores)")
        ->check(CLI::Range(1u, 4096u))
        ->capture_default_str();
    run.add_option("--batch-item", options.batchItem, "Run only this object of the batch (counted from 0)")
        ->check(CLI::NonNegativeNumber)
        ->group("");
    run.add_option("--batch-object", options.batchObject, "The object of --batch-item, in place of the list")
        ->group("");
}

int runBatchInProcesses(const JobRunOptions& jobs, const std::vector<std::string>& inputs,
                        const OutputSettings& printing, const BatchItems& batch) {
    ChildProcesses children;
    InOrder results(inputs, printing, batch, children);
    const size_t count = inputs.size();
    size_t next = 0;
    bool warned = false;
    // A child given only its own object runs it as object 0 of one.
    const std::vector<size_t> inputPositions = argumentPositions(inputs);
    const std::string& subcommand = jobs.subcommand;
    auto startChild = [&](size_t index, std::string* error) {
        if (jobs.objectsFromList)
            return children.start(index, subcommand, {"--batch-item", "0", "--batch-object", inputs[index]}, error);
        if (inputPositions.empty())
            return children.start(index, subcommand, {"--batch-item", std::to_string(index)}, error);
        return children.start(index, subcommand, {"--batch-item", "0"}, error, KeptArgument{&inputPositions, index});
    };
    // The children's streams are pipes, so this process shows the line for
    // the whole batch: the objects passed on of all.
    setBatchPosition(0, count);
    std::optional<Phase> line(std::in_place, "batch", printing, false);
    // Objects run in this process, each once every object before it has
    // been passed on and no child runs beside it: up to `index` those no
    // process could be made for, and `index` itself. False when a stop came.
    auto runHere = [&](size_t index, std::string why) {
        if (!warned)
            std::fprintf(stderr, "shadeloom: %s; objects without a process of their own run in this one\n",
                         why.c_str());
        warned = true;
        ChildEnd end;
        for (;;) {
            // Every child has ended or waits for its turn to be passed on.
            while (children.running() > children.waiting() && children.waitForOne(&end)) results.add(std::move(end));
            results.passOnReady();
            if (children.stopSignal() != 0) return false;
            size_t here = results.passed;
            if (here < results.ends.size() && results.ends[here] && results.ends[here]->waiting) continue;
            // So only an object that never started holds the others up.
            if (here != index && !results.unstartedNext()) return true;
            results.ends[here].reset();
            line.reset();  // the object's own phases show their lines
            results.record(here, batch.runHere(here));
            results.passed = here + 1;
            setBatchPosition(results.passed, count);
            line.emplace("batch", printing, false);
            if (here == index) return true;
        }
    };
    while (results.passed < count && children.stopSignal() == 0) {
        // A child that waits for its turn to be passed on does no work, and
        // up to as many again as run may wait.
        auto room = [&] {
            size_t running = children.running(), waiting = children.waiting();
            return running - waiting < jobs.count && running < 2 * size_t(jobs.count);
        };
        while (next < count && room() && children.stopSignal() == 0) {
            std::string error;
            if (!startChild(next, &error) && !runHere(next, error)) break;
            ++next;
        }
        // The free places are taken before the flush, so that the children
        // run while this process waits for the disk.
        results.passOnReady();
        if (const ChildEnd* unstarted = results.unstartedNext()) {
            runHere(results.passed, unstarted->startError);
            continue;
        }
        ChildEnd end;
        if (!children.waitForOne(&end)) continue;
        results.add(std::move(end));
        while (children.waitForOne(&end, false)) results.add(std::move(end));
    }
    if (int stop = children.stopSignal(); stop != 0) {
        ChildEnd end;
        while (children.waitForOne(&end)) results.add(std::move(end));
        results.passOnReady();
        line.reset();
        std::fflush(nullptr);
        stopLikeSignal(stop);
    }
    return results.worst;
}

bool batchLetsOutputsIn(std::string* error) {
    if (!flushStream(stdout, error)) return false;
#ifdef _WIN32
    const char* nothing = "NUL";
#else
    const char* nothing = "/dev/null";
#endif
    // The batch knows the child's output is whole when its pipe closes.
    if (!std::freopen(nothing, "w", stdout)) {
        *error = "cannot close standard output";
        return false;
    }
    char word[32] = {};
    if (!std::fgets(word, sizeof word, stdin)) {
        *error = "the batch ended before the outputs were put in place";
        return false;
    }
    int code = std::atoi(word);
    if (code == 0) return true;
    *error = "cannot write to standard output: " + modeler::systemReason(code);
    return false;
}

}  // namespace cli
