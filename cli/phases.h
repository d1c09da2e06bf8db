// The phases of the program's work (load, command, save, render): a progress
// line on standard error while a phase runs long, and, with --timings, each
// phase's time and the peak memory at the end.
//
// The line appears only when standard error is a terminal and a phase has
// run for about a second; it updates in place and is wiped when the phase
// ends, so messages printed after it stand on clean lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "cli/output_settings.h"

namespace cli {

// Where a batch stands, for the line's share done: `done` of `total` files.
void setBatchPosition(size_t done, size_t total);
// Calls `write`, which prints to standard error or output, with the
// progress line wiped first; the line comes back at its next redraw.
void writeAboveProgressLine(const std::function<void()>& write);

// A phase from its construction to its end; one not `counted` only shows
// its line (--timings leaves it out). No line with --quiet. `subject` names
// what the phase works on (a file, a server) for the message of work an
// exception ended.
class Phase {
public:
    Phase(const char* name, const OutputSettings& printing, bool counted = true);
    Phase(const char* name, const OutputSettings& printing, std::string subject);
    ~Phase();
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

private:
    struct Ticker;
    const char* name_;
    bool counted_;
    std::string subject_;
    int exceptionsBefore_;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<Ticker> ticker_;  // only while a terminal watches
};

// The innermost phase an exception ended, as "loading NAME" ("saving",
// "drawing", "running"), or "" when none did.
const char* interruptedWork();

// With --timings: every phase's total time, in the order they first ran,
// and the peak memory, on standard error.
void printTimings(const OutputSettings& printing);
// The lines printTimings printed in a child process of this program, taken
// off the end of what the child wrote to standard error and counted with
// this process's own phases (its peak memory as one more peak); nothing
// without --timings.
void takeChildTimings(const OutputSettings& printing, std::string* childErrors);

}  // namespace cli
