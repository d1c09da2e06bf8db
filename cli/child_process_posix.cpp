// Child processes on POSIX systems: this program's own executable started
// again with its standard output and error on pipes, all of which the
// caller's thread reads in one poll loop, together with a pipe the stop
// signals write into.
#ifndef _WIN32

#include "cli/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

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

struct ChildProcesses::State {
    std::string program;  // this program's executable
    std::vector<Child> children;
    int signalPipe[2] = {-1, -1};
    int stopSignal = 0;
    struct sigaction previous[3] = {};
    bool handled[3] = {};

    void takeStopSignals() {
        unsigned char bytes[16];
        ssize_t got;
        while ((got = read(signalPipe[0], bytes, sizeof bytes)) > 0)
            for (ssize_t at = 0; at < got; ++at) {
                if (stopSignal == 0) stopSignal = bytes[at];
                for (const Child& child : children) kill(child.pid, bytes[at]);
            }
    }
};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {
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
    ChildEnd end;
    while (waitForOne(&end)) {
    }
    for (int index = 0; index < 3; ++index) {
        if (!state_->handled[index]) continue;
        // Put back only what this replaced: a handler set since (a save's
        // clean-up) stays.
        struct sigaction current {};
        sigaction(kStopSignals[index], nullptr, &current);
        if (current.sa_handler == forwardStop) sigaction(kStopSignals[index], &state_->previous[index], nullptr);
    }
    signalPipeWriter = -1;
    closeStream(&state_->signalPipe[0]);
    closeStream(&state_->signalPipe[1]);
}

size_t ChildProcesses::running() const { return state_->children.size(); }

int ChildProcesses::stopSignal() const {
    // A signal that came while no child ran is still in the pipe.
    state_->takeStopSignals();
    return state_->stopSignal;
}

// The file actions and attributes of every child: standard input empty,
// output and error on the child's pipes, no signal blocked, the stop
// signals at their default action.
struct SpawnSetup {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    bool ready = false;

    SpawnSetup(int out, int err) {
        if (posix_spawn_file_actions_init(&files) != 0) return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&files);
            return;
        }
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        for (int signalNumber : kStopSignals) sigaddset(&stops, signalNumber);
        ready = posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0) == 0 &&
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

bool ChildProcesses::start(size_t tag, const std::string& subcommand, const std::vector<std::string>& extra,
                           std::string* error, const KeptArgument& only) {
    const std::vector<char*>& arguments = programArguments();
    if (state_->program.empty()) state_->program = executablePath();
    if (arguments.size() < 2 || arguments[1] != subcommand || state_->program.empty() || state_->signalPipe[0] < 0) {
        *error = "this program cannot be started again with its own arguments";
        return false;
    }
    std::vector<std::string> added = extra;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + added.size() + 1);
    argv.insert(argv.end(), arguments.begin(), arguments.begin() + 2);
    for (std::string& argument : added) argv.push_back(argument.data());
    const std::vector<size_t> none;
    const std::vector<size_t>& positions = only.positions ? *only.positions : none;
    size_t next = 0;  // the first of the positions not passed yet
    for (size_t at = 2; at < arguments.size(); ++at) {
        if (next < positions.size() && positions[next] == at) {
            if (next++ != only.kept) continue;
        }
        argv.push_back(arguments[at]);
    }
    argv.push_back(nullptr);

    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        for (int* fd : {&out[0], &out[1]}) closeStream(fd);
        return false;
    }
    // posix_spawn, not fork: the child shares this process's memory until
    // it has loaded the program, so that starting it copies no page table
    // and leaves this process no copy-on-write faults, which for a batch of
    // small objects were most of this process's work per object. It waits
    // only for the exec, not for the program's start.
    pid_t pid = -1;
    int reason = ENOMEM;
    {
        SpawnSetup setup(out[1], err[1]);
        if (setup.ready) reason = posix_spawn(&pid, state_->program.c_str(), &setup.files, &setup.attributes,
                                              argv.data(), environ);
    }
    closeStream(&out[1]);
    closeStream(&err[1]);
    if (reason != 0) {
        closeStream(&out[0]);
        closeStream(&err[0]);
        *error = std::string("cannot start a process: ") + std::strerror(reason);
        return false;
    }
    Child child;
    child.tag = tag;
    child.pid = pid;
    child.out = out[0];
    child.err = err[0];
    state_->children.push_back(std::move(child));
    // A stop that came before this child existed reaches it too.
    if (state_->stopSignal != 0) kill(pid, state_->stopSignal);
    return true;
}

bool ChildProcesses::waitForOne(ChildEnd* end, bool wait) {
    std::vector<Child>& children = state_->children;
    std::vector<pollfd> watched;
    for (bool polled = false; !children.empty(); polled = true) {
        for (auto child = children.begin(); child != children.end(); ++child) {
            if (child->out >= 0 || child->err >= 0) continue;
            int status = 0;
            while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
            }
            *end = ChildEnd{};
            end->tag = child->tag;
            end->exited = WIFEXITED(status);
            end->exitCode = end->exited ? WEXITSTATUS(status) : 0;
            if (WIFSIGNALED(status)) {
                end->stopSignal = WTERMSIG(status);
                end->stopCause = signalText(end->stopSignal);
            }
            end->out = std::move(child->outText);
            end->err = std::move(child->errText);
            children.erase(child);
            return true;
        }
        if (polled && !wait) return false;
        watched.assign(1, pollfd{state_->signalPipe[0], POLLIN, 0});
        for (const Child& child : children)
            for (int fd : {child.out, child.err})
                if (fd >= 0) watched.push_back(pollfd{fd, POLLIN, 0});
        if (poll(watched.data(), nfds_t(watched.size()), wait ? -1 : 0) < 0) continue;  // EINTR: a signal, read below
        state_->takeStopSignals();
        for (Child& child : children) {
            for (const pollfd& ready : watched) {
                if (ready.revents == 0) continue;
                if (ready.fd == child.out && child.out >= 0) drain(&child.out, &child.outText);
                else if (ready.fd == child.err && child.err >= 0) drain(&child.err, &child.errText);
            }
        }
    }
    return false;
}

void stopLikeSignal(int signalNumber) {
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    _exit(128 + signalNumber);
}

}  // namespace cli

#endif
