// The one path by which the commands tell the user something.
#include "host/messages.h"

#include <cstdarg>
#include <cstdio>

#include "host/host_services.h"

namespace {

constexpr int32_t kMessageBufferSize = 1024;

typedef void (*MessageFunc)(const char* text, const char* secondLine);

MessageFunc messageFuncFor(int32_t kind) {
    const LWMessageFuncs* funcs = hostServices.messageFuncs;
    if (!funcs) return nullptr;
    switch (kind) {
        case kMessageInfo: return funcs->info;
        case kMessageWarning: return funcs->warning;
        case kMessageError: return funcs->error;
        default: return nullptr;
    }
}

}  // namespace

void showMessage(int32_t kind, const char* format, const char* secondLine, ...) {
    // A host without "Info Messages 2" (or with a gap in it) gets no message
    // rather than a call through null.
    MessageFunc show = messageFuncFor(kind);
    if (!show || !format) return;

    char text[kMessageBufferSize];
    va_list args;
    va_start(args, secondLine);
    // vsnprintf cuts what does not fit and always terminates the buffer.
    int written = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (written < 0) text[0] = '\0';

    show(text, secondLine);
}
