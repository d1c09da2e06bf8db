// What a file and its folder carry beyond the mode and the owner, as far as
// a save must know it: extended attributes (the POSIX ACL among them),
// which the saved file takes over from the one it replaces as editors do,
// and the flags that forbid replacing a file at all (append-only and
// immutable, chattr +a and +i), found out before anything is written.
#pragma once

#include <string>

namespace modeler {

// "" when a file of `folder` may be replaced by renaming another over it
// (and `file`, when it exists, may be replaced); otherwise why not.
std::string replaceRefusal(const std::string& folder, const std::string& file, bool fileExists);

// Gives the open file `fd` every extended attribute of the file `from`.
// False with the attributes that could not be set and the system's reason
// ("the ACL, user.origin: Operation not supported").
bool copyExtendedAttributes(const std::string& from, int fd, std::string* reason);

}  // namespace modeler
