/*
 * Decides whether a path may be saved to and which file the save really replaces, builds the
 * temporary name beside that file, and clears temporaries left by processes that no longer run.
 * resolveSaveTarget follows links first, checks the file found there, then asks about its folder,
 * stopping at the first refusal with a reason. The temporary name carries the process ID, which
 * removeStaleTemporaries parses back out, so the builder and the parser must agree on the format.
 * checkExisting and processRuns have a Windows and a POSIX form with the same contract.
 */
#include "modeler/save_target.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "modeler/atomic_file.h"
#include "modeler/file_attributes.h"
#include "modeler/temporary_lock.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modeler {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryMark = ".shadeloom-";
constexpr size_t kUniqueLength = 6;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Both slashes count as separators on all platforms. "a.obj" gives ".", "/a.obj" gives "/" and
// "models/a.obj" gives "models".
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

}  // namespace

// A link is followed to the file it finally names; a link that leads to no
// file is refused with where it points, so the message names both.
bool followLinks(const std::string& path, std::string* resolved, std::string* reason) {
    std::error_code failure;
    *resolved = path;
    // A path that doesn't exist is no link either, so a new file passes here with its name
    // unchanged.
    if (!fs::is_symlink(fs::symlink_status(path, failure))) return true;
    // canonical follows the whole chain and needs the final file to exist, so a dangling link
    // fails here.
    fs::path pointee = fs::canonical(path, failure);
    if (!failure) {
        *resolved = pointee.string();
        return true;
    }
    std::error_code ignored;
    std::string to = fs::read_symlink(path, ignored).string();
    if (failure == std::errc::no_such_file_or_directory)
        *reason = "it is a symbolic link to \"" + to + "\", which leads to no file";
    else
        *reason = "it is a symbolic link to \"" + to + "\", which cannot be followed: " + failure.message();
    return false;
}

namespace {

// Callers pass more than one link, so the subtraction can't wrap below zero.
std::string otherLinks(uint64_t links) {
    uint64_t others = links - 1;
    return "it has " + std::to_string(others) + (others == 1 ? " other hard link" : " other hard links") +
           ", which would go on holding the old contents; --break-links saves it as a file of its own";
}

#ifdef _WIN32

// The number of names of a file; 1 where it cannot be told.
uint64_t linkCount(const std::string& path) {
    // Access 0 asks for file information only, and sharing everything avoids a clash with programs
    // that have the file open.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION info;
    uint64_t links = GetFileInformationByHandle(handle, &info) ? info.nNumberOfLinks : 1;
    CloseHandle(handle);
    return links;
}

bool checkExisting(const std::string& path, const SaveOptions& options, SaveTarget* target, std::string* reason) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0) {
        // No file yet is a valid target: exists stays false and no mode is recorded.
        if (errno == ENOENT) return true;
        *reason = systemReason(errno);
        return false;
    }
    if (info.st_mode & _S_IFDIR) {
        *reason = "it is a folder";
        return false;
    }
    if (!(info.st_mode & _S_IFREG)) {
        *reason = "it is not a regular file";
        return false;
    }
    if (_access(path.c_str(), 2) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (uint64_t links = linkCount(path); links > 1 && !options.breakLinks) {
        *reason = otherLinks(links);
        return false;
    }
    target->exists = true;
    target->mode = uint32_t(info.st_mode);
    return true;
}

