// The quick way through a JSON object file: the long lists (a layer's
// points, point selection and polygons, a map's point and corner values)
// are read here, in chunks on the file threads, and the rest of the text,
// with those lists left empty, by the full reader. It takes only the plain
// forms the writer makes (numbers, texts without escapes, known keys once
// each) and gives up at anything else: its caller then reads the whole
// text the full way, so every object, message and refusal is the full
// reader's own.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "modeler/object/object.h"

namespace modeler {

// `readRest`: the full reader on the text without the long lists (nullopt
// when it refuses). `chunkBytes` 0: the usual size. Nullopt: not sure, read
// the file the full way. `consumed(n)`, as the reading goes on: the first n
// bytes of the text are not looked at again (a caller may give their memory
// back to the system, if it can read them again should they be wanted).
std::optional<Object> readJsonQuickly(std::string_view text, unsigned threads, size_t chunkBytes,
                                      const std::function<std::optional<Object>(std::string_view rest)>& readRest,
                                      const std::function<void(size_t read)>& consumed = {});

}  // namespace modeler
