// Extended attributes and the inode flags are Linux's; elsewhere (Windows,
// where a new file takes its folder's inherited security as any file made
// there) there is nothing to keep or to refuse here.
#include "modeler/saving/file_attributes.h"

#ifdef __linux__
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

#include "modeler/saving/save_calls.h"

namespace modeler {

#ifdef __linux__

namespace {

// The inode flags of `path`; 0 where the file system keeps none.
long inodeFlags(const std::string& path, bool folder) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return 0;
    long flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
    close(fd);
    return flags;
}

// Names as the system lists them (NUL-separated), or none.
std::vector<std::string> attributeNames(const std::string& path) {
    for (;;) {
        ssize_t size = listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        std::vector<char> list(static_cast<size_t>(size));
        size = listxattr(path.c_str(), list.data(), list.size());
        if (size < 0 && errno == ERANGE) continue;  // grew meanwhile
        std::vector<std::string> names;
        for (ssize_t at = 0; at < size;) {
            std::string name(list.data() + at);
            at += ssize_t(name.size()) + 1;
            if (!name.empty()) names.push_back(name);
        }
        return names;
    }
}

bool readAttribute(const std::string& path, const std::string& name, std::string* value) {
    for (;;) {
        ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value->assign(size_t(size), '\0');
        size = getxattr(path.c_str(), name.c_str(), value->data(), value->size());
        if (size >= 0) {
            value->resize(size_t(size));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

std::string shownName(const std::string& name) { return name == "system.posix_acl_access" ? "the ACL" : name; }

}  // namespace

std::string replaceRefusal(const std::string& folder, const std::string& file, bool fileExists) {
    long flags = inodeFlags(folder, true);
    if (flags & FS_APPEND_FL)
        return "its folder \"" + folder + "\" is append-only (chattr +a): no file in it can be replaced or renamed";
    if (flags & FS_IMMUTABLE_FL) return "its folder \"" + folder + "\" is immutable (chattr +i)";
    flags = fileExists ? inodeFlags(file, false) : 0;
    if (flags & FS_APPEND_FL) return "it is append-only (chattr +a) and cannot be replaced";
    if (flags & FS_IMMUTABLE_FL) return "it is immutable (chattr +i)";
    return "";
}

// An attribute the new file has already with the same value (a security
// label the system gave it) needs no setting.
bool copyExtendedAttributes(const std::string& from, int fd, std::string* reason) {
    std::string failed;
    int firstFailure = 0;
    for (const std::string& name : attributeNames(from)) {
        std::string value, present;
        if (!readAttribute(from, name, &value)) continue;  // gone meanwhile
        ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size == ssize_t(value.size())) {
            present.assign(value.size(), '\0');
            if (fgetxattr(fd, name.c_str(), present.data(), present.size()) == size && present == value) continue;
        }
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
        if (firstFailure == 0) firstFailure = errno;
        failed += (failed.empty() ? "" : ", ") + shownName(name);
    }
    if (failed.empty()) return true;
    *reason = failed + ": " + systemReason(firstFailure);
    return false;
}

#else

std::string replaceRefusal(const std::string&, const std::string&, bool) { return ""; }
bool copyExtendedAttributes(const std::string&, int, std::string*) { return true; }

#endif

}  // namespace modeler
