#include "modeler/saving/save_target.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "modeler/saving/save_platform.h"
#include "modeler/saving/file_attributes.h"
#include "modeler/saving/temporary_lock.h"

namespace modeler {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryMark = ".shadeloom-";
constexpr size_t kUniqueLength = 6;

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
    if (!fs::is_symlink(fs::symlink_status(path, failure))) return true;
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

std::string otherLinksReason(uint64_t links) {
    uint64_t others = links - 1;
    return "it has " + std::to_string(others) + (others == 1 ? " other hard link" : " other hard links") +
           ", which would go on holding the old contents; --break-links saves it as a file of its own";
}

namespace {

// ".NAME.shadeloom-PID-XXXXXX": the process id of the name, or 0.
long temporaryOwner(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t at = prefix.size(), digits = 0;
    long id = 0;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && digits < 10) {
        id = id * 10 + (name[at++] - '0');
        ++digits;
    }
    if (digits == 0 || at >= name.size() || name[at] != '-' || name.size() - at - 1 != kUniqueLength) return 0;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 0;
    return id;
}

}  // namespace

bool resolveSaveTarget(const std::string& path, const SaveOptions& options, SaveTarget* target,
                       std::string* reason) {
    *target = SaveTarget{};
    if (path.empty()) {
        *reason = "the name is empty";
        return false;
    }
    if (!followLinks(path, &target->path, reason)) return false;
    if (!checkExistingTarget(target->path, options, target, reason)) return false;
    // A save renames its temporary file over the target: a folder that
    // forbids it would be left with a temporary file at every attempt.
    *reason = replaceRefusal(folderOf(target->path), target->path, target->exists);
    return reason->empty();
}

std::string temporaryNameTemplate(const std::string& target) {
    return folderOf(target) + pathSeparator() + "." + baseNameOf(target) + kTemporaryMark +
           std::to_string(currentProcessId()) + "-" + std::string(kUniqueLength, 'X');
}

std::vector<std::string> removeStaleTemporaries(const std::string& target) {
    return removeStaleTemporaries(std::vector<std::string>{target});
}

std::vector<std::string> removeStaleTemporaries(const std::vector<std::string>& targets) {
    // The temporary names' starts (".NAME.shadeloom-") of each folder's targets.
    std::map<std::string, std::set<std::string>> prefixes;
    for (const std::string& target : targets)
        prefixes[folderOf(target)].insert("." + baseNameOf(target) + kTemporaryMark);
    std::vector<std::string> removed;
    for (const auto& [path, wanted] : prefixes) {
        std::error_code failure;
        fs::directory_iterator folder(path, failure);
        for (fs::directory_iterator end; !failure && folder != end; folder.increment(failure)) {
            std::string name = folder->path().filename().string();
            size_t mark = name.rfind(kTemporaryMark);
            if (mark == std::string::npos) continue;
            std::string prefix = name.substr(0, mark + std::strlen(kTemporaryMark));
            if (wanted.count(prefix) == 0) continue;
            // A process that runs here under the name's ID may be its
            // writer; one that does not may still run elsewhere (another PID
            // namespace, another machine), and only its lock tells.
            long owner = temporaryOwner(name, prefix);
            if (owner == 0 || owner == currentProcessId() || processRuns(owner)) continue;
            if (removeUnlockedTemporary(folder->path().string())) removed.push_back(folder->path().string());
        }
    }
    return removed;
}

}  // namespace modeler
