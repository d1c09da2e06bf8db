// This program started again as a child process with a few more arguments,
// its standard output and error caught whole, so that the caller can pass
// them on in an order of its choosing.
//
// A stop signal (SIGINT, SIGTERM, SIGHUP) sent to this program while
// children run goes on to every child; the children save nothing half-way
// and remove their scratch files on it, and the caller, told through
// stopSignal(), waits for them and then stops itself with the same signal.
// On Windows, Ctrl+C reaches every process of the console by itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// The arguments this program was started with, as main got them; the
// children's arguments are made from these.
void setProgramArguments(int argc, char** argv);

// Where `values`, in their order, stand among this program's arguments
// after the subcommand (positions as in main's argv), when no other places
// would hold the same texts in the same order, so that no option's value
// can be taken for one of them; empty otherwise. Always empty on Windows,
// where a child takes the command line whole.
std::vector<size_t> argumentPositions(const std::vector<std::string>& values);

// Of the arguments at `positions` (ascending), the child gets only the
// `kept`-th: a batch's child gets its own object and not the thousand
// others, which it would only have parsed (and the system copied) to be
// told its index.
struct KeptArgument {
    const std::vector<size_t>* positions = nullptr;
    size_t kept = 0;
};

struct ChildEnd {
    size_t tag = 0;         // what the caller gave start()
    // Not an end yet: the child has closed its standard output (all it
    // wrote is in `out`) and may wait for answer() before it goes on.
    bool waiting = false;
    bool exited = false;    // ended through exit; otherwise stopped by a signal or a fault
    int exitCode = 0;       // when it exited
    std::string stopCause;  // otherwise: "signal 11 (Segmentation fault)", "status 0xC0000005"
    int stopSignal = 0;     // the stop signal that ended it (Ctrl+C on Windows as SIGINT), else 0
    std::string out, err;   // all it wrote to standard output and standard error
    std::string startError;  // not empty: no process could be made for it, and why
};

class ChildProcesses {
public:
    ChildProcesses();
    ~ChildProcesses();  // waits for the children still running
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts this program with its own arguments and `extra` right after
    // the first of them (the subcommand), which must be `subcommand`; with
    // `only`, leaves out the arguments it says to (not on Windows, where
    // argumentPositions gives none). Standard input is the pipe on which the
// child gets its answer.
    // False with the reason when this program cannot be started again at
    // all. The child may be started after this returns (on POSIX systems,
    // by a thread of this object's); when the system then makes no process
    // for it, waitForOne gives its end with startError set.
    bool start(size_t tag, const std::string& subcommand, const std::vector<std::string>& extra, std::string* error,
               const KeptArgument& only = {});
    // Waits until a child has ended and both its streams are closed; false
    // when none is running. Without `wait`, gives only a child that has
    // ended already, and false when none has.
    bool waitForOne(ChildEnd* end, bool wait = true);
    // Tells a child that waits (see ChildEnd::waiting) to go on: with 0 it
    // puts its files in place, with an errno value it gives them up for that
    // reason. A child never answered gives them up once this object goes.
    void answer(size_t tag, int code);
    size_t running() const;
    // Of those running, the children that wait for an answer.
    size_t waiting() const;
    // The stop signal that came while children ran, 0 when none did.
    int stopSignal() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Ends this program as the stop signal would have (after the caller has
// cleaned up): the default action of `signalNumber`.
[[noreturn]] void stopLikeSignal(int signalNumber);

}  // namespace cli
