// Files written whole or not at all, and the byte sink savers write through.
//
// A saver writes to an OutputSink, never to a path: the same saver then
// serves a file (through writeFileAtomically) and standard output. A file is
// built under a temporary name in the target's folder, flushed to the disk
// and only then renamed over the target, so a failed or interrupted save
// leaves the old file as it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modeler {

// Bytes go to `file`; the first failure is kept (as an errno value) and
// every later write is skipped, so a saver may write on and check once.
struct OutputSink {
    std::FILE* file = nullptr;
    int failure = 0;  // errno of the first failed write, 0 while all went well
    // A file that will be flushed to the disk once written: its pages are
    // handed to the disk while the saver goes on, so that the final flush
    // has little left to wait for.
    bool earlyWriteback = false;
    size_t unsubmitted = 0;  // bytes written since the last hand-over
};

bool writeBytes(OutputSink* sink, const void* data, size_t size);
inline bool writeBytes(OutputSink* sink, std::string_view text) { return writeBytes(sink, text.data(), text.size()); }

// Calls `write` with a sink on a temporary file beside `path` (beside the
// file it links to, for a symbolic link), flushes that file to the disk and
// then makes it `path`, keeping the mode, owner and group of the file it
// replaces. False with "cannot write "PATH": REASON" (the system's reason,
// the one `write` put in *error, or why the target is refused: see
// resolveSaveTarget) when any step fails; the target is then untouched and
// the temporary file gone. While a SaveGroup is open on the calling thread
// the file is left under its temporary name for the group to put in place.
using SinkWriter = std::function<bool(OutputSink* sink, std::string* error)>;
bool writeFileAtomically(const std::string& path, const SinkWriter& write, std::string* error);

// Writes to an open stream (standard output) and flushes it. Same messages,
// naming the stream as `streamName`.
bool writeToStream(std::FILE* stream, const std::string& streamName, const SinkWriter& write, std::string* error);

// What saves on this thread could not keep of the files they replaced, one
// line per file put in place ("\"PATH\" is saved without extended attributes
// of the file it replaced (the ACL: Operation not supported)"), since the
// last call; for the caller to show as warnings.
std::vector<std::string> takeSaveWarnings();
void noteSaveWarning(const std::string& text);

// The system's text for an errno value.
std::string systemReason(int errorNumber);

// The calls by which a save reaches the disk, each giving 0 or an errno
// value. Tests put their own in place to make the disk fail.
struct SaveCalls {
    // Hands the written file's bytes to the disk and waits for them (fsync).
    std::function<int(int fd)> flush;
    // Closes the written file.
    std::function<int(std::FILE* file)> close;
    // Puts the temporary file `from` in place of `to`. Sets *keptOld when
    // `from` then holds the file `to` held (the two were exchanged), which
    // lets a failed commit put it back.
    std::function<int(const std::string& from, const std::string& to, bool* keptOld)> rename;
    // Hands a folder's entries (the renames in it) to the disk and waits
    // for them; nothing where the system flushes no folders (Windows).
    std::function<int(const std::string& folder)> flushFolder;
};
const SaveCalls& systemSaveCalls();
// The calls of every later save, until set again (with systemSaveCalls()).
void setSaveCalls(const SaveCalls& calls);

}  // namespace modeler
