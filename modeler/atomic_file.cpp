#include "modeler/atomic_file.h"

#include "modeler/scratch_files.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modeler {

namespace {

// Large blocks: the savers hand over a few bytes at a time.
constexpr size_t kBufferSize = size_t(1) << 20;
// How much a file being saved gets ahead of the disk before its pages are
// handed over.
constexpr size_t kWritebackStep = size_t(16) << 20;

// Starts writing the file's pages out without waiting for them. Only a
// hint: where the system has no such call, the final flush does it all.
void submitToDisk(OutputSink* sink) {
    sink->unsubmitted = 0;
#ifdef __linux__
    if (std::fflush(sink->file) != 0) sink->failure = errno != 0 ? errno : EIO;
    else sync_file_range(fileno(sink->file), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string failed(const char* what, const std::string& path, const std::string& reason) {
    return std::string(what) + " \"" + path + "\"" + (reason.empty() ? "" : ": " + reason);
}

#ifdef _WIN32

std::string windowsReason(DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    return n ? std::string(text, n) : "system error " + std::to_string(code);
}

// A fresh file of our own beside the target; O_EXCL so that no other file is
// ever opened in its place.
int createTemporary(const std::string& path, std::string* temporary) {
    static unsigned counter = 0;
    std::string stem = folderOf(path) + "\\." + baseNameOf(path) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "-" +
                     std::to_string(counter++) + ".tmp";
        int fd = _open(temporary->c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int flushToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0 ? 0 : errno; }

bool replaceTarget(const std::string& temporary, const std::string& path, std::string* reason) {
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *reason = windowsReason(GetLastError());
    return false;
}

struct FileSizeSignalGuard {};

#else

int createTemporary(const std::string& path, std::string* temporary) {
    std::string name = folderOf(path) + "/." + baseNameOf(path) + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    *temporary = name;
    // mkstemp makes the file private; a saved file gets the mode the target
    // had, or the one a plain create would give it.
    struct stat target;
    mode_t mode;
    if (stat(path.c_str(), &target) == 0) {
        mode = target.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    return fd;
}

int flushToDisk(std::FILE* file) { return fsync(fileno(file)) == 0 ? 0 : errno; }

bool replaceTarget(const std::string& temporary, const std::string& path, std::string* reason) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    int folder = open(folderOf(path).c_str(), O_RDONLY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// Past a file-size limit (ulimit -f) the system ends the process with
// SIGXFSZ unless it is ignored; ignored, the write fails with EFBIG and the
// save can clean up and say why.
struct FileSizeSignalGuard {
    struct sigaction previous {};
    FileSizeSignalGuard() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous);
    }
    ~FileSizeSignalGuard() { sigaction(SIGXFSZ, &previous, nullptr); }
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;
};

#endif

// Runs `write` into `sink` and flushes; the reason of the first failure in
// *reason.
bool writeAndFlush(OutputSink* sink, const SinkWriter& write, std::string* reason) {
    std::string written;
    bool ok = write(sink, &written);
    if (ok && sink->failure == 0 && std::fflush(sink->file) != 0) sink->failure = errno;
    if (sink->failure != 0) {
        *reason = systemReason(sink->failure);
        return false;
    }
    if (!ok) *reason = written.empty() ? "the saver failed" : written;
    return ok;
}

}  // namespace

std::string systemReason(int errorNumber) {
    const char* text = std::strerror(errorNumber);
    return text ? text : "error " + std::to_string(errorNumber);
}

bool writeBytes(OutputSink* sink, const void* data, size_t size) {
    if (sink->failure != 0) return false;
    if (size == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, size, sink->file) != size) {
        sink->failure = errno != 0 ? errno : EIO;
        return false;
    }
    if (sink->earlyWriteback && (sink->unsubmitted += size) >= kWritebackStep) submitToDisk(sink);
    return true;
}

bool writeFileAtomically(const std::string& path, const SinkWriter& write, std::string* error) {
    if (path.empty()) {
        if (error) *error = "cannot write a file with an empty name";
        return false;
    }
    FileSizeSignalGuard guard;
    std::string temporary;
    int fd = createTemporary(path, &temporary);
    if (fd < 0) {
        if (error) *error = failed("cannot open", path, systemReason(errno)) + " (for writing)";
        return false;
    }
    ScratchSlot guarded = guardScratchFile(temporary);
#ifdef _WIN32
    std::FILE* file = _fdopen(fd, "wb");
#else
    std::FILE* file = fdopen(fd, "wb");
#endif
    if (!file) {
        int code = errno;
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        std::remove(temporary.c_str());
        releaseScratchSlot(guarded);
        if (error) *error = failed("cannot write", path, systemReason(code));
        return false;
    }
    std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
    OutputSink sink{file, 0};
    sink.earlyWriteback = true;
    std::string reason;
    bool ok = writeAndFlush(&sink, write, &reason);
    if (ok) {
        if (int code = flushToDisk(file); code != 0) {
            ok = false;
            reason = systemReason(code);
        }
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = systemReason(errno);
    }
    if (ok) ok = replaceTarget(temporary, path, &reason);
    if (!ok) std::remove(temporary.c_str());
    releaseScratchSlot(guarded);
    if (!ok && error) *error = failed("cannot write", path, reason);
    return ok;
}

bool writeToStream(std::FILE* stream, const std::string& streamName, const SinkWriter& write, std::string* error) {
    OutputSink sink{stream, 0};
    std::string reason;
    if (writeAndFlush(&sink, write, &reason)) return true;
    if (error) *error = "cannot write to " + streamName + ": " + reason;
    return false;
}

}  // namespace modeler
