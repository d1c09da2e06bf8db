// The byte sink savers write through. A saver writes to an OutputSink,
// never to a path: the same saver then serves a file (writeFileAtomically,
// atomic_file.h) and standard output.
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

// What a saver is to the saves: it writes the whole file into the sink, or
// gives false (with its reason in *error, or none).
using SinkWriter = std::function<bool(OutputSink* sink, std::string* error)>;

// Runs `write` into `sink` and flushes the sink's stream; the reason of the
// first failure (the system's, or the one `write` gave) in *reason.
bool writeAndFlush(OutputSink* sink, const SinkWriter& write, std::string* reason);

}  // namespace modeler
