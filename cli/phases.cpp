/*
 * Times the phases of a command and shows a progress line for long ones on a terminal. A Phase
 * measures from its construction to its destruction; meanwhile a Ticker thread draws the line. The
 * destructor stops that thread, then adds the time to shared totals or, if an exception is ending
 * the phase, records what was interrupted. One lock guards the terminal line and the batch
 * position, and output meant to stay readable beside the line goes through writeAboveProgressLine.
 * Figures printed by child processes are parsed back and merged into the same totals.
 */
#include "cli/phases.h"

#include "modeler/saving/scratch_files.h"
#include "modeler/system/work_progress.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

struct PhaseTotals {
    std::vector<std::pair<std::string, double>> seconds;  // by first run

    // A phase run twice, for 0.2 s and 0.3 s, ends up as one entry of 0.5 s. No lock is taken, so
    // calls must not overlap.
    void add(const char* name, double elapsed) {
        for (auto& [phase, total] : seconds)
            if (phase == name) {
                total += elapsed;
                return;
            }
        seconds.emplace_back(name, elapsed);
    }
};

PhaseTotals& totals() {
    static PhaseTotals phases;
    return phases;
}

// A fixed buffer, since it is filled when memory may have run out; longer text is cut to 1023
// characters.
constexpr size_t kInterruptedRoom = 1024;
char* interruptedText() {
    static char text[kInterruptedRoom];
    return text;
}

double& childPeakMegabytes() {
    static double peak = 0;
    return peak;
}

constexpr char kTimingLine[] = "timing: ";
// Reads back the peak line that printTimings writes with a format string of its own; change the
// two together.
constexpr char kPeakLine[] = "timing: peak memory %lf MB";

struct BatchPosition {
    size_t done = 0;
    size_t total = 0;
};

std::mutex& lineLock() {
    static std::mutex lock;
    return lock;
}

BatchPosition& batchPosition() {
    static BatchPosition position;
    return position;
}

// Whether a line is on the terminal now; read and changed under lineLock().
bool lineShowing = false;

bool errorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

double megabytesAtPeak() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
#endif
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

// Draws the line from a thread of its own while the phase's work runs on
// the main thread; the plug-in and the stand-in know nothing of it.
struct Phase::Ticker {
    // Guards `stop`. run() holds it while draw() takes lineLock(), so no code may take the two in
    // the opposite order.
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // Needs no lock: end() reads it only after the join.
    bool drawn = false;
    std::thread thread;

    // A phase shorter than `quietSpell` shows nothing.
    void run(const char* name, Clock::time_point start, std::chrono::milliseconds quietSpell) {
        std::unique_lock<std::mutex> held(lock);
        // True when the phase ended within the quiet spell. Testing `stop` also covers an end that
        // came before this wait began, and spurious wake-ups.
        if (wake.wait_for(held, quietSpell, [this] { return stop; })) return;
        while (!stop) {
            draw(name, start);
            wake.wait_for(held, kRedrawEvery, [this] { return stop; });
        }
    }

    void draw(const char* name, Clock::time_point start) {
        std::lock_guard<std::mutex> line(lineLock());
        BatchPosition position = batchPosition();
        std::string batch;
        // With 3 of 12 done this reads ", file 4 of 12, 25% done"; the min keeps a finished batch
        // at "file 12 of 12" instead of 13.
        if (position.total > 1)
            batch = ", file " + std::to_string(std::min(position.done + 1, position.total)) + " of " +
                    std::to_string(position.total) + ", " +
                    std::to_string(position.done * 100 / position.total) + "% done";
        // The work tells its share when it counts what it does; elapsed time
        // alone otherwise.
        double share = 0;
        // The carriage return goes back over the old line and the closing sequence clears what a
        // longer one left behind. The share is cut, not rounded: 0.999 shows 99%.
        if (modeler::progressShare(&share))
            std::fprintf(stderr, "\r%s: %d%% (%.1f s)%s\033[K", name, int(share * 100), secondsSince(start), batch.c_str());
        else
            std::fprintf(stderr, "\r%s: %.1f s%s\033[K", name, secondsSince(start), batch.c_str());
        std::fflush(stderr);
        drawn = true;
        lineShowing = true;
    }

    void end(const char* name, Clock::time_point start) {
        {
            // Released before the join, because the thread must take this lock again to leave its
            // wait.
            std::lock_guard<std::mutex> held(lock);
            stop = true;
        }
        wake.notify_all();
        thread.join();
        if (drawn) {
            // Once more before the wipe, so a phase that ends between two
            // redraws still shows how far its work came.
            draw(name, start);
            // Taken only now, since draw() locks the same mutex itself and it is not recursive.
            std::lock_guard<std::mutex> line(lineLock());
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
            lineShowing = false;
        }
    }
};

void setBatchPosition(size_t done, size_t total) {
    std::lock_guard<std::mutex> line(lineLock());
    batchPosition() = BatchPosition{done, total};
}