bool processRuns(long id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    // An invalid parameter is how Windows reports an unused ID. Other errors, such as denied
    // access, count as running, so that a live writer's file is kept.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it; the exit
    // code tells the two apart. An unreadable code counts as running.
    bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

#else

bool checkExisting(const std::string& path, const SaveOptions& options, SaveTarget* target, std::string* reason) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // A missing file is accepted as a new one, with target->exists left false.
        if (errno == ENOENT) return true;
        *reason = systemReason(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *reason = "it is a folder";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "it is not a regular file";
        return false;
    }
    // A rename needs rights on the folder, not on the file it replaces, so without this check a
    // write-protected file would be replaced all the same.
    if (access(path.c_str(), W_OK) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    // The new file is the process's own; only a process that may give files
    // away keeps another user's file theirs.
    if (geteuid() != 0 && info.st_uid != geteuid()) {
        *reason = "it belongs to another user, and the saved file would be yours";
        return false;
    }
    if (info.st_nlink > 1 && !options.breakLinks) {
        *reason = otherLinks(uint64_t(info.st_nlink));
        return false;
    }
    target->exists = true;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    target->mode = uint32_t(info.st_mode & 07777);
    target->owner = int64_t(info.st_uid);
    target->group = int64_t(info.st_gid);
    return true;
}

// Signal 0 delivers nothing and only tests the ID. A failure other than ESRCH, such as EPERM for
// another user's process, still means that it exists.
bool processRuns(long id) { return kill(pid_t(id), 0) == 0 || errno != ESRCH; }

#endif

// ".NAME.shadeloom-PID-XXXXXX": the process id of the name, or 0.
long temporaryOwner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t at = prefix.size(), digits = 0;
    long id = 0;
    // At most ten digits are read; an eleventh would stand where the '-' must be and so give 0.
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && digits < 10) {
        id = id * 10 + (name[at++] - '0');
        ++digits;
    }
    // With the prefix ".a.obj.shadeloom-", the name ".a.obj.shadeloom-412-k3Xq9Z" reads 412, then
    // finds the '-' and exactly six characters after it. A name of another shape isn't taken for a
    // temporary.
    if (digits == 0 || at >= name.size() || name[at] != '-' || name.size() - at - 1 != kUniqueLength) return 0;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
    return id;
}

}  // namespace

long currentProcessId() {
#ifdef _WIN32
    return long(_getpid());
#else
    return long(getpid());
#endif
}

bool resolveSaveTarget(const std::string& path, const SaveOptions& options, SaveTarget* target,
                       std::string* reason) {
    *target = SaveTarget{};
    if (path.empty()) {
        *reason = "the name is empty";
        return false;
    }
    // The order matters: this fills target->path, which the next check examines, and that check
    // sets target->exists, which the folder check needs.
    if (!followLinks(path, &target->path, reason)) return false;
    if (!checkExisting(target->path, options, target, reason)) return false;
    // A save renames its temporary file over the target: a folder that
    // forbids it would be left with a temporary file at every attempt.
    *reason = replaceRefusal(folderOf(target->path), target->path, target->exists);
    return reason->empty();
}

// For "models/a.obj" in process 412 on POSIX this gives "models/.a.obj.shadeloom-412-XXXXXX".
// Staying in the target's folder keeps the later rename from having to move data between file
// systems.
std::string temporaryNameTemplate(const std::string& target) {
    return folderOf(target) + kSeparator + "." + baseNameOf(target) + kTemporaryMark +
           std::to_string(currentProcessId()) + "-" + std::string(kUniqueLength, 'X');
}

std::vector<std::string> removeStaleTemporaries(const std::string& target) {
    return removeStaleTemporaries(std::vector<std::string>{target});
}

std::vector<std::string> removeStaleTemporaries(const std::vector<std::string>& targets) {
    // The temporary names' starts (".NAME.shadeloom-") of each folder's targets.
    std::map<std::string, std::set<std::string>> prefixes;
    // Grouping by folder means a folder shared by several targets is listed once.
    for (const std::string& target : targets)
        prefixes[folderOf(target)].insert("." + baseNameOf(target) + kTemporaryMark);
    std::vector<std::string> removed;
    for (const auto& [path, wanted] : prefixes) {
        std::error_code failure;
        fs::directory_iterator folder(path, failure);
        // Errors go into failure instead of being thrown: a folder that can't be opened is passed
        // over, and one that fails midway ends its own listing only.
        for (fs::directory_iterator end; !failure && folder != end; folder.increment(failure)) {
            std::string name = folder->path().filename().string();
            // The last mark is the one that counts, as the target's own name may contain the same
            // text.
            size_t mark = name.rfind(kTemporaryMark);
            if (mark == std::string::npos) continue;
            std::string prefix = name.substr(0, mark + std::strlen(kTemporaryMark));
            if (wanted.count(prefix) == 0) continue;
            // A process that runs here under the name's ID may be its
            // writer; one that does not may still run elsewhere (another PID
            // namespace, another machine), and only its lock tells.
            long owner = temporaryOwner(name, prefix);
            // Names without a readable ID, this process's own files and those of running processes
            // stay.
            if (owner == 0 || owner == currentProcessId() || processRuns(owner)) continue;
            // Only files really removed are reported to the caller.
            if (removeUnlockedTemporary(folder->path().string())) removed.push_back(folder->path().string());
        }
    }
    return removed;
}

}  // namespace modeler
