#include "modeler/system/mapped_file.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace modeler {

MappedFile::MappedFile(std::FILE* file) {
#ifndef _WIN32
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return;
    void* data = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
    if (data == MAP_FAILED) return;
    madvise(data, size_t(status.st_size), MADV_SEQUENTIAL);
    data_ = data;
    size_ = size_t(status.st_size);
#else
    (void)file;
#endif
}

MappedFile::~MappedFile() {
#ifndef _WIN32
    if (data_) munmap(data_, size_);
#endif
}

}  // namespace modeler