// `write` runs with the lock held, so it must not call this function or setBatchPosition. The
// wiped line comes back with the ticker's next redraw.
void writeAboveProgressLine(const std::function<void()>& write) {
    std::lock_guard<std::mutex> line(lineLock());
    if (lineShowing) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        lineShowing = false;
    }
    write();
}

Phase::Phase(const char* name, const OutputSettings& printing, std::string subject) : Phase(name, printing) {
    subject_ = std::move(subject);
}

// `name` is kept as a pointer and must outlive the phase. The count of exceptions in flight is
// noted so that a phase begun during unwinding is not taken for an interrupted one.
Phase::Phase(const char* name, const OutputSettings& printing, bool counted)
    : name_(name), counted_(counted), exceptionsBefore_(std::uncaught_exceptions()), start_(Clock::now()) {
    modeler::resetProgress();  // what the last phase counted says nothing of this one
    // Without a terminal the control sequences would only litter a log, so no thread starts; the
    // time is measured all the same.
    if (printing.quiet || !errorIsTerminal()) return;
    ticker_ = std::make_unique<Ticker>();
    auto quietSpell = std::chrono::milliseconds(printing.progressAfterMilliseconds);
    ticker_->thread = std::thread([ticker = ticker_.get(), name, start = start_, quietSpell] {
        modeler::keepStopSignalsOffThisThread();
        ticker->run(name, start, quietSpell);
    });
}

Phase::~Phase() {
    // Must come first: destroying a std::thread that was not joined ends the program.
    if (ticker_) ticker_->end(name_, start_);
    if (std::uncaught_exceptions() > exceptionsBefore_) {
        // Ended by an exception (memory ran out, say): what it was doing is
        // kept for the message, in place, since nothing may allocate now, and
        // its time is left out.
        if (!interruptedText()[0]) {
            // Nested phases unwind from the inside out, so the innermost one fills the empty
            // buffer and the outer ones leave it. "load" with the subject "a.obj" gives "loading
            // a.obj".
            const char* verb = std::strcmp(name_, "load") == 0      ? "loading"
                               : std::strcmp(name_, "save") == 0    ? "saving"
                               : std::strcmp(name_, "render") == 0  ? "drawing"
                               : std::strcmp(name_, "command") == 0 ? "running"
                                                                    : name_;
            std::snprintf(interruptedText(), kInterruptedRoom, "%s%s%s", verb, subject_.empty() ? "" : " ",
                          subject_.c_str());
        }
        return;
    }
    if (counted_) totals().add(name_, secondsSince(start_));
}

const char* interruptedWork() { return interruptedText(); }

void printTimings(const OutputSettings& printing) {
    if (!printing.timings) return;
    for (const auto& [phase, seconds] : totals().seconds)
        std::fprintf(stderr, "%s%s %.3f s\n", kTimingLine, phase.c_str(), seconds);
    // The highest peak of any one process, not a sum over parent and children.
    std::fprintf(stderr, "timing: peak memory %.1f MB\n", std::max(megabytesAtPeak(), childPeakMegabytes()));
}

void takeChildTimings(const OutputSettings& printing, std::string* childErrors) {
    if (!printing.timings) return;
    // The timing lines are the last the child printed; `first` is where they start.
    size_t first = childErrors->size();
    while (first > 0) {
        // Where the text before `first` ends in a newline, that newline is at first - 1, so the
        // search for the previous one starts at first - 2. In "a\ntiming: load 1.000 s\n" (23
        // characters) it finds index 1, and `first` moves to 2.
        size_t newline = first >= 2 ? childErrors->rfind('\n', first - 2) : std::string::npos;
        size_t start = newline == std::string::npos ? 0 : newline + 1;
        if (childErrors->compare(start, sizeof kTimingLine - 1, kTimingLine) != 0) break;
        first = start;
    }
    for (size_t at = first; at < childErrors->size();) {
        size_t end = childErrors->find('\n', at);
        std::string line = childErrors->substr(at, end - at);
        at = end == std::string::npos ? childErrors->size() : end + 1;
        double figure = 0;
        if (std::sscanf(line.c_str(), kPeakLine, &figure) == 1) {
            childPeakMegabytes() = std::max(childPeakMegabytes(), figure);
            continue;
        }
        // In "timing: load 0.500 s" the name starts at 8 and the blank is at 12, giving "load". A
        // phase name with a space in it would not be read back.
        size_t blank = line.find(' ', sizeof kTimingLine - 1);
        if (blank != std::string::npos && std::sscanf(line.c_str() + blank, "%lf s", &figure) == 1)
            totals().add(line.substr(sizeof kTimingLine - 1, blank - (sizeof kTimingLine - 1)).c_str(), figure);
    }
    // Leaves the child's other messages without its timing lines, whose figures printTimings now
    // shows merged.
    childErrors->resize(first);
}

}  // namespace cli
