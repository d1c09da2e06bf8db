// Child processes on Windows: CreateProcessW of this program's own
// executable with the command line it was given, standard output and error
// on pipes read by two threads per child. A child starts suspended and runs
// only once its readers run, so a reader that cannot start costs nothing
// but the child's start.
#ifdef _WIN32

#include "cli/child_process.h"

#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <map>
#include <mutex>
#include <thread>

#include <windows.h>

namespace cli {

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// `argument` (in the system's code page, as main's arguments come) as one
// word of a command line, quoted the way the C runtime reads it back: in
// double quotes when it holds a blank or a quote, each quote escaped, and
// the backslashes before a quote or the closing one doubled.
std::wstring commandLineWord(const std::string& argument) {
    std::wstring wide;
    if (!argument.empty()) {
        int length = MultiByteToWideChar(CP_ACP, 0, argument.data(), int(argument.size()), nullptr, 0);
        wide.resize(size_t(length));
        MultiByteToWideChar(CP_ACP, 0, argument.data(), int(argument.size()), wide.data(), length);
    }
    if (!wide.empty() && wide.find_first_of(L" \t\"") == std::wstring::npos) return wide;
    std::wstring word = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : wide) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        word.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        word += c;
    }
    word.append(2 * backslashes, L'\\');
    return word + L"\"";
}

// The command line with `extra` after the subcommand, or "" when the
// subcommand is not the second word as written.
std::wstring commandLineWith(const std::string& subcommand, const std::vector<std::string>& extra) {
    std::wstring line = GetCommandLineW();
    size_t at = 0;
    // The program's name ends at its closing quote, or at the first blank.
    if (at < line.size() && line[at] == L'"') {
        at = line.find(L'"', 1);
        if (at == std::wstring::npos) return L"";
        ++at;
    }
    else
        while (at < line.size() && !isBlank(line[at])) ++at;
    while (at < line.size() && isBlank(line[at])) ++at;
    std::wstring word(subcommand.begin(), subcommand.end());
    if (line.compare(at, word.size(), word) != 0) return L"";
    at += word.size();
    if (at < line.size() && !isBlank(line[at])) return L"";
    std::wstring inserted;
    for (const std::string& argument : extra) inserted += L" " + commandLineWord(argument);
    return line.insert(at, inserted);
}

std::wstring executablePath() {
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    return length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
}

void readAll(HANDLE pipe, std::string* text) {
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text->append(buffer, got);
}

// A child's streams are in text mode, so each line it wrote ends in "\r\n";
// this program's own streams turn "\n" into "\r\n" again when it passes the
// text on, which would end every line of a child in "\r\r\n".
void fromTextMode(std::string* text) {
    size_t kept = 0;
    for (size_t at = 0; at < text->size(); ++at)
        if (!((*text)[at] == '\r' && at + 1 < text->size() && (*text)[at + 1] == '\n')) (*text)[kept++] = (*text)[at];
    text->resize(kept);
}

void closeHandle(HANDLE* handle) {
    if (*handle && *handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = nullptr;
}

// Ctrl+C, Ctrl+Break and closing the console reach the children by
// themselves; this program notes it and waits for them.
std::mutex stateLock;
ChildProcesses::State* watching = nullptr;
BOOL WINAPI noteStop(DWORD event);

}  // namespace

void setProgramArguments(int, char**) {}  // the command line comes from GetCommandLineW, wide as it was given

struct ChildProcesses::State {
    std::condition_variable ended;
    std::deque<ChildEnd> finished;  // ends, and notices of children that wait
    std::map<size_t, std::thread> watchers;  // by tag, joined when its end is taken
    std::map<size_t, HANDLE> answers;        // by tag: the write end of a child's standard input
    size_t running = 0;
    size_t waiting = 0;  // notices taken, not answered yet
    int stopSignal = 0;
};

namespace {

BOOL WINAPI noteStop(DWORD event) {
    std::lock_guard<std::mutex> held(stateLock);
    if (!watching) return FALSE;
    if (watching->stopSignal == 0) watching->stopSignal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    watching->ended.notify_all();
    return TRUE;
}

// What a child leaves for its watcher: the handles and what it wrote.
struct Pending {
    size_t tag = 0;
    HANDLE process = nullptr, out = nullptr, err = nullptr;
    std::string outText, errText;
    std::thread errReader;
};

// Once the child's standard output has ended, the caller has a notice that
// it may wait (ChildEnd::waiting), then the end.
ChildEnd finish(Pending* pending, const std::function<void(ChildEnd)>& notice) {
    readAll(pending->out, &pending->outText);
    fromTextMode(&pending->outText);
    ChildEnd waits;
    waits.tag = pending->tag;
    waits.waiting = true;
    waits.out = std::move(pending->outText);
    notice(std::move(waits));
    pending->errReader.join();
    fromTextMode(&pending->errText);
    WaitForSingleObject(pending->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pending->process, &code);
    ChildEnd end;
    end.tag = pending->tag;
    // Exit codes of a program are small; the large ones are the system's
    // statuses for a fault or a stop.
    end.exited = code < 0x10000;
    end.exitCode = end.exited ? int(code) : 0;
    if (!end.exited) {
        char status[32];
        std::snprintf(status, sizeof status, "status 0x%08lX", static_cast<unsigned long>(code));
        end.stopCause = status;
        if (code == STATUS_CONTROL_C_EXIT) end.stopSignal = SIGINT;
    }
    end.err = std::move(pending->errText);
    closeHandle(&pending->out);
    closeHandle(&pending->err);
    closeHandle(&pending->process);
    return end;
}

}  // namespace

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {
    std::lock_guard<std::mutex> held(stateLock);
    watching = state_.get();
    SetConsoleCtrlHandler(noteStop, TRUE);
}

