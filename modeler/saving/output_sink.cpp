/*
 * Writes a saver's bytes to a stdio stream and keeps the failure in the sink, so that a saver may
 * ignore the result of single writes and writeAndFlush still reports it.
 */
#include "modeler/saving/output_sink.h"

#include <cerrno>

#include "modeler/saving/save_calls.h"
#include "modeler/saving/save_platform.h"

namespace modeler {

namespace {

// How much a file being saved gets ahead of the disk before its pages are
// handed over.
constexpr size_t kWritebackStep = size_t(16) << 20;

void submitToDisk(OutputSink* sink) {
    sink->unsubmitted = 0;
    if (int code = startWriteback(sink->file); code != 0) sink->failure = code;
}

}  // namespace

bool writeBytes(OutputSink* sink, const void* data, size_t size) {
    if (sink->failure != 0) return false;
    if (size == 0) return true;
    // A short write may leave errno unset; clearing it first keeps an old error from being
    // reported, and EIO stands in.
    errno = 0;
    if (std::fwrite(data, 1, size, sink->file) != size) {
        sink->failure = errno != 0 ? errno : EIO;
        return false;
    }
    if (sink->earlyWriteback && (sink->unsubmitted += size) >= kWritebackStep) submitToDisk(sink);
    return true;
}

bool writeAndFlush(OutputSink* sink, const SinkWriter& write, std::string* reason) {
    std::string written;
    bool ok = write(sink, &written);
    // Buffered bytes may meet a full disk only at this flush.
    if (ok && sink->failure == 0 && std::fflush(sink->file) != 0) sink->failure = errno;
    if (sink->failure != 0) {
        *reason = systemReason(sink->failure);
        return false;
    }
    if (!ok) *reason = written.empty() ? "the saver failed" : written;
    return ok;
}

}  // namespace modeler
