// Files written whole or not at all.
//
// A file is built under a temporary name in the target's folder, flushed to
// the disk and only then renamed over the target, so a failed or interrupted
// save leaves the old file as it was and no temporary file behind. Savers
// write through an OutputSink (output_sink.h), never to a path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "modeler/saving/output_sink.h"
#include "modeler/saving/save_calls.h"

namespace modeler {

class SaveGroup;

// Calls `write` with a sink on a temporary file beside `path` (beside the
// file it links to, for a symbolic link), flushes that file to the disk and
// then makes it `path`, keeping the mode, owner and group of the file it
// replaces. False with "cannot write "PATH": REASON" (the system's reason,
// the one `write` put in *error, or why the target is refused: see
// resolveSaveTarget) when any step fails; the target is then untouched and
// the temporary file gone. With a group (save_group.h) the file is left
// under its temporary name for the group to put in place; null: a save of
// its own.
bool writeFileAtomically(const std::string& path, const SinkWriter& write, SaveGroup* group, std::string* error);
inline bool writeFileAtomically(const std::string& path, const SinkWriter& write, std::string* error) {
    return writeFileAtomically(path, write, nullptr, error);
}

// What saves on this thread could not keep of the files they replaced, one
// line per file put in place ("\"PATH\" is saved without extended attributes
// of the file it replaced (the ACL: Operation not supported)"), since the
// last call; for the caller to show as warnings.
std::vector<std::string> takeSaveWarnings();
void noteSaveWarning(const std::string& text);

// Writes to an open stream (standard output) and flushes it. Same messages,
// naming the stream as `streamName`.
bool writeToStream(std::FILE* stream, const std::string& streamName, const SinkWriter& write, std::string* error);

}  // namespace modeler