ChildProcesses::~ChildProcesses() {
    {
        // Children that wait for an answer get none: they give up.
        std::lock_guard<std::mutex> held(stateLock);
        for (auto& [tag, handle] : state_->answers) closeHandle(&handle);
        state_->answers.clear();
    }
    ChildEnd end;
    while (waitForOne(&end)) {
    }
    SetConsoleCtrlHandler(noteStop, FALSE);
    std::lock_guard<std::mutex> held(stateLock);
    watching = nullptr;
}

size_t ChildProcesses::running() const {
    std::lock_guard<std::mutex> held(stateLock);
    return state_->running;
}

size_t ChildProcesses::waiting() const {
    std::lock_guard<std::mutex> held(stateLock);
    return state_->waiting;
}

void ChildProcesses::answer(size_t tag, int code) {
    std::lock_guard<std::mutex> held(stateLock);
    auto at = state_->answers.find(tag);
    if (at == state_->answers.end()) return;
    std::string word = std::to_string(code) + "\n";
    DWORD written = 0;
    WriteFile(at->second, word.data(), DWORD(word.size()), &written, nullptr);
    closeHandle(&at->second);
    state_->answers.erase(at);
    if (state_->waiting > 0) --state_->waiting;
}

int ChildProcesses::stopSignal() const {
    std::lock_guard<std::mutex> held(stateLock);
    return state_->stopSignal;
}

std::vector<size_t> argumentPositions(const std::vector<std::string>&) { return {}; }

bool ChildProcesses::start(size_t tag, const std::string& subcommand, const std::vector<std::string>& extra,
                           std::string* error, const KeptArgument&) {
    std::wstring line = commandLineWith(subcommand, extra), program = executablePath();
    if (line.empty() || program.empty()) {
        *error = "this program cannot be started again with its own arguments";
        return false;
    }
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
           errWrite = nullptr;
    // Only the child's ends are inheritable, and only while it starts: no
    // other child holds them, so each reader sees its child's end.
    if (!CreatePipe(&inRead, &inWrite, nullptr, 0) || !CreatePipe(&outRead, &outWrite, nullptr, 0) ||
        !CreatePipe(&errRead, &errWrite, nullptr, 0)) {
        for (HANDLE* handle : {&inRead, &inWrite, &outRead, &outWrite}) closeHandle(handle);
        *error = "cannot make a pipe";
        return false;
    }
    SetHandleInformation(inRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(outWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(errWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                  nullptr, &startup, &process);
    DWORD reason = GetLastError();
    for (HANDLE* handle : {&inRead, &outWrite, &errWrite}) closeHandle(handle);
    if (!started) {
        closeHandle(&inWrite);
        closeHandle(&outRead);
        closeHandle(&errRead);
        *error = "cannot start this program again (system error " + std::to_string(reason) + ")";
        return false;
    }
    auto pending = std::make_shared<Pending>();
    pending->tag = tag;
    pending->process = process.hProcess;
    pending->out = outRead;
    pending->err = errRead;
    try {
        pending->errReader = std::thread([raw = pending.get()] { readAll(raw->err, &raw->errText); });
        auto deliver = [this](ChildEnd end) {
            std::lock_guard<std::mutex> held(stateLock);
            state_->finished.push_back(std::move(end));
            state_->ended.notify_all();
        };
        std::thread watcher([pending, deliver] { deliver(finish(pending.get(), deliver)); });
        std::lock_guard<std::mutex> held(stateLock);
        state_->watchers.emplace(tag, std::move(watcher));
        state_->answers.emplace(tag, inWrite);
        inWrite = nullptr;
        ++state_->running;
    } catch (const std::system_error&) {
        // The child has not run: ending it leaves nothing behind, and its
        // pipes' ends close with it, so a reader already started ends too.
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        if (pending->errReader.joinable()) pending->errReader.join();
        closeHandle(&pending->out);
        closeHandle(&pending->err);
        closeHandle(&pending->process);
        closeHandle(&inWrite);
        *error = "cannot start a thread to read a child's output";
        return false;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return true;
}

bool ChildProcesses::waitForOne(ChildEnd* end, bool wait) {
    std::thread done;
    {
        std::unique_lock<std::mutex> held(stateLock);
        if (wait) state_->ended.wait(held, [this] { return !state_->finished.empty() || state_->running == 0; });
        if (state_->finished.empty()) return false;
        *end = std::move(state_->finished.front());
        state_->finished.pop_front();
        if (end->waiting) {
            if (state_->answers.count(end->tag)) ++state_->waiting;
            return true;
        }
        --state_->running;
        if (auto answer = state_->answers.find(end->tag); answer != state_->answers.end()) {
            closeHandle(&answer->second);  // it ended without waiting for it
            state_->answers.erase(answer);
            if (state_->waiting > 0) --state_->waiting;
        }
        auto watcher = state_->watchers.find(end->tag);
        done = std::move(watcher->second);
        state_->watchers.erase(watcher);
    }
    done.join();
    return true;
}

void stopLikeSignal(int) {
    std::fflush(nullptr);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace cli

#endif
