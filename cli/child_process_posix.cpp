// Child processes on POSIX systems: this program's own executable started
// again, by a few spawner threads, with its standard output and error on
// pipes, all of which the caller's thread reads in one poll loop, together
// with a pipe the stop signals write into and one the spawners write into
// when they have started a child.
#ifndef _WIN32

#include "cli/child_process.h"

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// main's own argv, which lives as long as the process: a child's argument
// list points into it, so that starting one copies no argument.
std::vector<char*>& programArguments() {
    static std::vector<char*> arguments;
    return arguments;
}

// The write end of the signal pipe of the ChildProcesses alive, -1 when none.
volatile sig_atomic_t signalPipeWriter = -1;

void forwardStop(int signalNumber) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (signalPipeWriter >= 0) (void)!write(signalPipeWriter, &byte, 1);
    errno = saved;
}

std::string executablePath() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), size_t(length)) : std::string();
}

struct Child {
    size_t tag = 0;
    pid_t pid = -1;
    int out = -1, err = -1;  // read ends, -1 once closed
    int answer = -1;         // the write end of its standard input, -1 once answered
    bool noticed = false;    // its standard output has ended and the caller knows
    std::string outText, errText;
};

void closeStream(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads what is there; closes the stream at its end.
void drain(int* fd, std::string* text) {
    char buffer[1 << 16];
    ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got > 0) text->append(buffer, size_t(got));
    else if (got == 0 || (errno != EINTR && errno != EAGAIN)) closeStream(fd);
}

std::string signalText(int signalNumber) {
    const char* name = strsignal(signalNumber);
    return "signal " + std::to_string(signalNumber) + (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

void setProgramArguments(int argc, char** argv) { programArguments().assign(argv, argv + argc); }

// The values are a subsequence of the arguments; every way of placing them
// lies, value by value, between the leftmost placing and the rightmost one,
// so where those two agree there is only the one.
std::vector<size_t> argumentPositions(const std::vector<std::string>& values) {
    const std::vector<char*>& arguments = programArguments();
    constexpr size_t kFirst = 2;  // after the program and the subcommand
    size_t count = values.size();
    if (count == 0 || arguments.size() < kFirst + count) return {};
    std::vector<size_t> leftmost, rightmost(count);
    for (size_t at = kFirst; at < arguments.size() && leftmost.size() < count; ++at)
        if (values[leftmost.size()] == arguments[at]) leftmost.push_back(at);
    if (leftmost.size() < count) return {};
    size_t placed = count;
    for (size_t at = arguments.size(); at-- > kFirst && placed > 0;)
        if (values[placed - 1] == arguments[at]) rightmost[--placed] = at;
    if (placed > 0 || leftmost != rightmost) return {};
    return leftmost;
}

// The file actions and attributes of every child: input, output and error
// on the child's pipes, no signal blocked, the stop
// signals at their default action but those this program was told to
// ignore (a script's background job, nohup), which the child ignores too,
// as a single run would.
struct SpawnSetup {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    bool ready = false;

    SpawnSetup(int in, int out, int err) {
        if (posix_spawn_file_actions_init(&files) != 0) return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&files);
            return;
        }
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        for (int signalNumber : kStopSignals) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                sigaddset(&stops, signalNumber);
        }
        ready = posix_spawn_file_actions_adddup2(&files, in, 0) == 0 &&
                posix_spawn_file_actions_adddup2(&files, out, 1) == 0 &&
                posix_spawn_file_actions_adddup2(&files, err, 2) == 0 &&
                posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &stops) == 0 &&
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A child to start: the arguments of its own, which go right after the
// subcommand, and those of this program's that it gets, which point into
// main's argv and so outlive every child.
struct SpawnRequest {
    size_t tag = 0;
    std::vector<std::string> added;
    std::vector<char*> given;
};

// Starting a child blocks the thread that starts it until the child has
// begun to load the program, and with the batch's other children busy that
// took about 1.5 ms here: on one thread the batch could then start no more
// than some 650 children a second, whatever the number of jobs. So children
// are started by a few threads of their own, while this program's thread
// goes on reading what the running ones write.
constexpr size_t kSpawners = 4;

struct ChildProcesses::State {
    std::string program;  // this program's executable
    int signalPipe[2] = {-1, -1};
    int wakePipe[2] = {-1, -1};  // a spawner's word that a child was started or could not be
    struct sigaction previous[3] = {};
    bool handled[3] = {};

    // Shared with the spawners, under `lock`.
    std::mutex lock;
    std::condition_variable requested;
    std::vector<Child> children;
    std::deque<SpawnRequest> queue;
    std::deque<ChildEnd> unstarted;  // requests no process could be made for
    size_t spawning = 0;             // requests a spawner has taken and not settled yet
    size_t idleSpawners = 0;
    bool closing = false;
    int stopSignal = 0;
    std::vector<std::thread> spawners;

