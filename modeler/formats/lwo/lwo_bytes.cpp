#include "modeler/formats/lwo/lwo_bytes.h"

#include <cstdio>

namespace modeler {

std::string lwoIdText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = uint8_t(id >> shift);
        if (c >= 0x20 && c < 0x7F) text += char(c);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

// Blocks are always full but the last, so the digest depends only on the
// bytes, not on how they were handed in.
void LwoStream::flush() {
    if (used_ == 0) return;
    if (comparing_ && same_) {
        same_ = count_ + used_ <= expected_.size() && std::memcmp(expected_.data() + count_, block_, used_) == 0;
    }
    if (sink_) writeBytes(sink_, block_, used_);
    // A chunk past what a U4 size holds is refused: its bytes are not kept.
    if (kept_ && count_ + used_ <= 0xFFFFFFFFull) kept_->emplace_back(reinterpret_cast<const char*>(block_), used_);
    else if (kept_) {
        std::vector<std::string>().swap(*kept_);
        kept_ = nullptr;
    }
    uint64_t h = hash_;
    size_t i = 0;
    for (; i + 8 <= used_; i += 8) {
        uint64_t word;
        std::memcpy(&word, block_ + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < used_; ++i) h = (h ^ block_[i]) * 0x100000001B3ull;
    hash_ = h;
    count_ += used_;
    used_ = 0;
}

size_t readS0(const unsigned char* at, size_t size, std::string* text) {
    const void* nul = std::memchr(at, 0, size);
    if (!nul) return 0;
    size_t length = size_t(static_cast<const unsigned char*>(nul) - at);
    text->assign(reinterpret_cast<const char*>(at), length);
    size_t taken = length + 1;
    if ((taken & 1) && taken < size) ++taken;
    return taken;
}

size_t readVx(const unsigned char* at, size_t size, uint32_t* index) {
    if (size < 2) return 0;
    if (at[0] != 0xFF) {
        *index = readU2(at);
        return 2;
    }
    if (size < 4) return 0;
    *index = readU4(at) & 0x00FFFFFFu;
    return 4;
}

}  // namespace modeler
