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
    // Gives back the memory of the whole pages within [begin, end) of the
    // bytes, which stay readable (they are read from the file again): a
    // pass that is done with a part keeps only the part it is at in memory.
    void release(size_t begin, size_t end);

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace modeler
