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

// Calls `write` with a sink on a temporary file beside `path`, then makes
// that file `path`. False with "cannot write "PATH": REASON" (the system's
// reason, or the one `write` put in *error) when any step fails; the
// destination is then untouched and the temporary file gone.
using SinkWriter = std::function<bool(OutputSink* sink, std::string* error)>;
bool writeFileAtomically(const std::string& path, const SinkWriter& write, std::string* error);

// Writes to an open stream (standard output) and flushes it. Same messages,
// naming the stream as `streamName`.
bool writeToStream(std::FILE* stream, const std::string& streamName, const SinkWriter& write, std::string* error);

// The system's text for an errno value.
std::string systemReason(int errorNumber);

}  // namespace modeler
