// An open file's bytes mapped read-only into memory, so that a pass over a
// large file reads the system's cache in place instead of copying it block
// by block. Only where the system maps files the POSIX way; elsewhere (and
// for pipes, empty files, or when the mapping fails) there are no bytes and
// the caller reads the file as before.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace modeler {

class MappedFile {
public:
    explicit MappedFile(std::FILE* file);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The whole file from its start; empty when it is not mapped.
    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
    // The memory of the whole pages before byte `end` goes back to the
    // system: the bytes stay readable, read again from the system's cache
    // of the file should they be looked at. A reader that has passed them
    // then holds no more of a large file than it is reading.
    void release(size_t end);

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    size_t released_ = 0;
};

}  // namespace modeler
