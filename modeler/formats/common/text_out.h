// The OBJ writer's output: text built in large blocks.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

#include "modeler/saving/output_sink.h"

namespace modeler {

// Output text in large blocks: appended to a buffer that goes to the sink
// whenever it passes a megabyte (or stays whole without a sink).
struct TextOut {
    static constexpr size_t kBlock = size_t(1) << 20;
    OutputSink* sink = nullptr;
    std::string text;

    explicit TextOut(OutputSink* target) : sink(target) {
        if (sink) text.reserve(kBlock + 4096);
    }
    void endLine() {
        text += '\n';
        if (sink && text.size() >= kBlock) flush();
    }
    void flush() {
        if (!sink) return;
        writeBytes(sink, text);
        text.clear();
    }
    template <class Number>
    void number(Number value) {
        char digits[40];
        auto [end, problem] = std::to_chars(digits, digits + sizeof digits, value);
        text.append(digits, problem == std::errc() ? end : digits);
    }
};

}  // namespace modeler