    // A stop goes to every child, and the requests not taken yet are
    // dropped: their objects are never started.
    void takeStopSignals() {
        unsigned char bytes[16];
        ssize_t got;
        while ((got = read(signalPipe[0], bytes, sizeof bytes)) > 0) {
            std::lock_guard<std::mutex> held(lock);
            for (ssize_t at = 0; at < got; ++at) {
                if (stopSignal == 0) stopSignal = bytes[at];
                for (const Child& child : children) kill(child.pid, bytes[at]);
            }
            queue.clear();
        }
    }

    void serve() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            ++idleSpawners;
            requested.wait(held, [this] { return closing || !queue.empty(); });
            --idleSpawners;
            if (queue.empty()) return;
            SpawnRequest request = std::move(queue.front());
            queue.pop_front();
            ++spawning;
            held.unlock();
            settle(request);
            held.lock();
        }
    }

    // Starts the request's child and records it, or why it could not start.
    void settle(const SpawnRequest& request) {
        std::vector<char*> argv;
        argv.reserve(2 + request.added.size() + request.given.size() + 1);
        argv.insert(argv.end(), programArguments().begin(), programArguments().begin() + 2);
        for (const std::string& argument : request.added) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.insert(argv.end(), request.given.begin(), request.given.end());
        argv.push_back(nullptr);
        Child child;
        child.tag = request.tag;
        std::string error = spawn(argv, &child);
        {
            std::lock_guard<std::mutex> held(lock);
            --spawning;
            if (error.empty()) {
                // A stop that came before this child existed reaches it too.
                if (stopSignal != 0) kill(child.pid, stopSignal);
                children.push_back(std::move(child));
            } else {
                ChildEnd end;
                end.tag = request.tag;
                end.startError = error;
                unstarted.push_back(std::move(end));
            }
        }
        char byte = 1;
        (void)!write(wakePipe[1], &byte, 1);
    }

    // "" once the child runs with its streams on pipes whose read ends it
    // has, else the reason.
    std::string spawn(const std::vector<char*>& argv, Child* child) {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            std::string reason = std::string("cannot make a pipe: ") + std::strerror(errno);
            for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) closeStream(fd);
            return reason;
        }
        // posix_spawn, not fork: the child shares this process's memory
        // until it has loaded the program, so that starting it copies no
        // page table and leaves this process no copy-on-write faults, which
        // for a batch of small objects were most of this process's work per
        // object. It waits only for the exec, not for the program's start.
        pid_t pid = -1;
        int reason = ENOMEM;
        {
            SpawnSetup setup(in[0], out[1], err[1]);
            if (setup.ready) reason = posix_spawn(&pid, program.c_str(), &setup.files, &setup.attributes, argv.data(),
                                                  environ);
        }
        closeStream(&in[0]);
        closeStream(&out[1]);
        closeStream(&err[1]);
        if (reason != 0) {
            closeStream(&in[1]);
            closeStream(&out[0]);
            closeStream(&err[0]);
            return std::string("cannot start a process: ") + std::strerror(reason);
        }
        child->pid = pid;
        child->answer = in[1];
        child->out = out[0];
        child->err = err[0];
        return "";
    }
};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {
    if (pipe2(state_->wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (pipe2(state_->signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signalPipeWriter = state_->signalPipe[1];
    for (int index = 0; index < 3; ++index) {
        sigaction(kStopSignals[index], nullptr, &state_->previous[index]);
        // A signal the program was told to ignore (nohup) stays ignored,
        // and so it is for the children.
        if (state_->previous[index].sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = forwardStop;
        handler.sa_flags = SA_RESTART;
        sigemptyset(&handler.sa_mask);
        state_->handled[index] = sigaction(kStopSignals[index], &handler, nullptr) == 0;
    }
}

ChildProcesses::~ChildProcesses() {
    {
        // Children that wait for an answer get none: they give up.
        std::lock_guard<std::mutex> held(state_->lock);
        for (Child& child : state_->children) closeStream(&child.answer);
    }
    ChildEnd end;
    while (waitForOne(&end)) {
    }
    {
        std::lock_guard<std::mutex> held(state_->lock);
        state_->closing = true;
    }
    state_->requested.notify_all();
    for (std::thread& spawner : state_->spawners) spawner.join();
    for (int index = 0; index < 3; ++index) {
        if (!state_->handled[index]) continue;
        // Put back only what this replaced: a handler set since (a save's
        // clean-up) stays.
        struct sigaction current {};
        sigaction(kStopSignals[index], nullptr, &current);
        if (current.sa_handler == forwardStop) sigaction(kStopSignals[index], &state_->previous[index], nullptr);
    }
    signalPipeWriter = -1;
    for (int* fd : {&state_->signalPipe[0], &state_->signalPipe[1], &state_->wakePipe[0], &state_->wakePipe[1]})
        closeStream(fd);
}

size_t ChildProcesses::running() const {
    std::lock_guard<std::mutex> held(state_->lock);
    return state_->children.size() + state_->queue.size() + state_->spawning + state_->unstarted.size();
}

size_t ChildProcesses::waiting() const {
    std::lock_guard<std::mutex> held(state_->lock);
    size_t count = 0;
    for (const Child& child : state_->children) count += child.noticed && child.answer >= 0;
    return count;
}

void ChildProcesses::answer(size_t tag, int code) {
    std::lock_guard<std::mutex> held(state_->lock);
    for (Child& child : state_->children) {
        if (child.tag != tag || child.answer < 0) continue;
        // A child that has ended meanwhile closed its end: SIGPIPE is ignored.
        std::string word = std::to_string(code) + "\n";
        (void)!write(child.answer, word.data(), word.size());
        closeStream(&child.answer);
    }
}

int ChildProcesses::stopSignal() const {
    // A signal that came while no child ran is still in the pipe.
    state_->takeStopSignals();
    std::lock_guard<std::mutex> held(state_->lock);
    return state_->stopSignal;
}

bool ChildProcesses::start(size_t tag, const std::string& subcommand, const std::vector<std::string>& extra,
                           std::string* error, const KeptArgument& only) {
    State& state = *state_;
    const std::vector<char*>& arguments = programArguments();
    if (state.program.empty()) state.program = executablePath();
    if (arguments.size() < 2 || arguments[1] != subcommand || state.program.empty() || state.signalPipe[0] < 0 ||
        state.wakePipe[0] < 0) {
        *error = "this program cannot be started again with its own arguments";
        return false;
    }
    SpawnRequest request;
    request.tag = tag;
    request.added = extra;
    const std::vector<size_t> none;
    const std::vector<size_t>& positions = only.positions ? *only.positions : none;
    size_t next = 0;  // the first of the positions not passed yet
    for (size_t at = 2; at < arguments.size(); ++at) {
        if (next < positions.size() && positions[next] == at) {
            if (next++ != only.kept) continue;
        }
        request.given.push_back(arguments[at]);
    }
    std::unique_lock<std::mutex> held(state.lock);
    // With no child running there is nothing to read while this one
    // starts, and handing it to a spawner would only add that thread's
    // waking to the start (a batch of one job).
    bool alone = state.children.empty() && state.queue.empty() && state.spawning == 0;
    if (!alone && state.queue.size() >= state.idleSpawners && state.spawners.size() < kSpawners) {
        try {
            state.spawners.emplace_back([&state] { state.serve(); });
        } catch (const std::system_error&) {
            // No thread to be had: the spawners there are, or this one, start it.
        }
    }
    if (!alone && !state.spawners.empty()) {
        state.queue.push_back(std::move(request));
        held.unlock();
        state.requested.notify_one();
        return true;
    }
    ++state.spawning;
    held.unlock();
    state.settle(request);
    return true;
}

bool ChildProcesses::waitForOne(ChildEnd* end, bool wait) {
    State& state = *state_;
    std::vector<pollfd> watched;
    for (bool polled = false;; polled = true) {
        pid_t ended = -1;
        {
            std::lock_guard<std::mutex> held(state.lock);
            if (!state.unstarted.empty()) {
                *end = std::move(state.unstarted.front());
                state.unstarted.pop_front();
                return true;
            }
            std::vector<Child>& children = state.children;
            for (auto child = children.begin(); child != children.end(); ++child) {
                if (child->out < 0 && child->err >= 0 && !child->noticed) {
                    *end = ChildEnd{};
                    end->tag = child->tag;
                    end->waiting = true;
                    end->out = std::move(child->outText);
                    child->noticed = true;
                    return true;
                }
                if (child->out >= 0 || child->err >= 0) continue;
                *end = ChildEnd{};
                end->tag = child->tag;
                end->out = std::move(child->outText);
                end->err = std::move(child->errText);
                ended = child->pid;
                closeStream(&child->answer);
                children.erase(child);
                break;
            }
            if (ended < 0) {
                if (children.empty() && state.queue.empty() && state.spawning == 0) return false;
                watched.assign({pollfd{state.signalPipe[0], POLLIN, 0}, pollfd{state.wakePipe[0], POLLIN, 0}});
                for (const Child& child : children)
                    for (int fd : {child.out, child.err})
                        if (fd >= 0) watched.push_back(pollfd{fd, POLLIN, 0});
            }
        }
        if (ended >= 0) {
            int status = 0;
            while (waitpid(ended, &status, 0) < 0 && errno == EINTR) {
            }
            end->exited = WIFEXITED(status);
            end->exitCode = end->exited ? WEXITSTATUS(status) : 0;
            if (WIFSIGNALED(status)) {
                end->stopSignal = WTERMSIG(status);
                end->stopCause = signalText(end->stopSignal);
            }
            return true;
        }
        if (polled && !wait) return false;
        if (poll(watched.data(), nfds_t(watched.size()), wait ? -1 : 0) < 0) continue;  // EINTR: a signal, read below
        char bytes[64];
        while (read(state.wakePipe[0], bytes, sizeof bytes) > 0) {
        }
        state.takeStopSignals();
        std::lock_guard<std::mutex> held(state.lock);
        for (Child& child : state.children) {
            for (const pollfd& ready : watched) {
                if (ready.revents == 0) continue;
                if (ready.fd == child.out && child.out >= 0) drain(&child.out, &child.outText);
                else if (ready.fd == child.err && child.err >= 0) drain(&child.err, &child.errText);
            }
        }
    }
}

void stopLikeSignal(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    _exit(128 + signalNumber);
}

}  // namespace cli

#endif
