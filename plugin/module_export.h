// Marks the one symbol the host looks up in the library. Everything else is
// built with hidden visibility, so the library exports nothing else that matters.
#pragma once

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#else
#define QX_EXPORT __attribute__((visibility("default")))
#endif
