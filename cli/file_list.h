// --files-from FILE: the objects of a run read from a list, one path a line,
// so that a job system can hand each machine its share of a batch without
// the command line's length limit.
#pragma once

#include <string>
#include <vector>

namespace cli {

// Appends the paths `list` names ("-": standard input) to `paths`: one a
// line, each line as it stands but for a line end of "\r\n", blank lines
// skipped. False with the reason (naming `option` and the line) when the
// list is a folder or cannot be read, names standard input, holds a NUL
// byte or names no path at all.
bool readFileList(const std::string& option, const std::string& list, std::vector<std::string>* paths,
                  std::string* error);

}  // namespace cli
