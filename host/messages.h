// What the commands show the user, and the one function that shows it.
#pragma once

#include <cstdint>

constexpr int32_t kMessageInfo = 0;
constexpr int32_t kMessageWarning = 1;
constexpr int32_t kMessageError = 2;

#define QX_MSG_API_INIT_FAILED "Internal error (API init failed)"
#define QX_MSG_HOST_TOO_OLD "QX Shadeloom requires LightWave version 9.5 or newer"
#define QX_MSG_NO_FG_POLYGONS "No polygons found in FG layer(s)"
#define QX_MSG_NOT_POLYGONS "Failed because geometry contains primitives other than polygons"
#define QX_MSG_NO_VALID_POLYGONS "No valid polygons were found"
#define QX_MSG_NO_MEMORY_FOR_NORMALS "Not enough memory to update the vertex normals"
#define QX_MSG_NO_MEMORY_FOR_GROUPS "Not enough memory to list the smoothing groups in use"

// Formats into a 1024-byte buffer (cut to fit) and hands the text to the
// host's info (kind 0), warning (1) or error (2) function; other kinds show nothing.
void showMessage(int32_t kind, const char* format, const char* secondLine, ...);
